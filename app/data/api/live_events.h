#pragma once

#include "base/json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

class ApiClient;
class QNetworkReply;
class QTimer;

// One server event: its name and its JSON object ({} for the synthetic
// "resync" sent on every connect).
struct LiveEvent {
    QString name;
    json data = json::object();
    // The "resync" this device makes on every connect, not one the server sent.
    bool synthetic = false;
};
Q_DECLARE_METATYPE(LiveEvent)

// Cuts a text event stream into events. Bytes arrive in arbitrary pieces: a
// line may be split anywhere, including between the "\r" and "\n" of one line
// break. Only a named event whose data is a JSON object comes out.
class EventStreamParser {
public:
    // A line longer than this, or the data lines of one event together, end
    // the stream as failed: no real event comes near it, and an endless line
    // would otherwise be held in memory for ever.
    static inline qsizetype maxEventBytes = 4 * 1024 * 1024;

    // The events completed by this piece, in stream order. Sets failed() on
    // malformed UTF-8; the events before the bad line are still returned and
    // every later piece is ignored.
    std::vector<LiveEvent> feed(QByteArrayView bytes);
    bool failed() const { return _failed; }
    // Why it failed: malformed UTF-8 or an event past the size limit.
    bool overflowed() const { return _overflowed; }

private:
    void _line(const QString &line, std::vector<LiveEvent> &out);

    QByteArray _partial;    // bytes of a line not yet ended
    bool _afterCr = false;  // the last piece ended in "\r": a leading "\n" belongs to it
    bool _failed = false;
    bool _overflowed = false;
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
    // A connection that ends before it has been open this long, without
    // delivering an event, backs off like a failed connect. Tests shorten it.
    static inline std::chrono::milliseconds stableAfter{30000};
    // A stream with no bytes (not even a keep-alive comment) for this long is
    // taken as dead and reopened. Tests shorten it.
    static inline std::chrono::milliseconds silenceLimit{75000};
    // The most read and handed out in one turn of the event loop: a flood
    // of events is delivered in slices, with the window's work in between.
    static inline qint64 readSliceBytes = 32 * 1024;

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
    // `ended`: an open connection ended (rather than an open failing).
    void _scheduleReconnect(bool ended = false);
    void _cancelReconnect();
    void _setConnected(bool connected);

    ApiClient *_api;
    Scheduler _scheduler;
    QPointer<QNetworkReply> _reply;  // the open connection
    EventStreamParser _parser;
    Cancel _reconnect;  // the pending reconnect, when one is
    int _attempts = 0;
    QElapsedTimer _openedAt;     // since the current connection opened
    bool _delivered = false;     // the current connection brought an event
    bool _readQueued = false;    // a later turn reads what this one left
    QTimer *_silence = nullptr;  // reopens a stream gone quiet
    bool _running = false;
    bool _connected = false;
    bool _disposed = false;
    // Bumped by every connect and every stop, so that an open that completes
    // after a stop (or after a newer connect) is closed instead of kept.
    quint64 _generation = 0;
};
