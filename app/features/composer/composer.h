#pragma once

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class QQuickItem;

// The one way into the composer: New post (no options), a day of the
// calendar ({"at": instant}) and Edit ({"editing": post id}).
class Composer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static Composer *instance();
    static Composer *create(QQmlEngine *, QJSEngine *);

    // Opens the composer sheet over `context`'s window; completes when it closes.
    QCoro::Task<> openComposerTask(QQuickItem *context, QVariantMap options);
    Q_INVOKABLE QCoro::QmlTask openComposer(QQuickItem *context, const QVariantMap &options = {});

private:
    Composer() = default;
    QCoro::Task<QVariant> _open(QQuickItem *context, QVariantMap options);
};
