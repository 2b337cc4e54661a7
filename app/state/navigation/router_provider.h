#pragma once

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "state/navigation/router.h"

class AppState;
class QJSEngine;
class QQmlEngine;

// Holds the one router of the application state: made on first use, starting
// from the sign-in state at that moment, and told every later change of it so
// the redirect runs again. QML reaches it as `RouterProvider.router`.
class RouterProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Router *router READ routerObject CONSTANT)

public:
    // The router of `state` (the current application state when null); made
    // with the state as its parent, so it goes when the state goes.
    static Router *router(AppState *state = nullptr);
    // A redirect a screen adds after the sign-in one: the location to go to
    // instead of `matchedLocation`, or "" to stay. The first rule that
    // answers wins.
    using Rule = std::function<QString(const QString &matchedLocation, AppState *state)>;
    // Set once by the composition root, before any router is made.
    static void setRules(QList<Rule> rules);
    static RouterProvider *create(QQmlEngine *, QJSEngine *);

private:
    RouterProvider() = default;
    Router *routerObject() { return router(); }
};
