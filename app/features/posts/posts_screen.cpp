/*
 * Drives a list of posts split into four segments, with a footer that loads older pages and texts
 * for the empty state. The segment, the selected client and the row limit together form a query;
 * _requery fetches the matching source list, _show attaches to it and _sync copies its items into
 * the model's own rows. Changing the segment or client resets the footer and limit before querying
 * again. Loading more asks the repository for a page, then raises the limit so that the local
 * query can reveal the added rows. A counter bumped by each footer reset lets a load still under
 * way recognise that its result is stale.
 */
#include "features/posts/posts_screen.h"

#include "core/widgets/feedback.h"
#include "core/widgets/qml_singleton.h"
#include "state/providers.h"

#include <QJSEngine>

namespace posts_screen {

QString segmentKey(PostSegment segment) {
    switch (segment) {
    case PostSegment::drafts:
        return QStringLiteral("drafts");
    case PostSegment::published:
        return QStringLiteral("published");
    case PostSegment::failed:
        return QStringLiteral("failed");
    case PostSegment::upcoming:
        break;
    }
    return QStringLiteral("upcoming");
}

// An unknown key falls back to upcoming, the same segment that segmentKey treats as its default,
// so each of the four keys survives a round trip.
PostSegment segmentFrom(const QString &key) {
    if (key == QLatin1String("drafts"))
        return PostSegment::drafts;
    if (key == QLatin1String("published"))
        return PostSegment::published;
    if (key == QLatin1String("failed"))
        return PostSegment::failed;
    return PostSegment::upcoming;
}

// Goes back one hour and then down to the full hour: at 14:37 it takes 13:37, finds 37 minutes
// into the hour and returns 13:00. The result stays the same throughout a clock hour, so queries
// built within it compare alike instead of differing by microseconds.
Instant upcomingFrom(Instant now) {
    constexpr std::int64_t hour = 3600LL * 1000000;
    const std::int64_t before = now.micros() - hour;
    // The second modulo keeps the remainder non-negative for times before the epoch. With before
    // at -1 the plain remainder is -1, which becomes hour - 1, so the result still rounds
    // downwards.
    const std::int64_t into = ((before % hour) + hour) % hour;
    return Instant::fromMicros(before - into);
}

// Only upcoming has a lower time bound and ascending order, putting the nearest post first; the
// other segments run in descending order.
PostQuery queryFor(PostSegment segment, const std::optional<QString> &clientId, int limit, Instant now) {
    PostQuery q;
    q.clientId = clientId;
    q.limit = limit;
    switch (segment) {
    case PostSegment::upcoming:
        q.statuses = QStringLiteral("scheduled,publishing");
        q.from = upcomingFrom(now);
        q.descending = false;
        break;
    case PostSegment::drafts:
        q.statuses = QStringLiteral("draft");
        q.descending = true;
        break;
    case PostSegment::published:
        q.statuses = QStringLiteral("published");
        q.descending = true;
        break;
    case PostSegment::failed:
        q.statuses = QStringLiteral("failed");
        q.descending = true;
        break;
    }
    return q;
}

// Asks for a single status per segment, so upcoming requests "scheduled" here although its local
// query also covers "publishing". The sort directions match those of queryFor, and the client
// filter is left out when no client is selected.
json loadMoreQuery(PostSegment segment, const std::optional<QString> &clientId) {
    const char *status = "scheduled";
    if (segment == PostSegment::drafts)
        status = "draft";
    else if (segment == PostSegment::published)
        status = "published";
    else if (segment == PostSegment::failed)
        status = "failed";
    json q = json::object();
    q["status"] = json::array({status});
    if (clientId)
        q["client_id"] = clientId->toStdString();
    q["order"] = segment == PostSegment::upcoming ? "asc" : "desc";
    return q;
}

}  // namespace posts_screen

PostsScreenModel::PostsScreenModel(AppState *state, QObject *parent)
    : QObject(parent), _state(state ? state : AppState::instance()), _rows(new PostListModel(this)) {
    // The rows are a child of this object, so the QML engine must not garbage collect them when
    // they are handed to script.
    QJSEngine::setObjectOwnership(_rows, QJSEngine::CppOwnership);
    connect(_rows, &RecordListModel::countChanged, this, &PostsScreenModel::_onList);
    if (_state) {
        SelectedClientNotifier *selected = _state->selectedClientIdProvider();
        // Read before the first _requery, so the initial list is already filtered by the selected
        // client.
        _clientId = selected->state();
        connect(selected, &SelectedClientNotifier::changed, this, &PostsScreenModel::_onClient);
        connect(_state->activeClientsProvider(), &RecordListModel::countChanged, this, &PostsScreenModel::emptyChanged);
        connect(_state->selectedClientProvider(), &RecordEntry::valueChanged, this, &PostsScreenModel::emptyChanged);
    }
    _requery();
}

PostsScreenModel *PostsScreenModel::create(QQmlEngine *, QJSEngine *) {
    // One for the process, on the application state of the first QML use;
    // made afresh only once that state is gone (tests make one per case).
    static PostsScreenModel *self = nullptr;
    static QPointer<AppState> madeOn;
    // The QPointer turns null when its state is destroyed, so a new state is noticed even if it
    // were allocated at the same address.
    if (!self || madeOn != AppState::instance()) {
        delete self;
        self = new PostsScreenModel();
        madeOn = AppState::instance();
    }
    return widgets::exposeToQml(self);
}

void PostsScreenModel::setSegment(PostSegment segment) {
    if (segment == _segment)
        return;
    _segment = segment;
    emit segmentChanged();
    emit emptyChanged();
    // The footer and limit go back to their starting values before _requery, which builds its
    // query from _limit. Resetting the footer also makes a load begun for the previous segment
    // drop its result.
    _resetFooter();
    _resetLimit();
    _requery();
}

void PostsScreenModel::_onClient() {
    const std::optional<QString> next = _state->selectedClientIdProvider()->state();
    // A notification that leaves the client unchanged stops here, which keeps the cursor and the
    // extra rows already loaded.
    if (next == _clientId)
        return;
    _clientId = next;
    emit clientChanged();
    emit emptyChanged();
    _resetFooter();
    _resetLimit();
    _requery();
}

void PostsScreenModel::_resetLimit() {
    if (_limit == posts_screen::pageRows)
        return;
    _limit = posts_screen::pageRows;
    emit limitChanged();
}

void PostsScreenModel::_requery(bool keepRows) {
    if (!_state)
        return;
    _query = posts_screen::queryFor(_segment, _clientId, _limit);
    PostListModel *next = _state->postsProvider(_query);
    // A list still awaited from an earlier call is given up before anything else, so it can't
    // replace the rows after the query has moved on.
    disconnect(_nextWatch);
    if (next == _posts)
        return;
    // A longer list of the same segment loads behind the rows already shown,
    // so "Show more" neither flashes the placeholder nor loses its footer.
    if (keepRows && _posts && !next->hasValue()) {
        _nextWatch = connect(next, &RecordListModel::stateChanged, this, [this, next] {
            // The source must have its value and still be the list for the current query before it
            // takes over. Until then the old rows and their limit stay in force.
            if (next->hasValue() && _state->postsProvider(_query) == next) {
                disconnect(_nextWatch);
                _show(next);
            }
        });
        return;
    }
    _show(next);
}

void PostsScreenModel::_show(PostListModel *next) {
    for (const QMetaObject::Connection &c : std::as_const(_sourceWatch))
        disconnect(c);
    _sourceWatch.clear();
    _posts = next;
    // Recorded only when the list is actually shown. While a longer one loads, _limit is already
    // raised but the footer still measures the visible rows against the old limit.
    _shownLimit = _query.limit;
    _follow();
    // Shown at once: a list already loaded replaces the rows before the next
    // frame; one still loading leaves the placeholder.
    _syncQueued = false;
    // With the flag cleared above, a call still queued from the former list finds nothing to do.
    _sync();
}

void PostsScreenModel::_follow() {
    // Each delivery of the list reaches the rows once, however many row
    // changes it made.
    const auto queue = [this] {
        // The first signal queues a call and later ones return until it has run, so three row
        // insertions in one pass of the event loop lead to one copy of the items.
        if (_syncQueued)
            return;
        _syncQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (_syncQueued) {
                    _syncQueued = false;
                    _sync();
                }
            },
            Qt::QueuedConnection);
    };
    _sourceWatch = {connect(_posts, &QAbstractItemModel::rowsInserted, this, queue),
                    connect(_posts, &QAbstractItemModel::rowsRemoved, this, queue),
                    connect(_posts, &QAbstractItemModel::rowsMoved, this, queue),
                    connect(_posts, &QAbstractItemModel::dataChanged, this, queue),
                    connect(_posts, &RecordListModel::stateChanged, this, queue)};
}

void PostsScreenModel::_sync() {
    if (_posts && _posts->hasValue())
        _rows->setItems(_posts->items());
    else
        _rows->setItems({});
    // Called directly because loading can finish without altering the number of rows: a list that
    // loads empty goes from zero to zero, yet the empty state and footer must be judged again.
    _onList();
}

bool PostsScreenModel::loaded() const { return _posts && _posts->hasValue(); }

int PostsScreenModel::count() const { return loaded() ? _rows->count() : 0; }

bool PostsScreenModel::showFooter() const {
    if (!loaded() || count() == 0)
        return false;
    // Once the server has said there is nothing more, the footer says so.
    // While a longer list loads behind the rows, the footer stays under them.
    return count() >= _shownLimit || _segment == PostSegment::published || _done;
}

void PostsScreenModel::_onList() {
    // A footer that leaves the screen starts afresh when it comes back.
    const bool shown = showFooter();
    // Only the change from visible to hidden resets the footer, so repeated list updates without
    // one don't keep raising the counter.
    if (_footerShown && !shown)
        _resetFooter();
    _footerShown = shown;
    emit listChanged();
    emit emptyChanged();
}

void PostsScreenModel::_resetFooter() {
    // Raised even when nothing visible changes, because a suspended more() compares its saved
    // number with this one to learn whether it may still write its result.
    ++_footer;
    _cursor.reset();
    const bool changed = _done || _busy;
    _done = false;
    _busy = false;
    if (changed)
        emit footerChanged();
}

bool PostsScreenModel::hasClients() const { return _state && _state->activeClientsProvider()->count() > 0; }

QString PostsScreenModel::emptyIcon() const {
    if (!hasClients())
        return QStringLiteral("groups");
    switch (_segment) {
    case PostSegment::upcoming:
        return QStringLiteral("edit_calendar");
    case PostSegment::drafts:
        return QStringLiteral("description");
    case PostSegment::published:
        return QStringLiteral("verified");
    case PostSegment::failed:
        return QStringLiteral("thumb_up");
    }
    return QString();
}

QString PostsScreenModel::emptyTitle() const {
    if (!hasClients())
        return QStringLiteral("Add your first client");
    switch (_segment) {
    case PostSegment::upcoming:
        return QStringLiteral("Nothing scheduled");
    case PostSegment::drafts:
        return QStringLiteral("No drafts");
    case PostSegment::published:
        return QStringLiteral("Nothing published yet");
    case PostSegment::failed:
        return QStringLiteral("All good");
    }
    return QString();
}

QString PostsScreenModel::emptyMessage() const {
    if (!hasClients())
        return QStringLiteral("Each client gets their own accounts, queue and calendar.");
    switch (_segment) {
    case PostSegment::upcoming: {
        // The message names the selected client when that record is cached and otherwise says "any
        // client". The state pointer is non-null here, since hasClients() has returned true.
        const std::optional<Client> &client = _state->selectedClientProvider()->current();
        const QString name = client ? client->name : QStringLiteral("any client");
        return QStringLiteral("Nothing is lined up for ") + name + QStringLiteral(" yet.");
    }
    case PostSegment::drafts:
        return QStringLiteral("Posts you save for later show up here.");
    case PostSegment::published:
        return QStringLiteral("Published posts will appear here with links.");
    case PostSegment::failed:
        return QStringLiteral("No failed posts. When something fails, it shows here with a Retry button.");
    }
    return QString();
}

QString PostsScreenModel::emptyAction() const {
    if (!hasClients())
        return QStringLiteral("add_client");
    return _segment == PostSegment::upcoming ? QStringLiteral("new_post") : QString();
}

// The query and cursor are taken by value so they live in the coroutine across the wait. An empty
// result can mean either an error or the last page, so errors are told apart through the flag,
// which must outlive the call; more() keeps it in its own frame while awaiting.
QCoro::Task<std::optional<QString>> PostsScreenModel::_fetch(json query, QString cursor, bool *failed) {
    try {
        std::optional<QString> next = co_await _state->repoProvider()->loadMore(std::move(query), std::move(cursor));
        co_return next;
    } catch (...) {
        *failed = true;
    }
    co_return std::nullopt;
}

QCoro::Task<> PostsScreenModel::more() {
    // One load runs at a time, and none starts after the end was reached until the footer is
    // reset.
    if (_busy || _done || !_state)
        co_return;
    const quint64 footer = _footer;
    _busy = true;
    emit footerChanged();
    bool failed = false;
    json query = posts_screen::loadMoreQuery(_segment, _clientId);
    QString cursor = _cursor.value_or(QString());
    const std::optional<QString> next = co_await _fetch(std::move(query), std::move(cursor), &failed);
    // A footer that left the screen meanwhile is not touched.
    if (footer != _footer)
        co_return;
    if (failed) {
        Feedback::instance()->showNotice(QString::fromUtf8("Couldn't load more right now."), true);
    } else {
        // The returned cursor is where the next load continues; its absence marks the end. A
        // failed load skips this branch, so cursor and limit stay put and another try asks for the
        // same page.
        _cursor = next;
        _done = !next.has_value();
        _limit += posts_screen::pageRows;
        emit limitChanged();
        // Keeps the present rows on screen if the longer list has no value yet.
        _requery(true);
    }
    _busy = false;
    emit footerChanged();
    // showFooter() depends on _done, so listeners to the list are told as well as those to the
    // footer.
    emit listChanged();
}

QCoro::QmlTask PostsScreenModel::showMore() { return _moreValue(); }

// Wraps more(), which yields nothing, in a task with an empty QVariant so that QML has a value to
// receive on completion.
QCoro::Task<QVariant> PostsScreenModel::_moreValue() {
    co_await more();
    co_return QVariant();
}

QCoro::QmlTask PostsScreenModel::refresh() { return _refreshValue(); }

// Completes only after the sync has ended, or at once when there is no application state.
QCoro::Task<QVariant> PostsScreenModel::_refreshValue() {
    if (_state)
        co_await _state->repoProvider()->syncAll();
    co_return QVariant();
}
