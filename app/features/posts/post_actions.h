#pragma once

#include "data/models.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariant>

class AppState;
class QJSEngine;
class QQmlEngine;
class QQuickItem;

// One thing a user can do with a post. `key` names what `run` carries out
// ("edit", "retry", "publish_now", "unschedule", "duplicate", "delete").
struct PostAction {
    QString key;
    QString label;
    QString icon;
    bool destructive = false;

    QVariantMap toVariant() const;
};

namespace post_actions {

// The actions that fit the post's status, in menu order.
QList<PostAction> actionsFor(const Post &post);

// The delete confirmation's message: a published post stays on the platforms.
QString deleteMessage(const Post &post);

// A post as QML holds it (the record's JSON as a map) read back; none when
// it does not read as a post.
std::optional<Post> postFrom(const QVariant &value);

// Carries out the action `key` for the post from `context`; the success
// notice is shown only while the screen holding `context` (the list or page
// that scrolls it) is still on screen. An unknown key does nothing.
QCoro::Task<> run(QQuickItem *context, AppState *state, Post post, QString key);

}  // namespace post_actions

// The post actions for QML: `PostActions.actionsFor(record)`,
// `PostActions.run(item, record, key)`, `PostActions.showPostMenu(item, record, x, y)`.
class PostActions : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE(<QQuickItem>)
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr double menuItemHeight = 40;

    static PostActions *instance();
    static PostActions *create(QQmlEngine *, QJSEngine *);

    // A list of {key, label, icon, destructive}.
    Q_INVOKABLE QVariantList actionsFor(const QVariant &post) const;
    Q_INVOKABLE QCoro::QmlTask run(QQuickItem *context, const QVariant &post, const QString &key);

    // Opens the post menu at the global (scene) position and, when an item
    // is picked while `context` is still shown, runs it. Completes after that.
    QCoro::Task<> showPostMenuTask(QQuickItem *context, AppState *state, Post post, QPointF position);
    Q_INVOKABLE QCoro::QmlTask showPostMenu(QQuickItem *context, const QVariant &post, double x, double y);

    // The menu shown last, while it is open (tests pick from it).
    QObject *currentMenu() const { return _menu; }

private:
    PostActions() = default;
    QCoro::Task<QVariant> _runValue(QQuickItem *context, QVariant post, QString key);
    QCoro::Task<QVariant> _menuValue(QQuickItem *context, QVariant post, QPointF position);

    QPointer<QObject> _menu;
};
