#pragma once

#include "base/instant.h"
#include "base/json.h"

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

// What the tracker needs from the rest of the application, given by the
// application state (and by tests).
struct PresenceDeps {
    // POST a JSON body to a server path; throws when the server did not accept it.
    std::function<QCoro::Task<void>(QString path, json body)> post;
    // Whether the device is signed in, asked at every beat.
    std::function<bool()> isSignedIn;
    // Starts a full sync without waiting for it.
    std::function<void()> syncAll;
    // The device clock; Instant::now() when not given.
    std::function<Instant()> now;
};

// Tells the server whether the user is "active", "idle" or in the
// "background": every heartbeatPeriodMs, after the first frame, at the first
// input after a long pause and at every change to or from the foreground.
// One per application; it watches all input through an application-wide
// event filter that never consumes an event, and sends nothing while signed
// out.
class PresenceTracker : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    // Tests may shorten the period before making a tracker.
    static inline int heartbeatPeriodMs = 45 * 1000;
    // A gap of at most this much since the last input still counts as active.
    static constexpr std::int64_t idleAfterMicros = 300'000'000;
    static inline const QString heartbeatPath = QStringLiteral("/api/presence/heartbeat");

    explicit PresenceTracker(PresenceDeps deps, QObject *parent = nullptr);
    ~PresenceTracker() override;

    bool isForeground() const { return _foreground; }
    // The last state the server accepted, none before the first.
    std::optional<QString> lastSent() const { return _lastSent; }
    const QTimer &heartbeatTimer() const { return _timer; }

public slots:
    // The root view calls this once the first frame is on screen.
    void firstFrame();
    // An application-lifecycle change; Qt::ApplicationActive is the foreground.
    void setApplicationState(Qt::ApplicationState state);
    // One periodic beat, as the timer runs it.
    void tick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _touch();
    void _beat(bool force = false);
    QCoro::Task<> _send(QString state);
    QString _currentState() const;
    Instant _now() const;

    PresenceDeps _deps;
    bool _foreground = true;
    Instant _lastInput;
    std::optional<QString> _lastSent;
    QTimer _timer;
};
