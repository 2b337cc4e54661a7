#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

class ApiClient;
class QNetworkReply;

// One server event: its name and its JSON object ({} for the synthetic
// "resync" sent on every connect).
struct LiveEvent {
    QString name;
    json data = json::object();
};
Q_DECLARE_METATYPE(LiveEvent)

// Cuts a text event stream into events. Bytes arrive in arbitrary pieces: a
// line may be split anywhere, including between the "\r" and "\n" of one line
// break. Only a named event whose data is a JSON object comes out.
class EventStreamParser {
public:
    // The events completed by this piece, in stream order. Sets failed() on
    // malformed UTF-8; the events before the bad line are still returned and
    // every later piece is ignored.
    std::vector<LiveEvent> feed(QByteArrayView bytes);
    bool failed() const { return _failed; }

private:
    void _line(const QString &line, std::vector<LiveEvent> &out);

    QByteArray _partial;  // bytes of a line not yet ended
    bool _afterCr = false;  // the last piece ended in "\r": a leading "\n" belongs to it
    bool _failed = false;
    QString _name;
    QString _data;
};

// Keeps the server's event stream open while signed in, emits each event to
// every connected listener, and reconnects with growing delays.
class LiveEvents : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool connected READ isConnected NOTIFY connectedChanged)
public:
    // Runs `fire` once after `delay`; the returned function cancels it (and
    // does nothing once it has fired). Tests replace the default QTimer one.
    using Cancel = std::function<void()>;
    using Scheduler = std::function<Cancel(std::chrono::milliseconds delay, std::function<void()> fire)>;

    explicit LiveEvents(ApiClient *api, QObject *parent = nullptr);
    ~LiveEvents() override;

    void start();
    void stop();
    // stop, then no further events are ever emitted; listeners get `closed`.
    void dispose();

    bool isRunning() const;
    bool isConnected() const;

    void setScheduler(Scheduler scheduler);
    // The wait before reconnect number `attempt` (1, 2, ...): 2, 4, 8, 16,
    // then 30 seconds.
    static std::chrono::seconds reconnectDelay(int attempt);

signals:
    // Delivered synchronously, in stream order, to every listener.
    void event(const LiveEvent &event);
    void connectedChanged(bool connected);
    void closed();

private:
    void _connect();
    void _opened(QNetworkReply *reply);
    void _read();
    void _ended();
    void _dropConnection();
    void _scheduleReconnect();
    void _cancelReconnect();
    void _setConnected(bool connected);

    ApiClient *_api;
    Scheduler _scheduler;
    QPointer<QNetworkReply> _reply;  // the open connection
    EventStreamParser _parser;
    Cancel _reconnect;               // the pending reconnect, when one is
    int _attempts = 0;
    bool _running = false;
    bool _connected = false;
    bool _disposed = false;
    // Bumped by every connect and every stop, so that an open that completes
    // after a stop (or after a newer connect) is closed instead of kept.
    quint64 _generation = 0;
};
