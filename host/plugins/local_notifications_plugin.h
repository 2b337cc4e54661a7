#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QVariant>

// Channel channels::localNotifications, over the desktop's notification
// server (org.freedesktop.Notifications on the session bus).
//   "initialize" {}                      -> null; fails when no server answers
//   "requestPermissions" {"alert", "sound"} -> true (the desktop asks nobody)
//   "show" {"id", "title", "body", "payload"} -> null
class LocalNotificationsPlugin : public QObject {
    Q_OBJECT
public:
    explicit LocalNotificationsPlugin(QObject *parent = nullptr, QDBusConnection bus = QDBusConnection::sessionBus());

    QCoro::Task<QVariant> handle(QString method, QVariant arguments);

    static constexpr auto serviceName = "org.freedesktop.Notifications";
    static constexpr auto objectPath = "/org/freedesktop/Notifications";

private:
    QCoro::Task<QVariant> initialize();
    QCoro::Task<QVariant> show(QVariantMap arguments);

    QDBusConnection _bus;
};
