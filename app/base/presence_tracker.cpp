#include "base/presence_tracker.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>

PresenceTracker::PresenceTracker(PresenceDeps deps, QObject *parent) : QObject(parent), _deps(std::move(deps)) {
    _lastInput = _now();
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &PresenceTracker::setApplicationState);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    _timer.setInterval(heartbeatPeriodMs);
    connect(&_timer, &QTimer::timeout, this, &PresenceTracker::tick);
    _timer.start();
}

PresenceTracker::~PresenceTracker() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void PresenceTracker::firstFrame() { _beat(); }

void PresenceTracker::tick() { _beat(); }

void PresenceTracker::setApplicationState(Qt::ApplicationState state) {
    // Another application in front (inactive) counts as background too.
    const bool foreground = state == Qt::ApplicationActive;
    if (foreground == _foreground)
        return;
    _foreground = foreground;
    if (foreground) {
        _lastInput = _now();
        if (_deps.syncAll)
            _deps.syncAll();
    }
    _beat(true);
}

bool PresenceTracker::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        _touch();
        break;
    case QEvent::MouseMove:
        // A move with a button held is a drag, which does not count.
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton)
            _touch();
        break;
    default:
        break;
    }
    // Input goes on to its receiver untouched.
    return QObject::eventFilter(watched, event);
}

void PresenceTracker::_touch() {
    const Instant now = _now();
    const std::int64_t gap = now.micros() - _lastInput.micros();
    _lastInput = now;
    // Tell the server at once that the user is back.
    if (gap > idleAfterMicros)
        _beat();
}

QString PresenceTracker::_currentState() const {
    if (!_foreground)
        return QStringLiteral("background");
    return _now().micros() - _lastInput.micros() <= idleAfterMicros ? QStringLiteral("active") : QStringLiteral("idle");
}

void PresenceTracker::_beat(bool force) {
    if (!_deps.isSignedIn || !_deps.isSignedIn())
        return;
    const QString state = _currentState();
    // In the background one accepted "background" is enough.
    if (!force && !_foreground && _lastSent == QStringLiteral("background"))
        return;
    _send(state);
}

QCoro::Task<> PresenceTracker::_send(QString state) {
    QPointer<PresenceTracker> self(this);
    // The function lives in this frame, so a tracker gone meanwhile does not
    // take the running request's function with it.
    const auto post = _deps.post;
    json body = json::object();
    body["state"] = state.toStdString();
    try {
        co_await post(heartbeatPath, std::move(body));
    } catch (...) {
        // A lost heartbeat is not worth a message; the next beat sends the
        // current state again.
        co_return;
    }
    if (self)
        _lastSent = state;
}

Instant PresenceTracker::_now() const { return _deps.now ? _deps.now() : Instant::now(); }
