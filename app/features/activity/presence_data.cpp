/*
 * Loads the presence answers from the server and shapes them for a status strip, a page of days
 * and a timeline. PresenceEntries, one per application state, hands out shared async entries whose
 * loaders call loadNow and loadDays; the latter turns JSON into PresenceDay records. The strip and
 * the page take those entries in start, which has to run before they have data and does its work
 * once, and they emit changed when an entry settles. A shared LiveTick reloads the current status
 * and moves the strip's clock. Sessions leave as variant maps, and PresenceTimeline reads such
 * maps back to compute segments.
 */
#include "features/activity/presence_data.h"

#include "base/format.h"
#include "data/api/api_client.h"
#include "data/models.h"
#include "state/providers.h"

#include <QJSEngine>
#include <QLocale>
#include <QQmlEngine>

#include <algorithm>
#include <chrono>

namespace {

// Folds three cases into null: j is not an object, the key is missing, or its value is null. The
// pointer leads into j, so j has to outlive it.
const json *member(const json &j, const char *key) {
    if (!j.is_object() || !j.contains(key) || j[key].is_null())
        return nullptr;
    return &j[key];
}

// A value of another type counts as missing and gives an empty string, unlike wholeSeconds, which
// throws.
QString textOr(const json &j, const char *key) {
    const json *v = member(j, key);
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
}

qint64 wholeSeconds(const json &j, const char *key) {
    const json *v = member(j, key);
    if (!v)
        return 0;
    if (!v->is_number())
        throw models::ModelError(models::ModelError::Kind::Type, std::string(key) + " must be a number");
    return v->is_number_float() ? qint64(v->get<double>()) : v->get<qint64>();
}

Instant localMidnight(const QDate &date) {
    return format::fromZone(QString(), date.year(), date.month(), date.day(), 0, 0);
}

QDate localDate(Instant at) { return format::inZone(at, QString()).date(); }

// The guarded pointer is taken by value, so the coroutine has its own copy and a state that is
// already gone reads as null. The null answer then shows as "Checking…" in the strip.
QCoro::Task<json> loadNow(QPointer<AppState> state) {
    if (!state)
        co_return json(nullptr);
    const QString path = QString::fromLatin1("/api/presence/now");
    json answer = co_await state->apiProvider()->get(path);
    co_return answer;
}

// An answer that is not a list gives no days, but one malformed day throws out of fromJson and
// fails the whole load.
QCoro::Task<PresenceDays> loadDays(QPointer<AppState> state, int days) {
    PresenceDays list;
    if (!state)
        co_return list;
    const QString path = QString::fromLatin1("/api/presence/days");
    const json query = presence::daysQuery(days, Instant::now());
    const json answer = co_await state->apiProvider()->get(path, query);
    if (answer.is_array())
        for (const json &day : answer)
            list.append(PresenceDay::fromJson(day));
    co_return list;
}

}  // namespace

// ---- Records ----

PresenceSession PresenceSession::fromJson(const json &j) {
    if (!j.is_object())
        throw models::ModelError(models::ModelError::Kind::Type, "a presence session must be an object");
    PresenceSession s;
    s.device = textOr(j, "device");
    s.platform = textOr(j, "platform");
    const json *start = member(j, "start");
    if (!start || !start->is_string())
        throw models::ModelError(models::ModelError::Kind::Type, "start must be a time");
    s.start = models::parseInstant(QString::fromStdString(start->get<std::string>()));
    // No end means the session is still running: timeline draws it up to now and sessionSpan
    // prints "now".
    if (const json *end = member(j, "end"))
        s.end = models::parseInstant(QString::fromStdString(end->get<std::string>()));
    s.activeSeconds = wholeSeconds(j, "active_seconds");
    return s;
}

// Times travel as milliseconds in a double, the number type of JavaScript. An open session has -1
// as its end, which fromVariant turns back into no end.
QVariantMap PresenceSession::toVariant() const {
    QVariantMap map;
    map.insert(QStringLiteral("device"), device);
    map.insert(QStringLiteral("platform"), platform);
    map.insert(QStringLiteral("start"), double(start.millis()));
    map.insert(QStringLiteral("end"), end ? double(end->millis()) : -1.0);
    map.insert(QStringLiteral("activeSeconds"), activeSeconds);
    return map;
}

PresenceSession PresenceSession::fromVariant(const QVariantMap &map) {
    PresenceSession s;
    s.device = map.value(QStringLiteral("device")).toString();
    s.platform = map.value(QStringLiteral("platform")).toString();
    s.start = Instant::fromMillis(qint64(map.value(QStringLiteral("start")).toDouble()));
    // A map without "end" defaults to -1 and so reads as an open session; 0 is a real time.
    const double end = map.value(QStringLiteral("end"), -1.0).toDouble();
    if (end >= 0)
        s.end = Instant::fromMillis(qint64(end));
    s.activeSeconds = map.value(QStringLiteral("activeSeconds")).toLongLong();
    return s;
}

PresenceDay PresenceDay::fromJson(const json &j) {
    if (!j.is_object())
        throw models::ModelError(models::ModelError::Kind::Type, "a presence day must be an object");
    PresenceDay d;
    const json *date = member(j, "date");
    if (!date || !date->is_string())
        throw models::ModelError(models::ModelError::Kind::Type, "date must be a date");
    // fromString gives an invalid date for text that does not fit the pattern or names no real
    // day, such as "2026-02-30", hence the check that follows.
    d.date = QDate::fromString(QString::fromStdString(date->get<std::string>()), QStringLiteral("yyyy-MM-dd"));
    if (!d.date.isValid())
        throw models::ModelError(models::ModelError::Kind::Type, "date is not a date");
    d.activeSeconds = wholeSeconds(j, "active_seconds");
    // Missing sessions leave the day with an empty list; a value that is present but not a list is
    // an error.
    if (const json *sessions = member(j, "sessions")) {
        if (!sessions->is_array())
            throw models::ModelError(models::ModelError::Kind::Type, "sessions must be a list");
        for (const json &s : *sessions)
            d.sessions.append(PresenceSession::fromJson(s));
    }
    return d;
}

Instant PresenceDay::midnight() const { return localMidnight(date); }

// ---- Rules ----

namespace presence {

QString ymd(const QDate &date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// Both end dates belong to the span, hence days - 1: at noon on January 10, 7 days give January 4
// to January 10, and 1 day gives the same date twice.
json daysQuery(int days, Instant now) {
    json q = json::object();
    q["from"] = ymd(localDate(now.plusSeconds(-qint64(days - 1) * 24 * 3600))).toStdString();
    q["to"] = ymd(localDate(now)).toStdString();
    return q;
}

// Places each session on a track that stands for 1440 minutes. With a width of 720, a session from
// 06:00 to 09:00 has minutes 360 and 540, so x is 180 and the width is 90. day may be any instant
// of the day, as it is first moved back to local midnight.
QList<Segment> timeline(Instant day, const QList<PresenceSession> &sessions, double width, Instant now) {
    QList<Segment> out;
    const Instant d0 = localMidnight(localDate(day));
    auto minutes = [&](Instant at) {
        const std::int64_t m = (at.micros() - d0.micros()) / (60 * std::int64_t(1000000));
        // The clamp cuts a session that crosses midnight: one begun the evening before starts at
        // 0, one that runs on ends at 1440.
        return std::clamp<std::int64_t>(m, 0, 1440);
    };
    for (const PresenceSession &s : sessions) {
        const std::int64_t start = minutes(s.start);
        const std::int64_t end = minutes(s.end.value_or(now));
        // The minimum keeps a session of under a minute visible. The outer min then caps the
        // segment at the track, so width - w below cannot go negative.
        const double w = std::min(std::max(double(end - start) * width / 1440, minimumSegmentWidth), width);
        // A short session at the very end of the day stays on the track.
        const double x = std::max(0.0, std::min(double(start) * width / 1440, width - w));
        out.append(Segment{x, w});
    }
    return out;
}

// Only a JSON true counts; a missing member, null, 1 or "true" all read as offline.
bool isOnline(const std::optional<json> &nowObject) {
    if (!nowObject)
        return false;
    const json *online = member(*nowObject, "online");
    return online && online->is_boolean() && online->get<bool>();
}

// The order of the checks matters: last_seen_at is looked at only when the user is not online, and
// without an answer object the text stays at "Checking…".
QString statusText(const std::optional<json> &nowObject, Instant now) {
    if (!nowObject || !nowObject->is_object())
        return QStringLiteral("Checking…");
    if (isOnline(nowObject))
        return QStringLiteral("Online now · ") + textOr(*nowObject, "device");
    const json *seen = member(*nowObject, "last_seen_at");
    if (!seen || !seen->is_string())
        return QStringLiteral("Not seen yet");
    return QStringLiteral("Last seen ") +
           format::formatRelative(models::parseInstant(QString::fromStdString(seen->get<std::string>())), now);
}

QString duration(qint64 seconds) { return format::formatDuration(std::chrono::seconds(seconds)); }

QString sessionSpan(const PresenceSession &session) {
    const QString end = session.end ? format::formatTime(*session.end, QString()) : QStringLiteral("now");
    return format::formatTime(session.start, QString()) + QStringLiteral(" – ") + end;
}

}  // namespace presence

// ---- Entries ----

LiveTick::LiveTick() {
    _timer.setInterval(intervalMs);
    connect(&_timer, &QTimer::timeout, this, &LiveTick::ticked);
    _timer.start();
}

PresenceNowEntry::PresenceNowEntry(TypedLoader loader, std::shared_ptr<LiveTick> tick)
    : AsyncOf<json>(std::move(loader)), _tick(std::move(tick)) {
    // Connects through the member, since the tick parameter has been moved from by now. Each tick
    // asks the server for the current status again.
    QObject::connect(_tick.get(), &LiveTick::ticked, this, &AsyncValue::reload);
}

// Being a child of the state, the object goes when the state does. The loader uses only the day
// count of the key; the date is there to tell one day's entries from the next.
PresenceEntries::PresenceEntries(AppState *state)
    : QObject(state), _state(state),
      _days([this](DaysKey key) { return loadDays(_state, key.days); }, AsyncRetention::keepForProcess,
            [](const PresenceDays &) { return QVariant(); }) {
    setObjectName(QStringLiteral("presenceEntries"));
}

PresenceEntries *PresenceEntries::of(AppState *state) {
    if (!state)
        return nullptr;
    // The name has to match the one set in the constructor. Otherwise each call would make another
    // PresenceEntries, and strip and page would no longer share their loads.
    if (auto *found =
            state->findChild<PresenceEntries *>(QStringLiteral("presenceEntries"), Qt::FindDirectChildrenOnly))
        return found;
    return new PresenceEntries(state);
}

// Only a weak reference is kept, so the timer ends with its last holder and the next call starts a
// fresh one.
std::shared_ptr<LiveTick> PresenceEntries::liveTick() {
    if (auto tick = _tick.lock())
        return tick;
    auto tick = std::make_shared<LiveTick>();
    _tick = tick;
    return tick;
}

std::shared_ptr<PresenceNowEntry> PresenceEntries::presenceNow() {
    if (auto now = _now.lock())
        return now;
    QPointer<AppState> state = _state;
    // The loader captures the guarded state pointer instead of this, so an entry still held
    // elsewhere does not reach back into this object.
    auto now = std::make_shared<PresenceNowEntry>([state]() { return loadNow(state); }, liveTick());
    _now = now;
    return now;
}

std::shared_ptr<AsyncOf<PresenceDays>> PresenceEntries::presenceDays(int days) {
    // With today's date in the key, the same day count gives a new entry after midnight instead of
    // yesterday's list.
    auto entry = _days.get(DaysKey{days, localDate(Instant::now())});
    // A kept entry that failed and has nothing to show would hand its error to each later caller,
    // so it is asked again. One that is loading or has a value is left alone.
    if (!entry->loading() && !entry->hasValue() && !entry->error().isEmpty())
        entry->reload();
    return entry;
}

// ---- The strip ----

PresenceStripState::PresenceStripState(QObject *parent) : QObject(parent) {}

void PresenceStripState::start(AppState *state) {
    if (_state || !state)
        return;
    _state = state;
    PresenceEntries *entries = PresenceEntries::of(state);
    // Holding both pointers keeps the shared entry and its timer alive, as PresenceEntries has
    // only weak references to them.
    _now = entries->presenceNow();
    _ticker = entries->liveTick();
    _nowTime = QDateTime::currentDateTimeUtc();
    connect(_now.get(), &AsyncValue::loadSettled, this, &PresenceStripState::_tell);
    connect(_ticker.get(), &LiveTick::ticked, this, &PresenceStripState::_tick);
    _watchToday();
}

void PresenceStripState::_watchToday() {
    auto days = PresenceEntries::of(_state)->presenceDays(1);
    // On most ticks the entry is the same and only _tell runs. When the date has changed, the old
    // connection is dropped first so that the previous day's list no longer reports here.
    if (days != _days) {
        disconnect(_daysConnection);
        _days = days;
        _daysConnection = connect(_days.get(), &AsyncValue::loadSettled, this, &PresenceStripState::_tell);
    }
    // Tells even when nothing was loaded, because texts such as "Last seen" change as time passes.
    _tell();
}

// While the strip is hidden, any number of changes just sets _behind, and they are caught up by a
// single update once it is shown.
void PresenceStripState::_tell() {
    if (!_shown) {
        _behind = true;
        return;
    }
    emit changed();
}

void PresenceStripState::setShown(bool shown) {
    if (_shown == shown)
        return;
    _shown = shown;
    emit shownChanged();
    // Catches up through _tick, not by the signal alone, since the clock and even the date may
    // have moved on. _shown is already true here, so _tick does not set _behind again. The _state
    // check is needed because _watchToday uses the entries of that state.
    if (shown && _behind && _state) {
        _behind = false;
        _tick();
    }
}

void PresenceStripState::_tick() {
    if (!_shown) {
        _behind = true;
        return;
    }
    _nowTime = QDateTime::currentDateTimeUtc();
    // After midnight "today" is another date; a failed list is asked again.
    _watchToday();
}

std::optional<json> PresenceStripState::_nowObject() const {
    if (!_now)
        return std::nullopt;
    const json *value = _now->data();
    if (!value || !value->is_object())
        return std::nullopt;
    return *value;
}

// Takes the last element as today; the strip asks for one day only. The pointer leads into the
// entry's own list, so it is for use at once and not to be stored.
const PresenceDay *PresenceStripState::_today() const {
    if (!_days)
        return nullptr;
    const PresenceDays *list = _days->data();
    return list && !list->isEmpty() ? &list->last() : nullptr;
}

bool PresenceStripState::online() const { return presence::isOnline(_nowObject()); }

QString PresenceStripState::statusText() const { return presence::statusText(_nowObject(), Instant::now()); }

// Without a loaded day the active time counts as zero, so the text is there from the beginning.
QString PresenceStripState::todayText() const {
    const PresenceDay *today = _today();
    return QStringLiteral("Today ") + presence::duration(today ? today->activeSeconds : 0);
}

QVariantList PresenceStripState::sessions() const {
    QVariantList list;
    if (const PresenceDay *today = _today())
        for (const PresenceSession &s : today->sessions)
            list << s.toVariant();
    return list;
}

QString PresenceStripState::accessibleLabel() const {
    const PresenceDay *today = _today();
    return statusText() + QStringLiteral(". Active today ") + presence::duration(today ? today->activeSeconds : 0) +
           QStringLiteral(". Open presence");
}

// ---- The page ----

PresenceScreenState::PresenceScreenState(QObject *parent) : QObject(parent) {}

void PresenceScreenState::start(AppState *state) {
    if (_state || !state)
        return;
    _state = state;
    _days = PresenceEntries::of(state)->presenceDays(dayCount);
    // Both signals are needed: the data changes when a load settles, while a load that starts can
    // change loading and failed.
    connect(_days.get(), &AsyncValue::loadSettled, this, &PresenceScreenState::changed);
    connect(_days.get(), &AsyncValue::loadingChanged, this, &PresenceScreenState::changed);
    // The entry may be shared and already loaded, in which case no signal of its own would follow.
    emit changed();
}

// True only while there is neither a value nor an error, so a reload over a list that is already
// there does not bring the loading state back. It can never be true together with failed.
bool PresenceScreenState::loading() const { return _days && !_days->hasValue() && _days->error().isEmpty(); }

bool PresenceScreenState::failed() const { return _days && !_days->hasValue() && !_days->error().isEmpty(); }

QString PresenceScreenState::weekTotal() const {
    const PresenceDays *list = _days ? _days->data() : nullptr;
    qint64 total = 0;
    // Sums the last seven days of the list: with 14 days i runs from 7 to 13. A list of 3 would
    // start at -4, which max lifts to 0.
    if (list)
        for (qsizetype i = std::max<qsizetype>(0, list->size() - 7); i < list->size(); ++i)
            total += (*list)[i].activeSeconds;
    return presence::duration(total);
}

QVariantList PresenceScreenState::sections() const {
    QVariantList out;
    const PresenceDays *list = _days ? _days->data() : nullptr;
    if (!list)
        return out;
    // Walks the list backwards, so the last day comes out as the first section.
    for (qsizetype i = list->size() - 1; i >= 0; --i) {
        const PresenceDay &day = (*list)[i];
        QVariantList sessions;
        QVariantList rows;
        for (const PresenceSession &s : day.sessions) {
            // Each session goes out twice: as the raw map that PresenceTimeline::segments can
            // read, and as a row of finished texts.
            sessions << s.toVariant();
            QVariantMap row;
            row.insert(QStringLiteral("title"), s.device.isEmpty() ? s.platform : s.device);
            row.insert(QStringLiteral("subtitle"), presence::sessionSpan(s));
            row.insert(QStringLiteral("duration"), presence::duration(s.activeSeconds));
            rows << row;
        }
        QVariantMap section;
        section.insert(QStringLiteral("heading"),
                       QLocale(QLocale::English).toString(day.date, QStringLiteral("dddd, MMMM d")));
        section.insert(
            QStringLiteral("footer"),
            day.sessions.isEmpty() ? QString() : QStringLiteral("Active ") + presence::duration(day.activeSeconds));
        section.insert(QStringLiteral("day"), day.midnight().toDateTime());
        section.insert(QStringLiteral("offline"), day.sessions.isEmpty());
        section.insert(QStringLiteral("now"), QDateTime::currentDateTimeUtc());
        section.insert(QStringLiteral("sessions"), sessions);
        section.insert(QStringLiteral("rows"), rows);
        out << section;
    }
    return out;
}

// ---- Timeline ----

PresenceTimeline *PresenceTimeline::create(QQmlEngine *, QJSEngine *) {
    static auto *self = new PresenceTimeline();
    // The one object serves every engine, so ownership stays in C++. Otherwise an engine would
    // delete it on its way out and the static pointer would dangle.
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}

// Rebuilds the records from their maps and hands back plain x and width pairs; the placing itself
// is done by presence::timeline.
QVariantList PresenceTimeline::segments(const QDateTime &day, const QVariantList &sessions, double width,
                                        const QDateTime &now) const {
    QList<PresenceSession> list;
    for (const QVariant &s : sessions)
        list.append(PresenceSession::fromVariant(s.toMap()));
    QVariantList out;
    for (const presence::Segment &seg :
         presence::timeline(Instant::fromDateTime(day), list, width, Instant::fromDateTime(now)))
        out << QVariantMap{{QStringLiteral("x"), seg.x}, {QStringLiteral("width"), seg.width}};
    return out;
}
