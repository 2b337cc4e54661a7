#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class QJSEngine;
class QQmlEngine;
class QQuickItem;

// Fills one client's queue with a batch of media.
class BulkSheet : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE(<QQuickItem>)
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr double sheetWidth = 640;

    static BulkSheet *instance();
    static BulkSheet *create(QQmlEngine *, QJSEngine *);

    // Opens the bulk scheduler for the client over `context`'s window;
    // completes when it closes.
    QCoro::Task<> openBulkSchedulerTask(QQuickItem *context, QString clientId);
    Q_INVOKABLE QCoro::QmlTask openBulkScheduler(QQuickItem *context, const QString &clientId);

private:
    BulkSheet() = default;
    QCoro::Task<QVariant> _open(QQuickItem *context, QString clientId);
};
