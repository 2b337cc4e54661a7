/*
 * Keeps the calendar's page, selection and zone, and turns post reads into cell data and a list
 * for the selected day. A change of client, page, mode or date ends in _requery() for the page or
 * _requeryDay() for the selected day. Their results reach _rebuild() and _rebuildDay(), directly
 * or through one queued call for a burst of signals. _rebuild() fills the day hash that the cells
 * read, and bumps the revision. Mode views are further instances with no AppState of their own:
 * they copy dates and zone from their source and forward cell queries and selection to it.
 */
#include "features/calendar/calendar_state.h"

#include "base/format.h"
#include "state/list_models.h"
#include "state/providers.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QQmlEngine>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <numeric>
#include <optional>

namespace {

// Titles and labels use this locale, so they read in English whatever the device's language.
const QLocale &english() {
    static const QLocale locale(QLocale::English);
    return locale;
}

// Rounds towards minus infinity, where C++ division rounds towards zero: -1 / 7 gives 0, but this
// gives -1, which puts the day before this Monday on the previous week's page.
int floorDiv(qint64 a, int b) { return int(a / b - ((a % b != 0) && ((a < 0) != (b < 0)))); }

// The same key orders the fallback list and places the now line, so both agree about a post
// without a scheduled time.
Instant sortTime(const Post &post) { return post.scheduledAt.value_or(post.createdAt); }

QVariant colorValue(const std::optional<QColor> &color) { return color ? QVariant(*color) : QVariant(); }

}  // namespace

CalendarState::CalendarState(QObject *parent) : CalendarState(AppState::instance(), parent) {}

// The dates are set before setAppState(), with the zone still empty. Wiring the state then
// corrects them if the selected client's zone has another date.
CalendarState::CalendarState(AppState *state, QObject *parent) : QObject(parent), _dayPosts(new PostListModel(this)) {
    _today = _todayInZone();
    _selected = _today;
    _nowTick.setInterval(nowTickMs);
    connect(&_nowTick, &QTimer::timeout, this, &CalendarState::_moveNowLine);
    _nowTick.start();
    setAppState(state);
}

// A mode view gets neither an AppState nor a running timer, so it queries nothing itself. It
// starts from a copy of the source's values and changes through the connections below.
CalendarState::CalendarState(CalendarState *source, Mode mode)
    : QObject(source), _dayPosts(new PostListModel(this)) {
    _source = source;
    _mode = mode;
    _today = source->_today;
    _selected = source->_selected;
    _zone = source->_zone;
    _revision = source->_revision;
    _dropped = source->_dropped;
    for (auto signal : {&CalendarState::modeChanged, &CalendarState::todayChanged, &CalendarState::selectedChanged,
                        &CalendarState::zoneChanged})
        connect(source, signal, this, &CalendarState::_followSource);
    // The revision is copied only while this view's mode is shown, so a hidden view's bindings are
    // not evaluated again for the other mode's reads.
    connect(source, &CalendarState::revisionChanged, this, [this] {
        if (_source->_mode != _mode)
            return;
        _revision = _source->_revision;
        _dropped = _source->_dropped;
        emit revisionChanged();
    });
}

CalendarState *CalendarState::modeView(const QString &mode) {
    const Mode which = mode == QLatin1String("week") ? Mode::week : Mode::month;
    // A view asked for a view passes the request on, so every view hangs from the one real
    // calendar.
    if (_source)
        return _source->modeView(mode);
    CalendarState *&view = _modeViews[which == Mode::week ? 1 : 0];
    if (!view) {
        view = new CalendarState(this, which);
        // The pointer is kept in _modeViews, so the QML engine must not collect the object when
        // its last script reference goes.
        QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    }
    return view;
}

// Runs for any of the four source signals and compares values to find what moved. A change made
// while the other mode was shown is therefore caught up when modeChanged arrives.
void CalendarState::_followSource() {
    if (_source->_mode != _mode)
        return;
    // The posts are not taken over here: on a switch, this calendar still
    // holds the other mode's pages until it has read this one's, and the
    // cells would empty and fill again in between. Unless they were another
    // client's: those must not linger.
    const bool dropped = _dropped != _source->_dropped;
    const bool todayMoved = _today != _source->_today;
    const bool selectionMoved = _selected != _source->_selected;
    const bool zoneMoved = _zone != _source->_zone;
    // All values are copied before the first signal, so a slot that reads several of them never
    // sees old and new mixed.
    _today = _source->_today;
    _selected = _source->_selected;
    _zone = _source->_zone;
    if (todayMoved)
        emit todayChanged();
    if (selectionMoved)
        emit selectedChanged();
    if (zoneMoved)
        emit zoneChanged();
    if (dropped) {
        _dropped = _source->_dropped;
        _revision = _source->_revision;
        emit revisionChanged();
    }
}

// Each held entry needs its unhold(), which _setPage() does when given null.
CalendarState::~CalendarState() {
    for (Page &page : _pages)
        _setPage(page, nullptr, QDate());
}

RecordListModel *CalendarState::dayPostsModel() const { return _dayPosts; }

void CalendarState::setAppState(AppState *state) {
    // The same state is wired again if its client model is gone. A null state that is already null
    // needs nothing.
    if (state == _state && (state == nullptr || _clients))
        return;
    if (_state)
        disconnect(_state, nullptr, this, nullptr);
    for (Page &page : _pages)
        _setPage(page, nullptr, QDate());
    // Makes the next _followSelection() read the pages even if the new state has the same client
    // and zone as the old one.
    _pagesRead = false;
    for (const auto &link : _dayLinks)
        disconnect(link);
    // The day model is forgotten along with its links, so _requeryDay() connects afresh to the new
    // state's model.
    _dayLinks.clear();
    _dayModel = nullptr;
    if (_clients)
        disconnect(_clients, nullptr, this, nullptr);
    _clients = nullptr;
    _state = state;
    if (_state)
        _wire();
    emit appStateChanged();
}

// The connections come first and _followSelection() last, since that call does the first read of
// the pages and the day.
void CalendarState::_wire() {
    SelectedClientNotifier *selection = _state->selectedClientIdProvider();
    connect(selection, &SelectedClientNotifier::changed, this, &CalendarState::_followSelection);
    // The client's record can change apart from the selected id, and a new timezone in it moves
    // every day's bounds.
    connect(_state->selectedClientProvider(), &RecordEntry::valueChanged, this, &CalendarState::_followSelection);

    _clients = _state->clientsProvider();
    // Client rows matter to the cells because _rebuild() takes the dot and chip colours from them.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(_clients, signal, this, &CalendarState::_scheduleRebuild);
    connect(_clients, &QAbstractItemModel::dataChanged, this, &CalendarState::_scheduleRebuild);

    ClientListModel *active = _state->activeClientsProvider();
    connect(active, &RecordListModel::countChanged, this, &CalendarState::_updateCanCreate);
    _updateCanCreate();
    _followSelection();
}

void CalendarState::_updateCanCreate() {
    const bool can = _state && _state->activeClientsProvider()->count() > 0;
    if (can == _canCreate)
        return;
    _canCreate = can;
    emit canCreateChanged();
}

void CalendarState::_followSelection() {
    if (!_state)
        return;
    const std::optional<QString> id = _state->selectedClientIdProvider()->state();
    const std::optional<Client> &client = _state->selectedClientProvider()->current();
    // The zone is taken only from a record that matches the id. While the two disagree the zone is
    // empty, and the record's own change signal brings this method back to set it.
    const QString zone = id && client && client->id == *id ? client->timezone : QString();
    const bool clientChanged = id != _clientId;
    const bool zoneMoved = zone != _zone;
    // With _pagesRead false the method goes on even when nothing moved, which is how the first
    // read starts.
    if (!clientChanged && !zoneMoved && _pagesRead)
        return;
    _clientId = id;
    _zone = zone;
    // Today is the zone's date: in another zone it may be tomorrow or
    // yesterday already. A selection of today stays on today.
    const QDate today = _todayInZone();
    if (today != _today) {
        // Compared before _today is overwritten; afterwards a selection of the old today could not
        // be told from any other day.
        const bool selectedToday = _selected == _today;
        _today = today;
        if (selectedToday)
            _selected = today;
        emit todayChanged();
        if (selectedToday)
            emit selectedChanged();
        emit periodChanged();
    }
    if (clientChanged) {
        // Another client's posts must not linger while the new days load.
        for (Page &page : _pages)
            _setPage(page, nullptr, QDate());
        _days.clear();
        // Bumped before the signal. A view of the shown mode copies it at once, while a hidden
        // view finds the difference on its next switch and refreshes its cells then.
        ++_dropped;
        ++_revision;
        emit revisionChanged();
    }
    // Sent even if only the client changed, because showClient also notifies through this signal.
    emit zoneChanged();
    emit dayChanged();
    _requery();
    _requeryDay();
}

// Turning the page leaves the selected day as it is, so only the page's days are read again.
void CalendarState::setPage(int page) {
    if (page == _page)
        return;
    _page = page;
    emit pageChanged();
    emit periodChanged();
    _requery();
}

// A mode view hands the choice to its source and gets it back through selectedChanged. An invalid
// date is ignored, so _selected is not cleared this way.
void CalendarState::select(QDate day) {
    if (_source) {
        _source->select(day);
        return;
    }
    if (!day.isValid() || day == _selected)
        return;
    _selected = day;
    emit selectedChanged();
    _requeryDay();
}

// Any text other than "week" means month. The page is returned so that the caller has its new
// position at once.
int CalendarState::setMode(const QString &mode) {
    setMode(mode == QLatin1String("week") ? Mode::week : Mode::month);
    return _page;
}

// Finds the page that shows the selection, counted from today. With today on 10 January 2024, a
// selection of 7 January lies one day before Monday the 8th and gives week page 1199. A selection
// in November 2023 gives -12 + 10 = -2 months, so month page 1198.
void CalendarState::setMode(Mode mode) {
    int target = homePage;
    if (mode == Mode::week) {
        target += floorDiv(mondayOf(_today).daysTo(_selected), 7);
    } else {
        target += (_selected.year() - _today.year()) * 12 + (_selected.month() - _today.month());
    }
    const bool modeChanged = mode != _mode;
    const bool pageChanged = target != _page;
    _mode = mode;
    _page = target;
    // The local flags hide the signals of the same name, hence this-> in the emits. Both fields
    // are already set, so slots see the new mode together with its page.
    if (modeChanged)
        emit this->modeChanged();
    if (pageChanged)
        emit this->pageChanged();
    emit periodChanged();
    _requery();
}

QDate CalendarState::_todayInZone() const { return format::inZone(Instant::now(), _zone).date(); }

// Today is read from the clock again, since the date may have changed since it was last set.
void CalendarState::goToday() {
    const QDate today = _todayInZone();
    const bool todayMoved = today != _today;
    const bool selectionMoved = today != _selected;
    const bool pageMoved = _page != homePage;
    _today = today;
    _selected = today;
    _page = homePage;
    if (todayMoved)
        emit todayChanged();
    // A new today needs this signal even with the same selection, because selectedIsToday and the
    // texts built on it notify through it.
    if (todayMoved || selectionMoved)
        emit selectedChanged();
    if (pageMoved)
        emit pageChanged();
    // Every page counts from today's month or week.
    if (todayMoved || pageMoved)
        emit periodChanged();
    _requery();
    _requeryDay();
}

// Qt numbers Monday 1 and Sunday 7, so a Monday moves by 0 days and a Sunday by -6.
QDate CalendarState::mondayOf(QDate day) { return day.addDays(1 - day.dayOfWeek()); }

QDate CalendarState::gridStart(QDate month) { return mondayOf(QDate(month.year(), month.month(), 1)); }

// Counting starts from the first of the month, because addMonths() shortens a day that the target
// month lacks, such as the 31st.
QDate CalendarState::monthFor(int page) const {
    return QDate(_today.year(), _today.month(), 1).addMonths(page - homePage);
}

QDate CalendarState::weekStartFor(int page) const { return mondayOf(_today).addDays(qint64(page - homePage) * 7); }

// Each midnight is worked out in the zone by itself and not by adding 24 hours, so days on which
// the clocks change get their true length.
Instant CalendarState::_startOfDay(QDate day, const QString &zone) const {
    return format::fromZone(zone, day.year(), day.month(), day.day(), 0, 0);
}

QDate CalendarState::firstDayOf(int page) const {
    return _mode == Mode::month ? gridStart(monthFor(page)) : weekStartFor(page);
}

PostDaysFilter CalendarState::daysFilter(int page) const {
    PostDaysFilter filter;
    filter.clientId = _clientId;
    filter.firstPosts = chipsPerDay();
    const QDate first = firstDayOf(page);
    const int days = dayCountOf();
    // One bound more than there are days, since the last day needs an end too: 43 for a month, 8
    // for a week.
    filter.bounds.reserve(days + 1);
    for (int i = 0; i <= days; ++i)
        filter.bounds.append(_startOfDay(first.addDays(i), _zone));
    return filter;
}

PostQuery CalendarState::dayQuery() const {
    PostQuery q;
    q.clientId = _clientId;
    q.from = _startOfDay(_selected, _zone);
    // The end is the next day's midnight in the same zone, so the query covers the whole day even
    // when it is not 24 hours long.
    q.to = _startOfDay(_selected.addDays(1), _zone);
    q.byDayTime = true;
    q.limit = queryLimit;
    return q;
}

// Keeps hold() and unhold() paired: a slot holds its entry exactly as long as it points to it.
// Passing null releases the slot.
void CalendarState::_setPage(Page &slot, PostDaysEntry *entry, QDate first) {
    slot.first = first;
    // The same entry stays held and connected; doing it again would add a second hold and a second
    // link.
    if (entry == slot.entry)
        return;
    disconnect(slot.link);
    // The entry is a QPointer and may have been deleted meanwhile, in which case there is nothing
    // to release.
    if (slot.entry)
        slot.entry->unhold();
    slot.entry = entry;
    if (entry) {
        entry->hold();
        slot.link = connect(entry, &PostDaysEntry::changed, this, &CalendarState::_scheduleRebuild);
    }
}

// Reads the shown page, and its neighbours too if the shown days are already there. Otherwise the
// entry's change signal leads to _rebuild(), which reads the neighbours then.
void CalendarState::_requery() {
    if (!_state)
        return;
    PostDaysEntry *shown = _state->postDaysProvider(daysFilter(_page));
    _setPage(_pages[1], shown, firstDayOf(_page));
    _pagesRead = true;
    // Days read before (a page turned to a neighbour, or shown again) show
    // at once; new ones keep the days shown until they arrive, and the
    // neighbours are read after them, so that the shown page comes first.
    if (shown->current()) {
        _requeryNeighbours();
        _rebuild();
    } else {
        // Empty neighbour slots are also the mark by which _rebuild() knows that the neighbours
        // have still to be read.
        _setPage(_pages[0], nullptr, QDate());
        _setPage(_pages[2], nullptr, QDate());
    }
}

void CalendarState::_requeryNeighbours() {
    // Offsets -1 and 1 fall in slots 0 and 2; slot 1 is the shown page.
    for (const int offset : {-1, 1})
        _setPage(_pages[offset + 1], _state->postDaysProvider(daysFilter(_page + offset)), firstDayOf(_page + offset));
}

// Follows the model for the selected day. The links change only with the model, but the list is
// rebuilt every time, so a new selection shows something before its posts arrive.
void CalendarState::_requeryDay() {
    if (!_state)
        return;
    PostListModel *model = _state->postsProvider(dayQuery());
    if (model != _dayModel) {
        for (const auto &link : _dayLinks)
            disconnect(link);
        _dayLinks.clear();
        _dayModel = model;
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            _dayLinks.append(connect(model, signal, this, &CalendarState::_scheduleRebuildDay));
        _dayLinks.append(connect(model, &QAbstractItemModel::rowsMoved, this, &CalendarState::_scheduleRebuildDay));
        _dayLinks.append(connect(model, &QAbstractItemModel::dataChanged, this, &CalendarState::_scheduleRebuildDay));
        // Rows alone do not tell of every change: a day without posts may arrive with no row
        // inserted, and the change of state then ends the fallback.
        _dayLinks.append(connect(model, &RecordListModel::stateChanged, this, &CalendarState::_scheduleRebuildDay));
    }
    _rebuildDay();
}

void CalendarState::_scheduleRebuild() {
    // The three pages' reads arrive one by one.
    if (_rebuildPosted)
        return;
    // One queued call stands for all signals until it runs. It clears the flag before rebuilding,
    // so a change during the rebuild posts a new call.
    _rebuildPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _rebuildPosted = false;
            _rebuild();
        },
        Qt::QueuedConnection);
}

void CalendarState::_scheduleRebuildDay() {
    // A delivery arrives as several row signals, the first while the list
    // has its new posts but not yet all their rows: the day is read once
    // it is whole.
    if (_rebuildDayPosted)
        return;
    _rebuildDayPosted = true;
    // With this object as the context, a call still queued when the calendar is destroyed is
    // dropped.
    QMetaObject::invokeMethod(
        this,
        [this] {
            _rebuildDayPosted = false;
            _rebuildDay();
        },
        Qt::QueuedConnection);
}

// Builds colours and days anew from what the three slots hold, so nothing of a removed client or a
// released page stays behind.
void CalendarState::_rebuild() {
    // True the first time the shown page has its days while the neighbours wait, which completes
    // the read that _requery() left off.
    if (_state && _pages[1].entry && _pages[1].entry->current() && !_pages[0].entry)
        _requeryNeighbours();
    _colors.clear();
    if (_clients) {
        for (const Client &client : _clients->items()) {
            try {
                _colors.insert(client.id, models::parseHex(client.color));
            } catch (const models::ModelError &) {
                // A colour that does not read draws no dot.
            }
        }
    }
    QHash<QDate, PostDay> days;
    // The shown page last: where pages share days, its reading stands.
    for (const int slot : {0, 2, 1}) {
        const Page &page = _pages[slot];
        if (!page.entry || !page.entry->current())
            continue;
        const QList<PostDay> &read = *page.entry->current();
        for (qsizetype i = 0; i < read.size(); ++i) {
            const PostDay &d = read[i];
            // An empty day is removed and not just skipped: month grids overlap, and a neighbour's
            // older reading may have put posts there that the shown page says are gone.
            if (d.count == 0) {
                days.remove(page.first.addDays(i));
                continue;
            }
            days.insert(page.first.addDays(i), d);
        }
    }
    // Swapped in whole before the revision signal, since cells call dayInfo() as soon as they hear
    // it.
    _days = std::move(days);
    ++_revision;
    emit revisionChanged();
    // A day whose full list has not come yet shows what its cell knows.
    if (!_dayModel || !_dayModel->current())
        _rebuildDay();
}

int CalendarState::postCountOn(QDate day) const { return _days.value(day).count; }

QList<Post> CalendarState::firstPostsOn(QDate day) const { return _days.value(day).first; }

// Counts every cell of the page, so a month's total includes the days of the adjoining months in
// its 42 cells.
int CalendarState::shownPostCount() const {
    const QDate first = firstDayOf(_page);
    int count = 0;
    for (int i = 0; i < dayCountOf(); ++i)
        count += postCountOn(first.addDays(i));
    return count;
}

// Fills the list model from the day's own query or, until that has arrived, from the first posts
// known to the cell. The fallback may hold fewer posts than the day's count.
void CalendarState::_rebuildDay() {
    QList<Post> posts;
    QList<RecordListModel::Row> rows;
    if (_dayModel && _dayModel->current()) {
        posts = *_dayModel->current();
        rows = _dayModel->rows();
    } else {
        // Until the day's own list arrives: the first posts its cell shows,
        // by the list's order, so that their rows stay when it comes.
        const PostDay day = _days.value(_selected);
        // Indices are sorted and not the posts, because firstPrints runs parallel to first and
        // each print must stay with its post. Posts at the same time go by id, which keeps the
        // order steady.
        QList<qsizetype> order(day.first.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            const Instant ta = sortTime(day.first[a]), tb = sortTime(day.first[b]);
            return ta != tb ? ta < tb : day.first[a].id < day.first[b].id;
        });
        for (const qsizetype i : order) {
            posts.append(day.first[i]);
            rows.append(PostListModel::makeRow(day.first[i], day.firstPrints.value(i)));
        }
    }
    // The copy must be made before posts is moved into the model; the now index is counted from
    // it.
    _dayList = posts;
    _dayPosts->setRows(std::move(posts), std::move(rows));
    _updateNowIndex();
    emit dayChanged();
}

// The timer calls this, so the signal goes out only when a post has crossed the present time and
// not on every tick.
void CalendarState::_moveNowLine() {
    const int before = _nowIndex;
    _updateNowIndex();
    if (_nowIndex != before)
        emit dayChanged();
}

void CalendarState::setShown(bool shown) {
    // Mode views are left out, as their timer never runs.
    if (_shown == shown || _source)
        return;
    _shown = shown;
    if (shown) {
        _nowTick.start();
        // Time passed while the timer stood still, so the line is placed at once and not a tick
        // later.
        _moveNowLine();
    } else {
        _nowTick.stop();
    }
    emit shownChanged();
}

// With the list in time order, the number of posts before now is also the index where the line
// goes: posts at 9:00, 12:00 and 18:00 give 2 at 13:00. A post at exactly this instant still
// counts as ahead.
void CalendarState::_updateNowIndex() {
    const Instant now = Instant::now();
    _nowIndex =
        int(std::count_if(_dayList.begin(), _dayList.end(), [&](const Post &post) { return sortTime(post) < now; }));
}

// An unknown client, or one whose colour did not read, gives an invalid QColor.
QColor CalendarState::_colorOf(const QString &clientId) const { return _colors.value(clientId); }

QString CalendarState::periodTitle() const {
    if (_mode == Mode::month)
        return english().toString(monthFor(_page), QStringLiteral("MMMM yyyy"));
    // The week of Monday 29 January 2024 reads "Jan 29 – Feb 4".
    const QDate monday = weekStartFor(_page);
    const QString pattern = QStringLiteral("MMM d");
    return english().toString(monday, pattern) + QStringLiteral(" – ") + english().toString(monday.addDays(6), pattern);
}

QString CalendarState::dayHeader() const {
    QString text =
        selectedIsToday() ? QStringLiteral("Today") : english().toString(_selected, QStringLiteral("dddd, MMMM d"));
    // The zone is named only for a selected client; otherwise the days are in the device's own
    // time.
    if (_clientId && !_zone.isEmpty())
        text += QStringLiteral(" · ") + format::shortZone(_zone) + QStringLiteral(" time");
    return text;
}

QString CalendarState::newPostTooltip() const {
    return QStringLiteral("New post on ") + english().toString(_selected, QStringLiteral("MMM d"));
}

QString CalendarState::emptyText() const {
    return selectedIsToday() ? QStringLiteral("Nothing scheduled today. Tap New post to plan one.")
                             : QStringLiteral("Nothing on this day.");
}

// A mode view keeps no days of its own, so the source answers. A day with three posts reads like
// "Monday, January 8, 3 posts", and one without posts is only its date.
QString CalendarState::dayLabel(QDate day) const {
    if (_source)
        return _source->dayLabel(day);
    QString label = english().toString(day, QStringLiteral("dddd, MMMM d"));
    const auto found = _days.constFind(day);
    if (found == _days.constEnd() || found->count == 0)
        return label;
    label += QStringLiteral(", ") + QString::number(found->count) + QStringLiteral(" post");
    if (found->count != 1)
        label += QLatin1Char('s');
    if (found->failed)
        label += QStringLiteral(", one failed");
    return label;
}

QStringList CalendarState::weekdays() {
    QStringList names;
    // 1 to 7 January 2024 run from Monday to Sunday.
    for (int day = 1; day <= 7; ++day)
        names.append(english().toString(QDate(2024, 1, day), QStringLiteral("ddd")).left(3).toUpper());
    return names;
}

std::optional<Instant> CalendarState::newPostInstant() const {
    const Instant at = format::fromZone(_zone, _selected.year(), _selected.month(), _selected.day(), 9, 0);
    // Strictly later: at 09:00 sharp the offer is already gone.
    if (!(at > Instant::now()))
        return std::nullopt;
    return at;
}

// The key is left out, and not set to a null value, when 09:00 has passed.
QVariantMap CalendarState::newPostOptions() const {
    QVariantMap options;
    if (const auto at = newPostInstant())
        options.insert(QStringLiteral("at"), at->toDateTime());
    return options;
}

// The last argument is unread and exists for bindings. Both return paths fill the same keys, so a
// cell can read each of them for an empty day too.
QVariantMap CalendarState::dayInfo(int dayKey, int maxChips, int) const {
    if (_source)
        return _source->dayInfo(dayKey, maxChips);
    const QDate day = QDate::fromJulianDay(dayKey);
    const auto found = _days.constFind(day);
    QVariantMap info;
    info.insert(QStringLiteral("day"), day.day());
    info.insert(QStringLiteral("label"), dayLabel(day));
    if (found == _days.constEnd()) {
        info.insert(QStringLiteral("count"), 0);
        info.insert(QStringLiteral("chips"), QVariantList());
        info.insert(QStringLiteral("dots"), QVariantList());
        info.insert(QStringLiteral("more"), 0);
        info.insert(QStringLiteral("failed"), false);
        return info;
    }
    const PostDay &d = *found;
    QVariantList dots;
    // Dots are told apart by colour and not by client: two clients with the same colour share one
    // dot. Clients without a readable colour are passed over, and the search ends at three dots.
    QList<QRgb> seen;
    for (const QString &clientId : d.clientIds) {
        const auto color = _colors.constFind(clientId);
        if (color == _colors.constEnd() || seen.contains(color->rgba()))
            continue;
        seen.append(color->rgba());
        dots.append(*color);
        if (dots.size() == 3)
            break;
    }
    QVariantList chips;
    // The cell can ask for fewer chips than were read but gets no more than the read's first
    // posts, whatever maxChips says.
    for (qsizetype i = 0; i < d.first.size() && i < maxChips; ++i) {
        const Post &post = d.first[i];
        const auto color = _colors.constFind(post.clientId);
        const std::optional<QColor> clientColor =
            color == _colors.constEnd() ? std::nullopt : std::optional<QColor>(*color);
        // A post without a schedule shows when it was published. With neither time the chip's time
        // is empty; the creation time, which only sorts, is not shown.
        const std::optional<Instant> when = post.scheduledAt ? post.scheduledAt : post.publishedAt;
        QString caption = post.caption;
        // The pair goes first so that it becomes one space; replaced singly, its two characters
        // would give two.
        caption.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        caption.replace(QLatin1Char('\n'), QLatin1Char(' '));
        caption.replace(QLatin1Char('\r'), QLatin1Char(' '));
        QVariantMap chip;
        chip.insert(QStringLiteral("id"), post.id);
        chip.insert(QStringLiteral("color"), colorValue(clientColor));
        chip.insert(QStringLiteral("time"), when ? format::formatTime(*when, _zone) : QString());
        chip.insert(QStringLiteral("caption"), caption);
        chip.insert(QStringLiteral("failed"), post.status == QLatin1String("failed"));
        chips.append(chip);
    }
    info.insert(QStringLiteral("count"), d.count);
    info.insert(QStringLiteral("chips"), chips);
    info.insert(QStringLiteral("dots"), dots);
    // Counts from the chips actually made: 7 posts with 3 chips leave 4. The floor of 0 covers a
    // count smaller than the chips.
    info.insert(QStringLiteral("more"), std::max(0, d.count - int(chips.size())));
    info.insert(QStringLiteral("failed"), d.failed);
    return info;
}

namespace {

// Whether a text is laid out left to right throughout, so a place in it is
// as far from the line's start as the glyphs before it are wide.
bool allLeftToRight(QStringView text) {
    // Explicit direction marks count as well as letters. A first-strong isolate is refused because
    // its direction depends on what it encloses.
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirFSI:
            return false;
        default:
            break;
        }
    }
    return true;
}

// Where the first character past Latin text and its punctuation lies (an
// emoji, a symbol, CJK): most likely drawn from another font, a colour
// emoji's glyph is read from its picture every time it is laid out.
qsizetype firstFromAnotherFont(QStringView text) {
    // Either half of a surrogate pair ends the search. A result equal to the text's size means
    // that no such character was found.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i].isSurrogate() || text[i].unicode() >= 0x2070)
            return i;
    return text.size();
}

// The first grapheme boundary of `start` at least `enough` along its line
// as a Text lays it out (unwrapped, in design metrics), short of its last
// `context` characters, which only give the glyphs before them their
// neighbours; none when there is no such boundary.
std::optional<qsizetype> boundaryPast(const QString &start, const QFont &font, qreal enough, qsizetype context) {
    // The layout must match the one-line Text that will draw the caption, or the measured places
    // would not be where the Text elides.
    QTextLayout layout(start, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid())
        return std::nullopt;
    // Far wider than any chip, so the line's width does not limit the text being measured.
    line.setLineWidth(1e6);
    layout.endLayout();
    // Text that ends before the needed width has no boundary to offer, so the search through its
    // graphemes is spared.
    if (line.naturalTextWidth() < enough)
        return std::nullopt;
    QList<qsizetype> ends;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, start);
    // toNextBoundary() gives -1 past the end, which stops the loop. Only whole graphemes are
    // collected, so a cut never splits an emoji or a letter from its accent.
    for (qsizetype end = graphemes.toNextBoundary(); end > 0 && end <= start.size() - context;
         end = graphemes.toNextBoundary())
        ends.append(end);
    // Left to right, the places only grow along the line.
    const auto found = std::partition_point(ends.cbegin(), ends.cend(),
                                            [&](qsizetype end) { return line.cursorToX(int(end)) < enough; });
    if (found == ends.cend())
        return std::nullopt;
    return *found;
}

}  // namespace

// Lays out growing starts of the caption until one passes the chip's width with room to spare, and
// returns the caption up to there. Whenever the shortcut cannot be relied on, such as with
// right-to-left text, it returns the whole caption, which costs more but draws the same.
QString CalendarState::chipCaption(const QString &caption, const QFont &font, qreal width) const {
    // No width yet: nothing shows, and nothing is laid out.
    if (!(width > 0))
        return QString();
    const QFontMetricsF metrics(font);
    // Past the width by more than shaping at the cut can move the glyphs
    // before it, so the elision falls where it falls in the whole caption.
    const qreal enough = width + 2 * metrics.height();
    // At least 1, because it is a divisor below and a font may report no average width.
    const qreal average = std::max<qreal>(1, metrics.averageCharWidth());
    // A short caption is laid out whole, and so is one whose first strong
    // character (which sets the whole line's direction) reads right to left.
    if (caption.size() * average <= enough || caption.isRightToLeft())
        return caption;
    constexpr qsizetype context = 4;
    // A first guess from the average width: with enough at 130 and an average of 6 it is 21 + 16 =
    // 37 characters.
    const qsizetype guess = qsizetype(enough / average) + 4 * context;
    // First without what another font draws, then with it, longer each time.
    const qsizetype plain = std::min(firstFromAnotherFont(caption), 2 * guess);
    qsizetype length = guess;
    // A plain start no longer than the context would have nothing left to cut. If the whole
    // caption is plain, the loop below does the work.
    if (plain > context && plain < caption.size()) {
        const QString start = caption.left(plain);
        if (!allLeftToRight(start))
            return caption;
        if (const auto end = boundaryPast(start, font, enough, context))
            return caption.left(*end);
        // The plain part was too narrow, so the next try must reach past it, or it would only
        // measure the same text again.
        length = std::max(length, plain + 2 * context);
    }
    // Doubling keeps the tries few: 37, 74, 148 and so on. Once the length covers the caption, the
    // whole of it is returned.
    for (; length < caption.size(); length *= 2) {
        const QString start = caption.left(length);
        if (!allLeftToRight(start))
            return caption;
        if (const auto end = boundaryPast(start, font, enough, context))
            return caption.left(*end);
    }
    return caption;
}

QVariantList CalendarState::pageDays(int page, int) const {
    QVariantList days;
    const QDate first = firstDayOf(page);
    for (int i = 0; i < dayCountOf(); ++i) {
        const QDate day = first.addDays(i);
        // The key is a Julian day number, the form in which dayInfo() takes the day back.
        days.append(QVariantMap{{QStringLiteral("key"), int(day.toJulianDay())},
                                {QStringLiteral("inMonth"), inPageMonth(page, day)}});
    }
    return days;
}

QCoro::Task<> CalendarState::refreshTask() {
    // Kept as a local in the coroutine, so nothing after this line reads a member of the calendar,
    // which may be gone before the sync ends.
    QPointer<AppState> state = _state;
    if (!state)
        co_return;
    co_await state->repoProvider()->syncAll();
}

QCoro::QmlTask CalendarState::refresh() {
    // The calendar comes in as a parameter and not as a capture: parameters are copied into the
    // coroutine's frame, while captures would die with the lambda when refresh() returns.
    auto run = [](QPointer<CalendarState> self) -> QCoro::Task<QVariant> {
        if (self)
            co_await self->refreshTask();
        co_return QVariant();
    };
    QPointer<CalendarState> self = this;
    return run(self);
}
