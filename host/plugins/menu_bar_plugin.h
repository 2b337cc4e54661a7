#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

class PlatformMessenger;
class QMainWindow;
class QAction;
class QMenu;

// Channel channels::menu: App describes its menu bar as plain data and the
// host builds the real one in place of the window's template.
//   "setMenu" {"menus": [{"title", "items": [{"title", "shortcut", "id",
//              "enabled" = true, "separator" = false}]}]} -> null
//   "resetMenu" -> null: the window's template bar again, as before the
//              first "setMenu" (App's menus go away with its signed-in shell)
// A pick is sent back to App with PlatformMessenger::deliver on the same
// channel: "menuItemSelected" {"id"}. Items whose id starts with "system."
// are the window system's own and are carried out here instead:
// "system.hide", "system.quit", "system.minimize", "system.zoom",
// "system.fullScreen" (their title and shortcut may be left empty).
class MenuBarPlugin : public QObject {
    Q_OBJECT
public:
    MenuBarPlugin(QMainWindow *window, PlatformMessenger *messenger);

    QCoro::Task<QVariant> handle(QString method, QVariant arguments);

    static constexpr auto selectedMethod = "menuItemSelected";

private:
    void setMenu(const QVariantMap &arguments);
    void resetMenu();
    QAction *makeItem(const QVariantMap &item, QObject *parent);
    bool runSystemItem(const QString &id);

    QPointer<QMainWindow> _window;
    // The menus of the window's own bar from its interface file, kept while
    // App's bar is shown.
    QList<QPointer<QMenu>> _template;
    bool _templateTaken = false;
    PlatformMessenger *_messenger;
};
