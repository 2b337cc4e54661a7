#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

class ComposerState;
class QJSEngine;
class QQmlEngine;
class QQuickItem;

// The one way into the composer: New post (no options), a day of the
// calendar ({"at": instant}) and Edit ({"editing": post id}). It makes a
// ComposerState for the options and opens the "ComposerSheet" view with it
// as the sheet's `composer` property; the sheet closes itself when the
// state asks (closeRequested), and the state is torn down once it has.
class Composer : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE(<QQuickItem>)
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr double sheetWidth = 760;

    static Composer *instance();
    static Composer *create(QQmlEngine *, QJSEngine *);

    // Opens the composer sheet over `context`'s window; completes when it closes.
    QCoro::Task<> openComposerTask(QQuickItem *context, QVariantMap options);
    Q_INVOKABLE QCoro::QmlTask openComposer(QQuickItem *context, const QVariantMap &options = {});

    // The composer open now (or last), for tests; null once it has gone.
    ComposerState *current() const;
    static QUrl sheetUrl();

private:
    Composer() = default;
    QCoro::Task<QVariant> _open(QQuickItem *context, QVariantMap options);

    QPointer<ComposerState> _current;
};
