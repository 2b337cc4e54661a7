/*
 * Turns a menu model received as plain maps into a QMenuBar on the main window, and can put the
 * window's original menus back. setMenu builds the complete bar through makeItem, saves the
 * original menus in _template the first time it gets that far, and only then swaps the bars;
 * resetMenu wraps the saved menus in a fresh bar. When an action fires, runSystemItem gets the id
 * first, and the messenger hears of the pick only if the id is not in the systemItem table.
 */
#include "plugins/menu_bar_plugin.h"

#include "plugins/plugin_arguments.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <memory>

namespace {

struct SystemItem {
    const char *id;
    const char *title;
    QKeySequence shortcut;
};

// Matches the whole id, case included. The result points into a static table, so it stays valid
// for the life of the process; null means the id is not a system item.
const SystemItem *systemItem(const QString &id) {
    static const SystemItem items[] = {
        {"system.hide", "Hide Marrowby", QKeySequence(QStringLiteral("Ctrl+H"))},
        {"system.quit", "Quit Marrowby", QKeySequence(QKeySequence::Quit)},
        {"system.minimize", "Minimize", QKeySequence(QStringLiteral("Ctrl+M"))},
        {"system.zoom", "Zoom", QKeySequence()},
        {"system.fullScreen", "Toggle Full Screen", QKeySequence(QKeySequence::FullScreen)},
    };
    for (const auto &item : items) {
        if (id == QLatin1String(item.id))
            return &item;
    }
    return nullptr;
}

}  // namespace

MenuBarPlugin::MenuBarPlugin(QMainWindow *window, PlatformMessenger *messenger)
    : QObject(window), _window(window), _messenger(messenger) {}

QCoro::Task<QVariant> MenuBarPlugin::handle(QString method, QVariant arguments) {
    if (method == QLatin1String("resetMenu")) {
        resetMenu();
        co_return QVariant();
    }
    if (method != QLatin1String("setMenu"))
        throw plugin_arguments::unknownMethod(channels::menu, method);
    setMenu(plugin_arguments::map(arguments));
    co_return QVariant();
}

void MenuBarPlugin::setMenu(const QVariantMap &arguments) {
    if (!_window)
        throw PlatformException(QStringLiteral("no_window"), QStringLiteral("The main window is gone"));
    const QVariant menus = arguments.value(QStringLiteral("menus"));
    // A missing key yields an invalid variant and fails here too, while an empty list passes and
    // gives an empty bar.
    if (menus.typeId() != QMetaType::QVariantList)
        throw PlatformException(QStringLiteral("bad_arguments"), QStringLiteral("\"menus\" must be a list"));

    // Build the whole bar before replacing the old one, so a bad model
    // leaves the current bar in place.
    auto bar = std::make_unique<QMenuBar>();
    for (const auto &menuValue : menus.toList()) {
        const QVariantMap menuModel = menuValue.toMap();
        QMenu *menu = bar->addMenu(plugin_arguments::requiredText(menuModel, QStringLiteral("title")));
        for (const auto &itemValue : menuModel.value(QStringLiteral("items")).toList()) {
            const QVariantMap item = itemValue.toMap();
            if (item.value(QStringLiteral("separator"), false).toBool())
                menu->addSeparator();
            else
                menu->addAction(makeItem(item, menu));
        }
    }
    // Done once only: a later setMenu may find App's own bar on the window, whose menus must not
    // be saved as the original ones.
    if (!_templateTaken) {
        // The window deletes a bar it replaces; its menus are kept by
        // giving them to the window itself.
        _templateTaken = true;
        for (QAction *action : _window->menuBar()->actions()) {
            if (QMenu *menu = action->menu()) {
                // Passing the flags keeps the menu a popup; setParent with the parent alone would
                // drop its window type.
                menu->setParent(_window, menu->windowFlags());
                _template << menu;
            }
        }
    }
    _window->setMenuBar(bar.release());
}

void MenuBarPlugin::resetMenu() {
    if (!_window || !_templateTaken)
        return;
    auto bar = std::make_unique<QMenuBar>();
    for (const QPointer<QMenu> &menu : std::as_const(_template)) {
        // addMenu does not take ownership, so the menus still belong to the window and survive
        // when a later setMenu replaces this bar.
        if (menu)
            bar->addMenu(menu);
    }
    _window->setMenuBar(bar.release());
}

QAction *MenuBarPlugin::makeItem(const QVariantMap &item, QObject *parent) {
    const QString id = plugin_arguments::requiredText(item, QStringLiteral("id"));
    const SystemItem *system = systemItem(id);
    // Without this check a misspelled system id would become an ordinary item and its picks would
    // go to App.
    if (id.startsWith(QLatin1String("system.")) && !system)
        throw PlatformException(QStringLiteral("bad_arguments"), QStringLiteral("No system item %1").arg(id));

    QString title = item.value(QStringLiteral("title")).toString();
    QKeySequence shortcut =
        QKeySequence::fromString(item.value(QStringLiteral("shortcut")).toString(), QKeySequence::PortableText);
    // Each default applies on its own: "system.quit" with an empty title and the shortcut "Ctrl+W"
    // reads "Quit Marrowby" but keeps Ctrl+W.
    if (system && title.isEmpty())
        title = QString::fromLatin1(system->title);
    if (system && shortcut.isEmpty())
        shortcut = system->shortcut;

    auto *action = new QAction(title, parent);
    action->setShortcut(shortcut);
    // The QML view inside the window holds the focus; the menu's shortcuts
    // must work all the same.
    action->setShortcutContext(Qt::ApplicationShortcut);
    action->setEnabled(item.value(QStringLiteral("enabled"), true).toBool());
    connect(action, &QAction::triggered, this, [this, id] {
        if (runSystemItem(id))
            return;
        _messenger->deliver(QString::fromLatin1(channels::menu), QString::fromLatin1(selectedMethod),
                            QVariantMap{{QStringLiteral("id"), id}});
    });
    return action;
}

// True means the pick is dealt with and must not be forwarded, which also holds for a system id
// when the window is gone.
bool MenuBarPlugin::runSystemItem(const QString &id) {
    if (!systemItem(id))
        return false;
    if (!_window)
        return true;
    if (id == QLatin1String("system.quit"))
        _window->close();
    else if (id == QLatin1String("system.hide") || id == QLatin1String("system.minimize"))
        _window->showMinimized();
    else if (id == QLatin1String("system.zoom"))
        _window->isMaximized() ? _window->showNormal() : _window->showMaximized();
    else if (id == QLatin1String("system.fullScreen"))
        _window->isFullScreen() ? _window->showNormal() : _window->showFullScreen();
    return true;
}
