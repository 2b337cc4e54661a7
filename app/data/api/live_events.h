#pragma once

#include "core/json.h"

#include <QObject>
#include <QString>

class ApiClient;

// One server event: its name and its JSON object ({} for the synthetic
// "resync" sent on every connect).
struct LiveEvent {
    QString name;
    json data = json::object();
};
Q_DECLARE_METATYPE(LiveEvent)

// Keeps the server's event stream open while signed in, emits each event to
// every connected listener, and reconnects with growing delays.
class LiveEvents : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool connected READ isConnected NOTIFY connectedChanged)
public:
    explicit LiveEvents(ApiClient *api, QObject *parent = nullptr);
    ~LiveEvents() override;

    void start();
    void stop();
    // stop, then no further events are ever emitted; listeners get `closed`.
    void dispose();

    bool isRunning() const;
    bool isConnected() const;

signals:
    // Delivered synchronously, in stream order, to every listener.
    void event(const LiveEvent &event);
    void connectedChanged(bool connected);
    void closed();
};
