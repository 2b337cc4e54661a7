#pragma once

#include <QCoroTask>
#include <QString>

class PlatformMessenger;

// Shows system notifications through the host's local-notifications plug-in.
// Prepared once (after the first frame) without asking the user anything; a
// notifier that failed to prepare stays silent for the rest of the run.
class LocalNotifier {
public:
    // The one notifier of the process, made on first use.
    static LocalNotifier &instance();

    LocalNotifier() = default;
    LocalNotifier(const LocalNotifier &) = delete;
    LocalNotifier &operator=(const LocalNotifier &) = delete;

    // The channel to the host; set by the application state before init.
    void setMessenger(PlatformMessenger *messenger) { _messenger = messenger; }

    QCoro::Task<> init();
    QCoro::Task<> requestPermission();
    QCoro::Task<> show(QString title, QString body);

    bool ready() const { return _ready; }
    int nextId() const { return _nextId; }

private:
    PlatformMessenger *_messenger = nullptr;
    bool _ready = false;
    int _nextId = 0;
};
