#include "base/local_notifier.h"

#include "base/logging.h"
#include "platform/platform_messenger.h"

#include <QDebug>
#include <QVariantMap>

#include <exception>

LocalNotifier &LocalNotifier::instance() {
    static LocalNotifier notifier;
    return notifier;
}

QCoro::Task<> LocalNotifier::init() {
    if (_ready)
        co_return;
    try {
        if (!_messenger)
            throw PlatformException(QStringLiteral("no_plugin"), QStringLiteral("No platform channel"));
        // Preparing asks for no permission; that comes later, from the shell.
        co_await _messenger->invoke(QString::fromLatin1(channels::localNotifications), QStringLiteral("initialize"),
                                    QVariantMap{});
        _ready = true;
    } catch (const std::exception &error) {
        qCWarning(lcNotifications).noquote() << "Notifications unavailable: " + QString::fromUtf8(error.what());
    }
}

QCoro::Task<> LocalNotifier::requestPermission() {
    if (!_ready)
        co_return;
    try {
        QVariantMap arguments;
        arguments.insert(QStringLiteral("alert"), true);
        arguments.insert(QStringLiteral("sound"), true);
        co_await _messenger->invoke(QString::fromLatin1(channels::localNotifications),
                                    QStringLiteral("requestPermissions"), arguments);
    } catch (...) {
        // Whether the user allows notifications is the system's business.
    }
}

QCoro::Task<> LocalNotifier::show(QString title, QString body) {
    if (!_ready)
        co_return;
    // Taken before the request, so a failed one still uses up its id.
    const int id = _nextId++;
    try {
        // Built outside the co_await: g++ 12 rejects brace lists inside one.
        QVariantMap arguments;
        arguments.insert(QStringLiteral("id"), id);
        arguments.insert(QStringLiteral("title"), title);
        arguments.insert(QStringLiteral("body"), body);
        arguments.insert(QStringLiteral("payload"), QString());
        co_await _messenger->invoke(QString::fromLatin1(channels::localNotifications), QStringLiteral("show"),
                                    arguments);
    } catch (const std::exception &error) {
        qCWarning(lcNotifications).noquote() << "Notification failed: " + QString::fromUtf8(error.what());
    }
}
