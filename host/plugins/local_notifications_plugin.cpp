#include "plugins/local_notifications_plugin.h"

#include "plugins/later_deleted.h"
#include "plugins/plugin_arguments.h"

#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

QDBusMessage serverCall(const QString &member) {
    return QDBusMessage::createMethodCall(QLatin1String(LocalNotificationsPlugin::serviceName),
                                          QLatin1String(LocalNotificationsPlugin::objectPath),
                                          QLatin1String(LocalNotificationsPlugin::serviceName), member);
}

// Sends the call without blocking the interface thread; throws with `code`
// when the server answers with an error or does not answer.
QCoro::Task<QDBusMessage> callServer(QDBusConnection bus, QDBusMessage message, QString code) {
    if (!bus.isConnected())
        throw PlatformException(code, QStringLiteral("No session bus"));
    LaterDeleted<QDBusPendingCallWatcher> watcher(new QDBusPendingCallWatcher(bus.asyncCall(message)));
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher->reply();
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw PlatformException(code, reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
    co_return reply;
}

}  // namespace

LocalNotificationsPlugin::LocalNotificationsPlugin(QObject *parent, QDBusConnection bus)
    : QObject(parent), _bus(std::move(bus)) {}

QCoro::Task<QVariant> LocalNotificationsPlugin::handle(QString method, QVariant arguments) {
    if (method == QLatin1String("initialize"))
        co_return co_await initialize();
    if (method == QLatin1String("requestPermissions"))
        co_return true;
    if (method == QLatin1String("show"))
        co_return co_await show(plugin_arguments::map(arguments));
    throw plugin_arguments::unknownMethod(channels::localNotifications, method);
}

QCoro::Task<QVariant> LocalNotificationsPlugin::initialize() {
    // Asking for the server's identity proves one answers (and starts one
    // that the bus can activate).
    co_await callServer(_bus, serverCall(QStringLiteral("GetServerInformation")), QStringLiteral("unavailable"));
    co_return QVariant();
}

QCoro::Task<QVariant> LocalNotificationsPlugin::show(QVariantMap arguments) {
    const QString title = plugin_arguments::requiredText(arguments, QStringLiteral("title"));
    const QString body = arguments.value(QStringLiteral("body")).toString();
    QDBusMessage message = serverCall(QStringLiteral("Notify"));
    // app_name, replaces_id (0: a new one), app_icon, summary, body, actions,
    // hints, expire_timeout (-1: the server's default).
    message << QStringLiteral("Marrowby") << 0u << QString() << title << body << QStringList() << QVariantMap() << -1;
    co_await callServer(_bus, message, QStringLiteral("failed"));
    co_return QVariant();
}
