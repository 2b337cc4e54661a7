/*
 * Keeps a paged, filtered list of activity entries and turns it into display rows. start() wires
 * it to the app state and asks for the first page; scrolling then loads older pages through a
 * cursor, while live events fetch newer entries and put them in front. Each reload clears the list
 * and raises _generation, by which load() and refreshTop() recognise answers to an outdated query
 * after they resume. Whatever changes the entries or the clients ends in _showRows(), which
 * rebuilds the rows from _entries without a request.
 */
#include "features/activity/activity_log.h"

#include "base/async.h"
#include "base/format.h"
#include "data/api/api_client.h"
#include "data/api/api_exception.h"
#include "data/api/live_events.h"
#include "features/activity/activity_text.h"
#include "state/client_scope.h"
#include "state/providers.h"

#include <QColor>
#include <QDate>

namespace {

// A colour that cannot be parsed gives an empty string; a valid one becomes "#rrggbb", without
// alpha.
QString hexOf(const Client &client) {
    const QColor color = models::parseHex(client.color);
    return color.isValid() ? color.name(QColor::HexRgb) : QString();
}

QString activityPath() { return QStringLiteral("/api/activity"); }

}  // namespace

// The names are matched by position with row.values in show(), so a role added, removed or moved
// here needs the same change there.
ActivityRowsModel::ActivityRowsModel(QObject *parent)
    : RecordListModel({"id", "dayHeader", "groupStart", "groupEnd", "indexInGroup", "summary", "failed", "icon",
                       "system", "clientColor", "meta", "accessibleLabel"},
                      true, parent) {}

void ActivityRowsModel::show(const QList<ActivityEntry> &entries, const QList<Client> &clients, const QDate &today) {
    QList<Row> next;
    for (const activity::GroupedEntry &g : activity::groupByDay(entries)) {
        const ActivityEntry &e = entries[g.index];
        // Stays empty for an entry without a client and for a client that is not in the list.
        QString color;
        if (e.clientId)
            for (const Client &c : clients)
                if (c.id == *e.clientId)
                    color = hexOf(c);
        Row row;
        row.id = QString::number(e.id);
        row.values = {row.id,
                      activity::dayHeader(g.day, today),
                      g.groupStart,
                      g.groupEnd,
                      g.indexInGroup,
                      e.summary,
                      activity::isFailed(e.action),
                      activity::iconFor(e.action),
                      activity::isSystem(e.actor),
                      color,
                      activity::metaLine(e),
                      activity::accessibleLabel(e)};
        // Joins the text of all values. The separator keeps neighbours apart: "ab", "c" and "a",
        // "bc" would otherwise give the same print.
        QByteArray print;
        for (const QVariant &v : row.values)
            print += v.toString().toUtf8() + '\x1f';
        row.fingerprint = print;
        next.append(std::move(row));
    }
    applyRows(std::move(next));
}

void ActivityRowsModel::setLoadingMore(bool loading) {
    if (_loadingMore == loading)
        return;
    _loadingMore = loading;
    emit loadingMoreChanged();
}

ActivityLog::ActivityLog(QObject *parent) : QObject(parent), _rows(new ActivityRowsModel(this)) {
    _searchDebounce.setSingleShot(true);
    connect(&_searchDebounce, &QTimer::timeout, this, [this] {
        const QString trimmed = _pendingSearch.trimmed();
        // Typing a trailing space after "cat" leaves the search text as it was and sends no
        // signal, but the reload still runs.
        if (trimmed != _searchText) {
            _searchText = trimmed;
            emit searchTextChanged();
        }
        reloadNow();
    });
}

ActivityLog::~ActivityLog() = default;

void ActivityLog::start(AppState *state) {
    // A second call is ignored, so the connections below are made only once.
    if (_state || !state)
        return;
    _state = state;
    connect(state->selectedClientIdProvider(), &SelectedClientNotifier::changed, this, &ActivityLog::reloadNow);
    // A client login's own client is known only once the person is.
    _scope = client_scope::requestClient(state);
    // The provider may signal without a change of client; comparing with the remembered scope
    // avoids clearing the list for nothing.
    connect(state->meProvider(), &MeNotifier::valueChanged, this, [this] {
        const std::optional<QString> scope = client_scope::requestClient(_state);
        if (scope == _scope)
            return;
        _scope = scope;
        reloadNow();
    });
    connect(state->liveProvider(), &LiveEvents::event, this, &ActivityLog::_onLive);
    // A client's colour or name may arrive after the entries.
    ClientListModel *clients = state->clientsProvider();
    connect(clients, &QAbstractItemModel::dataChanged, this, &ActivityLog::_showRows);
    connect(clients, &QAbstractItemModel::rowsInserted, this, &ActivityLog::_showRows);
    connect(clients, &QAbstractItemModel::rowsRemoved, this, &ActivityLog::_showRows);
    reloadNow();
}

// Only stores the key and signals. The entries still answer the old filter until a reload, which
// clearActionFilter() starts itself and other callers must ask for.
void ActivityLog::setActionFilter(const QString &key) {
    if (_actionFilter == key)
        return;
    _actionFilter = key;
    emit filtersChanged();
}

void ActivityLog::setActorFilter(const QString &key) {
    if (_actorFilter == key)
        return;
    _actorFilter = key;
    emit filtersChanged();
}

// "all" and "any" are the keys that stand for no filter; the chip texts below are empty for them.
bool ActivityLog::filterActive() const {
    return _actionFilter != QLatin1String("all") || _actorFilter != QLatin1String("any");
}

QString ActivityLog::actionChip() const {
    return _actionFilter == QLatin1String("all") ? QString() : activity::actionFilterLabel(_actionFilter);
}

QString ActivityLog::actorChip() const {
    return _actorFilter == QLatin1String("any") ? QString() : activity::actorChipLabel(_actorFilter);
}

QVariantList ActivityLog::actionOptions() const {
    QVariantList list;
    for (const activity::FilterOption &o : activity::actionFilters())
        list << QVariantMap{{QStringLiteral("key"), o.key}, {QStringLiteral("label"), o.label}};
    return list;
}

QVariantList ActivityLog::actorOptions() const {
    QVariantList list;
    for (const activity::FilterOption &o : activity::actorFilters())
        list << QVariantMap{{QStringLiteral("key"), o.key}, {QStringLiteral("label"), o.label}};
    return list;
}

// Leaves out the paging cursor: load() adds before_id itself, while refreshTop() wants the newest
// entries and sends none.
json ActivityLog::query(int limit) const {
    const std::optional<QString> client = client_scope::requestClient(_state);
    return activity::activityQuery(client, _actionFilter, _actorFilter, _searchText, limit);
}

// Fetches the next older page, or the first one when there is no cursor. force skips only the
// check for the end of the list, never the one for a request under way: a reload during a request
// returns here at once and leaves the work to the loop already running.
QCoro::Task<> ActivityLog::load(bool force) {
    if (_loading || !_state)
        co_return;
    if (_exhausted && !force)
        co_return;
    QPointer<ActivityLog> self(this);
    ApiClient *api = _state->apiProvider();
    _setLoading(true);
    // One request at a time; when a reload came while it ran, its answer
    // belongs to a query nobody wants any more and the newest one is asked.
    for (;;) {
        // Taken before the request and compared after it. The query is also built anew on each
        // pass, so a repeat uses the current filters and, as _clear() dropped the cursor, starts
        // from the top.
        const quint64 generation = _generation;
        json q = query(activity::pageLimit);
        if (_nextBeforeId)
            q["before_id"] = *_nextBeforeId;
        json page;
        std::optional<ApiException> failure;
        try {
            page = co_await api->get(activityPath(), q);
        } catch (const ApiException &e) {
            failure = e;
        } catch (...) {
            // Without this, _loading would stay set and each later load() would return at once.
            if (self)
                _setLoading(false);
            throw;
        }
        if (!self)
            co_return;
        // Comes before the failure check, so that an outdated request's error is not shown for the
        // new query. If the request left at generation 4 and a reload made it 5, the answer is
        // dropped and the loop asks again.
        if (generation != _generation)
            continue;
        if (failure) {
            // Entries and cursor stay as they are, so the next load() asks for the same page
            // again.
            _setError(failure->message());
            break;
        }
        // Collected apart from _entries, so an item that cannot be parsed discards the page as a
        // whole and leaves the list and cursor untouched.
        QList<ActivityEntry> added;
        try {
            if (page.is_object() && page.contains("items") && page["items"].is_array())
                for (const json &item : page["items"])
                    _keepShown(added, ActivityEntry::fromJson(item));
        } catch (...) {
            _setLoading(false);
            throw;
        }
        _entries.append(added);
        // A missing, null or non-integer cursor means that this was the last page.
        const json *cursor = page.is_object() && page.contains("next_before_id") ? &page["next_before_id"] : nullptr;
        _nextBeforeId =
            cursor && cursor->is_number_integer() ? std::optional<qint64>(cursor->get<qint64>()) : std::nullopt;
        _exhausted = !_nextBeforeId;
        emit pagingChanged();
        // A page can be empty or hold only entries that _keepShown() drops; the cursor has moved
        // on even so.
        if (!added.isEmpty()) {
            _showRows();
            emit entriesChanged();
        }
        break;
    }
    _setLoading(false);
}

QCoro::Task<> ActivityLog::reload() {
    _clear();
    co_await load(true);
}

void ActivityLog::reloadNow() { async::spawn(reload()); }

void ActivityLog::_clear() {
    // Marks every request still in flight as outdated, for load() and refreshTop() alike.
    ++_generation;
    _entries.clear();
    _nextBeforeId.reset();
    _exhausted = false;
    _showRows();
    emit entriesChanged();
    emit pagingChanged();
    _setError(QString());
}

// Adds what is newer than the first entry without disturbing the pages already loaded or their
// cursor. It runs beside load() and does not touch the loading flag or the error.
QCoro::Task<> ActivityLog::refreshTop() {
    if (!_state)
        co_return;
    // With no first entry to compare against, a full reload takes over.
    if (_entries.isEmpty()) {
        co_await reload();
        co_return;
    }
    QPointer<ActivityLog> self(this);
    const quint64 generation = _generation;
    const json q = query(activity::refreshLimit);
    QList<ActivityEntry> fresh;
    try {
        const json page = co_await _state->apiProvider()->get(activityPath(), q);
        if (page.is_object() && page.contains("items") && page["items"].is_array())
            for (const json &item : page["items"])
                _keepShown(fresh, ActivityEntry::fromJson(item));
    } catch (...) {
        // Only a nicety: the next reload brings whatever this missed.
        co_return;
    }
    // Gone, or the list now answers another query.
    if (!self || generation != _generation || _entries.isEmpty())
        co_return;
    // Read after the wait, not before, so that two overlapping refreshes do not add an entry
    // twice. With 120 in front, an answer of 123, 122, 120 adds 123 and 122; a second such answer
    // then finds 123 in front and adds nothing. This relies on the list being in order, newest
    // first.
    const qint64 newest = _entries.first().id;
    QList<ActivityEntry> newer;
    for (const ActivityEntry &e : fresh)
        if (e.id > newest)
            newer.append(e);
    if (newer.isEmpty())
        co_return;
    _entries = newer + _entries;
    _showRows();
    emit entriesChanged();
}

void ActivityLog::_keepShown(QList<ActivityEntry> &into, ActivityEntry entry) const {
    // Another client's entry in a client login's answer is not shown.
    if (client_scope::shows(_state, entry.clientId))
        into.append(std::move(entry));
}

void ActivityLog::_onLive(const LiveEvent &event) {
    if (event.name == QLatin1String("activity.new"))
        async::spawn(refreshTop());
}

// Each edit restarts the timer, so only the text present after a pause in typing is searched for.
void ActivityLog::editSearch(const QString &text) {
    _pendingSearch = text;
    _searchDebounce.start(searchDebounceMs);
}

// May be called for each scroll step: load() turns calls away while a request runs and once the
// last page is in.
void ActivityLog::scrolled(double pixels, double maxExtent) {
    if (pixels > maxExtent - loadAheadPixels)
        async::spawn(load());
}

// Reloads even if the filter was already "all".
void ActivityLog::clearActionFilter() {
    setActionFilter(QStringLiteral("all"));
    reloadNow();
}

void ActivityLog::clearActorFilter() {
    setActorFilter(QStringLiteral("any"));
    reloadNow();
}

// Matches by the decimal id that show() gave the row, since rows hold no entry. The pointer leads
// into _entries and is good only until that list changes; nullptr means no entry has the id.
const ActivityEntry *ActivityLog::_entryAtRow(int row) const {
    const QString id = _rows->idAt(row);
    for (const ActivityEntry &e : _entries)
        if (QString::number(e.id) == id)
            return &e;
    return nullptr;
}

// An empty map means the row has no entry.
QVariantMap ActivityLog::details(int row) const {
    QVariantMap out;
    const ActivityEntry *e = _entryAtRow(row);
    if (!e)
        return out;
    // Stays unset when the entry has no client or the client is not in the list; detailRows() gets
    // it that way.
    std::optional<QString> clientName;
    if (e->clientId && _state)
        for (const Client &c : _state->clientsProvider()->items())
            if (c.id == *e->clientId)
                clientName = c.name;
    const activity::DiffView diff = activity::diffView(e->diff);
    QVariantList blocks;
    for (const activity::DiffBlock &b : diff.items)
        blocks << QVariantMap{
            {QStringLiteral("key"), b.key}, {QStringLiteral("before"), b.before}, {QStringLiteral("after"), b.after}};
    out.insert(QStringLiteral("summary"), e->summary);
    out.insert(QStringLiteral("rows"), activity::detailRows(*e, clientName));
    // Tells the reader which part to use; "blocks" and "json" are both filled in below whatever
    // the kind.
    out.insert(QStringLiteral("changeKind"), diff.kind == activity::DiffView::none     ? QStringLiteral("none")
                                             : diff.kind == activity::DiffView::blocks ? QStringLiteral("blocks")
                                                                                       : QStringLiteral("json"));
    out.insert(QStringLiteral("changeHeading"), diff.heading);
    out.insert(QStringLiteral("blocks"), blocks);
    out.insert(QStringLiteral("json"), diff.jsonText);
    return out;
}

// Today's date is taken anew on each call, so day headers follow the calendar at the next rebuild.
// Before start() there is no client list and the rows get no colours.
void ActivityLog::_showRows() {
    const QList<Client> clients = _state ? _state->clientsProvider()->items() : QList<Client>();
    _rows->show(_entries, clients, format::inZone(Instant::now(), QString()).date());
}

void ActivityLog::_setLoading(bool loading) {
    if (_loading == loading)
        return;
    _loading = loading;
    // Only a load that extends a filled list counts as loading more; the first page after a clear
    // shows up in loading alone.
    _rows->setLoadingMore(loading && !_entries.isEmpty());
    emit loadingChanged();
}

void ActivityLog::_setError(const QString &error) {
    if (_error == error)
        return;
    _error = error;
    emit errorChanged();
}
