#pragma once

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;
class QQuickItem;

// The clients area's entry points that other screens use.
class ClientsScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr double zoneSheetWidth = 440;

    static ClientsScreen *instance();
    static ClientsScreen *create(QQmlEngine *, QJSEngine *);

    // Opens the zone picker at `zone` in an adaptive sheet over `context`'s
    // window; the chosen zone's stored name, or none when it was closed
    // without a choice.
    QCoro::Task<std::optional<QString>> pickZoneTask(QQuickItem *context, QString zone);
    // For QML: `ClientsScreen.pickZone(item, zone).then(z => ...)`, z a name
    // or undefined.
    Q_INVOKABLE QCoro::QmlTask pickZone(QQuickItem *context, const QString &zone);

private:
    ClientsScreen() = default;
    QCoro::Task<QVariant> _pickZoneValue(QQuickItem *context, QString zone);
};
