#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QJSEngine;
class QQmlEngine;

// The one map from a route's screen name to the view it builds. A screen
// that lands replaces its placeholder here: add it to the table in
// screen_map.cpp with its area, its view and the properties it takes from
// the route's parameters. Views are made from their address on first use,
// so a screen that is never shown is never compiled or created.
class ScreenMap : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static ScreenMap *instance();
    static ScreenMap *create(QQmlEngine *, QJSEngine *);

    // The view's address, or an empty one while the screen shows a placeholder.
    Q_INVOKABLE QUrl urlFor(const QString &screen) const;
    // The properties a page of `screen` is made with from the route's
    // parameters; `extra` adds the caller's own (the inspector's `embedded`).
    // A placeholder gets its title and the id it was opened with.
    Q_INVOKABLE QVariantMap propertiesFor(const QString &screen, const QVariantMap &params,
                                          const QVariantMap &extra = {}) const;

private:
    ScreenMap() = default;
};
