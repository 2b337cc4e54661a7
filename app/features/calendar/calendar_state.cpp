#include "features/calendar/calendar_state.h"

#include "base/format.h"
#include "state/list_models.h"
#include "state/providers.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <optional>

namespace {

const QLocale &english() {
    static const QLocale locale(QLocale::English);
    return locale;
}

int floorDiv(qint64 a, int b) { return int(a / b - ((a % b != 0) && ((a < 0) != (b < 0)))); }

// The day's reference time: when it is (or was) due, else when it went out,
// else when it was made.
Instant referenceTime(const Post &post) { return post.scheduledAt.value_or(post.publishedAt.value_or(post.createdAt)); }

Instant sortTime(const Post &post) { return post.scheduledAt.value_or(post.createdAt); }

QVariant colorValue(const std::optional<QColor> &color) { return color ? QVariant(*color) : QVariant(); }

// The zone's dates of times between two instants, read off the midnights
// between them: one zone conversion a day rather than one a time. A day
// that is not 24 hours long (a clock change) converts its times one by one,
// so a midnight that repeats is read as the zone reads it.
class DayFinder {
public:
    static constexpr int maxDays = 400;

    DayFinder(Instant earliest, Instant latest, const QString &zone) : _zone(zone) {
        const QDate first = format::inZone(earliest, zone).date();
        const QDate last = format::inZone(latest, zone).date();
        if (first.daysTo(last) > maxDays)
            return;
        for (QDate day = first; day <= last.addDays(1); day = day.addDays(1))
            _midnights.append({format::fromZone(zone, day.year(), day.month(), day.day(), 0, 0), day});
    }

    QDate dateOf(Instant at) const {
        const auto next = std::upper_bound(_midnights.begin(), _midnights.end(), at,
                                           [](Instant t, const Midnight &m) { return t < m.at; });
        if (next == _midnights.begin() || next == _midnights.end() ||
            std::prev(next)->at.plusSeconds(86400) != next->at)
            return format::inZone(at, _zone).date();
        return std::prev(next)->day;
    }

private:
    struct Midnight {
        Instant at;
        QDate day;
    };
    QString _zone;
    QList<Midnight> _midnights;
};

}  // namespace

CalendarState::CalendarState(QObject *parent) : CalendarState(AppState::instance(), parent) {}

CalendarState::CalendarState(AppState *state, QObject *parent) : QObject(parent), _dayPosts(new PostListModel(this)) {
    _today = _todayInZone();
    _selected = _today;
    _nowTick.setInterval(nowTickMs);
    connect(&_nowTick, &QTimer::timeout, this, [this] {
        const int before = _nowIndex;
        _updateNowIndex();
        if (_nowIndex != before)
            emit dayChanged();
    });
    _nowTick.start();
    setAppState(state);
}

CalendarState::~CalendarState() = default;

RecordListModel *CalendarState::dayPostsModel() const { return _dayPosts; }

void CalendarState::setAppState(AppState *state) {
    if (state == _state && (state == nullptr || _clients))
        return;
    if (_state)
        disconnect(_state, nullptr, this, nullptr);
    for (const auto &link : _postsLinks)
        disconnect(link);
    _postsLinks.clear();
    if (_clients)
        disconnect(_clients, nullptr, this, nullptr);
    _posts = nullptr;
    _clients = nullptr;
    _state = state;
    if (_state)
        _wire();
    emit appStateChanged();
}

void CalendarState::_wire() {
    SelectedClientNotifier *selection = _state->selectedClientIdProvider();
    connect(selection, &SelectedClientNotifier::changed, this, &CalendarState::_followSelection);
    connect(_state->selectedClientProvider(), &RecordEntry::valueChanged, this, &CalendarState::_followSelection);

    _clients = _state->clientsProvider();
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
    const QString zone = id && client && client->id == *id ? client->timezone : QString();
    const bool clientChanged = id != _clientId;
    const bool zoneMoved = zone != _zone;
    if (!clientChanged && !zoneMoved && _posts)
        return;
    _clientId = id;
    _zone = zone;
    // Today is the zone's date: in another zone it may be tomorrow or
    // yesterday already. A selection of today stays on today.
    const QDate today = _todayInZone();
    if (today != _today) {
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
        // Another client's posts must not linger while the new window loads.
        _byDay.clear();
        _window.clear();
        _windowPrints.clear();
        _rebuildDay();
        ++_revision;
        emit revisionChanged();
    }
    emit zoneChanged();
    emit dayChanged();
    _requery();
    _rebuild();
}

void CalendarState::setPage(int page) {
    if (page == _page)
        return;
    _page = page;
    emit pageChanged();
    emit periodChanged();
    _requery();
}

void CalendarState::select(QDate day) {
    if (!day.isValid() || day == _selected)
        return;
    _selected = day;
    emit selectedChanged();
    _rebuildDay();
}

int CalendarState::setMode(const QString &mode) {
    setMode(mode == QLatin1String("week") ? Mode::week : Mode::month);
    return _page;
}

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
    if (modeChanged)
        emit this->modeChanged();
    if (pageChanged)
        emit this->pageChanged();
    emit periodChanged();
    _requery();
}

QDate CalendarState::_todayInZone() const { return format::inZone(Instant::now(), _zone).date(); }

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
    if (todayMoved || selectionMoved)
        emit selectedChanged();
    if (pageMoved)
        emit pageChanged();
    // Every page counts from today's month or week.
    if (todayMoved || pageMoved)
        emit periodChanged();
    _requery();
    _rebuildDay();
}

QDate CalendarState::mondayOf(QDate day) { return day.addDays(1 - day.dayOfWeek()); }

QDate CalendarState::gridStart(QDate month) { return mondayOf(QDate(month.year(), month.month(), 1)); }

QDate CalendarState::monthFor(int page) const {
    return QDate(_today.year(), _today.month(), 1).addMonths(page - homePage);
}

QDate CalendarState::weekStartFor(int page) const { return mondayOf(_today).addDays(qint64(page - homePage) * 7); }

Instant CalendarState::_startOfDay(QDate day, const QString &zone) const {
    return format::fromZone(zone, day.year(), day.month(), day.day(), 0, 0);
}

PostQuery CalendarState::query() const {
    PostQuery q;
    q.clientId = _clientId;
    q.limit = queryLimit;
    if (_mode == Mode::month) {
        const QDate month = monthFor(_page);
        const QDate before = month.addMonths(-1);
        const QDate after = month.addMonths(1);
        Instant from = _startOfDay(QDate(before.year(), before.month(), 20), QString());
        Instant to = _startOfDay(QDate(after.year(), after.month(), 14), QString());
        // The grid can reach past the 14th (a February that starts on a
        // Monday ends its six weeks on 14 March), and its days are placed in
        // the zone: the window covers all 42 of them there.
        const QDate first = gridStart(month);
        from = std::min(from, _startOfDay(first, _zone));
        to = std::max(to, _startOfDay(first.addDays(42), _zone));
        q.from = from;
        q.to = to;
    } else {
        const QDate monday = weekStartFor(_page);
        q.from = _startOfDay(monday.addDays(-7), QString());
        q.to = _startOfDay(monday.addDays(14), QString());
    }
    return q;
}

void CalendarState::_requery() {
    if (!_state)
        return;
    PostListModel *model = _state->postsProvider(query());
    if (model == _posts)
        return;
    for (const auto &link : _postsLinks)
        disconnect(link);
    _postsLinks.clear();
    _posts = model;
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        _postsLinks.append(connect(model, signal, this, &CalendarState::_scheduleRebuild));
    _postsLinks.append(connect(model, &QAbstractItemModel::rowsMoved, this, &CalendarState::_scheduleRebuild));
    _postsLinks.append(connect(model, &QAbstractItemModel::dataChanged, this, &CalendarState::_scheduleRebuild));
    _postsLinks.append(connect(model, &RecordListModel::stateChanged, this, &CalendarState::_scheduleRebuild));
    // A window seen before is current already; a new one keeps the days shown
    // until its first result arrives.
    if (model->current())
        _rebuild();
}

void CalendarState::_scheduleRebuild() {
    // One list change arrives as several row signals.
    if (_rebuildPosted)
        return;
    _rebuildPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _rebuildPosted = false;
            _rebuild();
        },
        Qt::QueuedConnection);
}

void CalendarState::_rebuild() {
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
    if (_posts && _posts->current()) {
        const QList<Post> &posts = *_posts->current();
        auto placed = [](const Post &post) { return post.status != QLatin1String("draft") || post.scheduledAt; };
        std::optional<Instant> earliest, latest;
        for (const Post &post : posts) {
            if (!placed(post))
                continue;
            const Instant at = referenceTime(post);
            earliest = earliest ? std::min(*earliest, at) : at;
            latest = latest ? std::max(*latest, at) : at;
        }
        QHash<QDate, QList<qsizetype>> byDay;
        if (earliest) {
            const DayFinder days(*earliest, *latest, _zone);
            for (qsizetype i = 0; i < posts.size(); ++i)
                if (placed(posts[i]))
                    byDay[days.dateOf(referenceTime(posts[i]))].append(i);
        }
        const QList<RecordListModel::Row> &rows = _posts->rows();
        QList<QByteArray> prints;
        prints.reserve(posts.size());
        for (qsizetype i = 0; i < posts.size(); ++i)
            prints.append(i < rows.size() && rows[i].id == posts[i].id ? rows[i].fingerprint : QByteArray());
        _window = posts;
        _windowPrints = std::move(prints);
        _byDay = std::move(byDay);
    }
    ++_revision;
    emit revisionChanged();
    _rebuildDay();
}

QList<Post> CalendarState::postsOn(QDate day) const {
    QList<Post> posts;
    const auto found = _byDay.constFind(day);
    if (found == _byDay.constEnd())
        return posts;
    posts.reserve(found->size());
    for (const qsizetype i : *found)
        posts.append(_window[i]);
    return posts;
}

void CalendarState::_rebuildDay() {
    QList<qsizetype> places = _byDay.value(_selected);
    std::stable_sort(places.begin(), places.end(),
                     [this](qsizetype a, qsizetype b) { return sortTime(_window[a]) < sortTime(_window[b]); });
    QList<QByteArray> prints;
    prints.reserve(places.size());
    bool known = true;
    for (const qsizetype i : places) {
        prints.append(_windowPrints.value(i));
        known = known && !prints.last().isEmpty();
    }
    // A new window (a page turned) mostly holds the same posts for the day:
    // rows of the same stored text are not made again.
    if (!_dayShown || !known || prints != _dayPrints || places.size() != _dayList.size()) {
        QList<Post> list;
        list.reserve(places.size());
        for (const qsizetype i : places)
            list.append(_window[i]);
        _dayList = list;
        _dayPrints = known ? std::move(prints) : QList<QByteArray>();
        _dayShown = true;
        _dayPosts->setItems(std::move(list));
    }
    _updateNowIndex();
    emit dayChanged();
}

void CalendarState::_updateNowIndex() {
    const Instant now = Instant::now();
    _nowIndex =
        int(std::count_if(_dayList.begin(), _dayList.end(), [&](const Post &post) { return sortTime(post) < now; }));
}

QColor CalendarState::_colorOf(const QString &clientId) const { return _colors.value(clientId); }

QString CalendarState::periodTitle() const {
    if (_mode == Mode::month)
        return english().toString(monthFor(_page), QStringLiteral("MMMM yyyy"));
    const QDate monday = weekStartFor(_page);
    const QString pattern = QStringLiteral("MMM d");
    return english().toString(monday, pattern) + QStringLiteral(" – ") + english().toString(monday.addDays(6), pattern);
}

QString CalendarState::dayHeader() const {
    QString text =
        selectedIsToday() ? QStringLiteral("Today") : english().toString(_selected, QStringLiteral("dddd, MMMM d"));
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

QString CalendarState::dayLabel(QDate day) const {
    QString label = english().toString(day, QStringLiteral("dddd, MMMM d"));
    const QList<qsizetype> places = _byDay.value(day);
    if (places.isEmpty())
        return label;
    label += QStringLiteral(", ") + QString::number(places.size()) + QStringLiteral(" post");
    if (places.size() != 1)
        label += QLatin1Char('s');
    const bool failed = std::any_of(places.begin(), places.end(),
                                    [this](qsizetype i) { return _window[i].status == QLatin1String("failed"); });
    if (failed)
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
    if (!(at > Instant::now()))
        return std::nullopt;
    return at;
}

QVariantMap CalendarState::newPostOptions() const {
    QVariantMap options;
    if (const auto at = newPostInstant())
        options.insert(QStringLiteral("at"), at->toDateTime());
    return options;
}

QVariantMap CalendarState::dayInfo(int dayKey, int maxChips, int) const {
    const QDate day = QDate::fromJulianDay(dayKey);
    const auto found = _byDay.constFind(day);
    QVariantMap info;
    info.insert(QStringLiteral("day"), day.day());
    info.insert(QStringLiteral("label"), dayLabel(day));
    if (found == _byDay.constEnd()) {
        info.insert(QStringLiteral("count"), 0);
        info.insert(QStringLiteral("chips"), QVariantList());
        info.insert(QStringLiteral("dots"), QVariantList());
        info.insert(QStringLiteral("more"), 0);
        info.insert(QStringLiteral("failed"), false);
        return info;
    }
    const QList<qsizetype> &places = *found;
    QVariantList chips;
    QVariantList dots;
    QList<QRgb> seen;
    bool failed = false;
    for (int i = 0; i < places.size(); ++i) {
        const Post &post = _window[places[i]];
        const bool postFailed = post.status == QLatin1String("failed");
        failed = failed || postFailed;
        const auto color = _colors.constFind(post.clientId);
        const std::optional<QColor> clientColor =
            color == _colors.constEnd() ? std::nullopt : std::optional<QColor>(*color);
        if (clientColor && !seen.contains(clientColor->rgba())) {
            seen.append(clientColor->rgba());
            if (dots.size() < 3)
                dots.append(*clientColor);
        }
        if (i >= maxChips)
            continue;
        const std::optional<Instant> when = post.scheduledAt ? post.scheduledAt : post.publishedAt;
        QString caption = post.caption;
        caption.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        caption.replace(QLatin1Char('\n'), QLatin1Char(' '));
        caption.replace(QLatin1Char('\r'), QLatin1Char(' '));
        QVariantMap chip;
        chip.insert(QStringLiteral("id"), post.id);
        chip.insert(QStringLiteral("color"), colorValue(clientColor));
        chip.insert(QStringLiteral("time"), when ? format::formatTime(*when, _zone) : QString());
        chip.insert(QStringLiteral("caption"), caption);
        chip.insert(QStringLiteral("failed"), postFailed);
        chips.append(chip);
    }
    info.insert(QStringLiteral("count"), int(places.size()));
    info.insert(QStringLiteral("chips"), chips);
    info.insert(QStringLiteral("dots"), dots);
    info.insert(QStringLiteral("more"), std::max(0, int(places.size()) - maxChips));
    info.insert(QStringLiteral("failed"), failed);
    return info;
}

namespace {

// Whether a text is laid out left to right throughout, so a place in it is
// as far from the line's start as the glyphs before it are wide.
bool allLeftToRight(QStringView text) {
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
    QTextLayout layout(start, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid())
        return std::nullopt;
    line.setLineWidth(1e6);
    layout.endLayout();
    if (line.naturalTextWidth() < enough)
        return std::nullopt;
    QList<qsizetype> ends;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, start);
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

QString CalendarState::chipCaption(const QString &caption, const QFont &font, qreal width) const {
    // No width yet: nothing shows, and nothing is laid out.
    if (!(width > 0))
        return QString();
    const QFontMetricsF metrics(font);
    // Past the width by more than shaping at the cut can move the glyphs
    // before it, so the elision falls where it falls in the whole caption.
    const qreal enough = width + 2 * metrics.height();
    const qreal average = std::max<qreal>(1, metrics.averageCharWidth());
    // A short caption is laid out whole, and so is one whose first strong
    // character (which sets the whole line's direction) reads right to left.
    if (caption.size() * average <= enough || caption.isRightToLeft())
        return caption;
    constexpr qsizetype context = 4;
    const qsizetype guess = qsizetype(enough / average) + 4 * context;
    // First without what another font draws, then with it, longer each time.
    const qsizetype plain = std::min(firstFromAnotherFont(caption), 2 * guess);
    qsizetype length = guess;
    if (plain > context && plain < caption.size()) {
        const QString start = caption.left(plain);
        if (!allLeftToRight(start))
            return caption;
        if (const auto end = boundaryPast(start, font, enough, context))
            return caption.left(*end);
        length = std::max(length, plain + 2 * context);
    }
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
    if (_mode == Mode::month) {
        const QDate month = monthFor(page);
        const QDate first = gridStart(month);
        for (int i = 0; i < 42; ++i) {
            const QDate day = first.addDays(i);
            days.append(QVariantMap{{QStringLiteral("key"), int(day.toJulianDay())},
                                    {QStringLiteral("inMonth"), day.month() == month.month()}});
        }
    } else {
        const QDate monday = weekStartFor(page);
        for (int i = 0; i < 7; ++i)
            days.append(QVariantMap{{QStringLiteral("key"), int(monday.addDays(i).toJulianDay())},
                                    {QStringLiteral("inMonth"), true}});
    }
    return days;
}

QCoro::Task<> CalendarState::refreshTask() {
    QPointer<AppState> state = _state;
    if (!state)
        co_return;
    co_await state->repoProvider()->syncAll();
}

QCoro::QmlTask CalendarState::refresh() {
    auto run = [](QPointer<CalendarState> self) -> QCoro::Task<QVariant> {
        if (self)
            co_await self->refreshTask();
        co_return QVariant();
    };
    QPointer<CalendarState> self = this;
    return run(self);
}
