#pragma once

// The signed-in person's presence as the server records it: the "now"
// object, the day lists, their application-state entries, the timeline's
// geometry and the views' state objects (the strip and the presence page).

#include "base/instant.h"
#include "base/json.h"
#include "state/async_value.h"
#include "state/started_by_qml.h"

#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <memory>
#include <optional>

class AppState;
class QJSEngine;
class QQmlEngine;

struct PresenceSession {
    QString device;
    QString platform;
    Instant start{};
    std::optional<Instant> end;  // none while the session is open
    qint64 activeSeconds = 0;

    static PresenceSession fromJson(const json &j);
    // {device, platform, start, end (ms since the epoch; -1 while open), activeSeconds}
    QVariantMap toVariant() const;
    static PresenceSession fromVariant(const QVariantMap &map);
};

struct PresenceDay {
    QDate date;  // a local date
    qint64 activeSeconds = 0;
    QList<PresenceSession> sessions;

    static PresenceDay fromJson(const json &j);
    // The local midnight that starts the day.
    Instant midnight() const;
};

using PresenceDays = QList<PresenceDay>;

namespace presence {

QString ymd(const QDate &date);
// "from" and "to" of the last n local dates, ending today.
json daysQuery(int days, Instant now);

// One session's bar on a day's track of the given width.
struct Segment {
    double x;
    double width;
};
inline constexpr double minimumSegmentWidth = 3;
QList<Segment> timeline(Instant day, const QList<PresenceSession> &sessions, double width, Instant now);

// The strip's status line; none: no "now" object yet.
QString statusText(const std::optional<json> &nowObject, Instant now);
bool isOnline(const std::optional<json> &nowObject);
QString duration(qint64 seconds);
// "09:05 – 10:40", an open session ending "now".
QString sessionSpan(const PresenceSession &session);

}  // namespace presence

// A tick every `intervalMs`, the first one an interval after it starts;
// shared by whatever watches it and stopped with the last of them.
class LiveTick : public QObject {
    Q_OBJECT
public:
    static inline int intervalMs = 60000;
    LiveTick();
signals:
    void ticked();

private:
    QTimer _timer;
};

// The "now" object, fetched when first watched and again at every tick.
class PresenceNowEntry : public AsyncOf<json> {
public:
    PresenceNowEntry(TypedLoader loader, std::shared_ptr<LiveTick> tick);

private:
    std::shared_ptr<LiveTick> _tick;
};

// The presence entries of one application state (kept as its child).
class PresenceEntries : public QObject {
public:
    static PresenceEntries *of(AppState *state);

    std::shared_ptr<LiveTick> liveTick();
    // Released when its last holder lets go.
    std::shared_ptr<PresenceNowEntry> presenceNow();
    // The last n local dates, up to today. One entry per count and date, kept
    // for the process: the day after midnight is a new entry, and asking
    // again for an entry whose only load failed loads it again.
    std::shared_ptr<AsyncOf<PresenceDays>> presenceDays(int days);

private:
    struct DaysKey {
        int days;
        QDate today;
        bool operator==(const DaysKey &) const = default;
    };
    explicit PresenceEntries(AppState *state);

    QPointer<AppState> _state;
    std::weak_ptr<LiveTick> _tick;
    std::weak_ptr<PresenceNowEntry> _now;
    AsyncFamily<DaysKey, PresenceDays> _days;
};

// The strip at the top of the activity log.
class PresenceStripState : public QObject, public StartedByQml {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString todayText READ todayText NOTIFY changed)
    Q_PROPERTY(QVariantList sessions READ sessions NOTIFY changed)
    Q_PROPERTY(QDateTime now READ now NOTIFY changed)
    Q_PROPERTY(QString accessibleLabel READ accessibleLabel NOTIFY changed)
    // Whether the strip is in view. Out of view it tells no change (the
    // minute's tick would make the window draw though nothing shown changed)
    // and catches up once shown.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
public:
    explicit PresenceStripState(QObject *parent = nullptr);
    void start(AppState *state) override;

    bool online() const;
    QString statusText() const;
    // "Today 1 h 20 min".
    QString todayText() const;
    QVariantList sessions() const;
    QDateTime now() const { return _nowTime; }
    QString accessibleLabel() const;
    bool shown() const { return _shown; }
    void setShown(bool shown);

signals:
    void changed();
    void shownChanged();

private:
    void _watchToday();
    void _tick();
    void _tell();
    std::optional<json> _nowObject() const;
    const PresenceDay *_today() const;

    QPointer<AppState> _state;
    std::shared_ptr<PresenceNowEntry> _now;
    std::shared_ptr<LiveTick> _ticker;
    std::shared_ptr<AsyncOf<PresenceDays>> _days;
    QMetaObject::Connection _daysConnection;
    QDateTime _nowTime;
    bool _shown = true;
    bool _behind = false;  // a change came while out of view
};

// The presence page: the fourteen days.
class PresenceScreenState : public QObject, public StartedByQml {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString weekTotal READ weekTotal NOTIFY changed)
    // Newest day first: [{heading, footer, day (QDateTime), offline, now (where
    // open sessions end),
    // sessions [session maps], rows [{title, subtitle, duration}]}]
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
public:
    static constexpr int dayCount = 14;

    explicit PresenceScreenState(QObject *parent = nullptr);
    void start(AppState *state) override;

    bool loading() const;
    bool failed() const;
    QString weekTotal() const;
    QVariantList sections() const;

signals:
    void changed();

private:
    QPointer<AppState> _state;
    std::shared_ptr<AsyncOf<PresenceDays>> _days;
};

// The timeline bar's geometry for QML.
class PresenceTimeline : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static PresenceTimeline *create(QQmlEngine *, QJSEngine *);
    // [{x, width}] of the sessions (session maps) on the day's track.
    Q_INVOKABLE QVariantList segments(const QDateTime &day, const QVariantList &sessions, double width,
                                      const QDateTime &now) const;

private:
    PresenceTimeline() = default;
};
