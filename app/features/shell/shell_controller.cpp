/*
 * Connects the application state to the shell's window: it passes on repository signals, carries
 * out menu and sidebar commands, and installs the host's menu bar. Commands from the menu arrive
 * as ids through the messenger and end in the same methods that the shell's view can call. Opening
 * the composer or the client switcher is left to the view, which is asked by signal. The file-wide
 * menuOwner records which shell's menu is installed, so that only that shell takes it down.
 */
#include "features/shell/shell_controller.h"

#include "base/async.h"
#include "base/local_notifier.h"
#include "base/logging.h"
#include "core/widgets/feedback.h"
#include "data/repository.h"
#include "platform/platform_messenger.h"
#include "state/navigation/router_provider.h"
#include "state/providers.h"

#include <QDebug>
#include <QVariantList>

#include <stdexcept>

namespace {

// The shell whose menu bar is installed; a new shell takes it over.
ShellController *menuOwner = nullptr;

QVariantMap item(const QString &title, const QString &shortcut, const QString &id) {
    return {{QStringLiteral("title"), title},
            {QStringLiteral("shortcut"), shortcut},
            {QStringLiteral("id"), id},
            {QStringLiteral("enabled"), true}};
}

// Carries only an id; title and shortcut stay empty.
QVariantMap systemItem(const char *id) { return item(QString(), QString(), QString::fromLatin1(id)); }

QVariantMap separator() { return {{QStringLiteral("separator"), true}}; }

QVariantMap menu(const QString &title, const QVariantList &items) {
    return {{QStringLiteral("title"), title}, {QStringLiteral("items"), items}};
}

// The member as text; "" (or the fallback) when absent; throws when it is not text.
QString textMember(const json &data, const char *key, const QString &fallback) {
    if (!data.is_object() || !data.contains(key))
        return fallback;
    const json &value = data.at(key);
    // A member that is present but null is not text either, so it throws rather than giving the
    // fallback.
    if (!value.is_string())
        throw std::invalid_argument(std::string("notification \"") + key + "\" is not text");
    return QString::fromStdString(value.get<std::string>());
}

}  // namespace

QString ShellController::NotificationText::notice() const {
    return body.isEmpty() ? title : title + QStringLiteral(" — ") + body;
}

ShellController::ShellController(QObject *parent)
    : ShellController(AppState::instance(), RouterProvider::router(), parent) {}

ShellController::ShellController(AppState *state, Router *router, QObject *parent)
    : QObject(parent), _state(state), _router(router) {
    // A shell without a state connects nothing and installs no menu. The methods that can still be
    // called check the state, repository or router for themselves.
    if (!_state) {
        qCWarning(lcShell).noquote() << "The shell was made without an application state";
        return;
    }
    _wire();
    _installMenu();
}

ShellController::~ShellController() {
    // A newer shell may have taken the menu over before this one is destroyed. Its handler and
    // menu must then stay, so only the current owner clears them.
    if (menuOwner == this) {
        menuOwner = nullptr;
        if (_state && _state->messenger()) {
            PlatformMessenger *messenger = _state->messenger();
            // The handler goes first, so a menu choice made while the reset is under way no longer
            // reaches this shell.
            messenger->setMessageHandler(QString::fromLatin1(channels::menu), nullptr);
            // The shell's menus go with it: the signed-out window shows the
            // host's own bar again. The messenger lives as long as the process.
            async::spawn([messenger]() -> QCoro::Task<> {
                try {
                    co_await messenger->invoke(QString::fromLatin1(channels::menu), QStringLiteral("resetMenu"),
                                               QVariant());
                } catch (const std::exception &error) {
                    qCWarning(lcShell).noquote() << "Menu bar not reset: " + QString::fromUtf8(error.what());
                }
            });
        }
    }
}

// Zero or less leaves out the count. 1 gives "1 change will sync", 3 gives "3 changes will sync".
QString ShellController::offlineTextFor(qint64 count) {
    if (count < 1)
        return QStringLiteral("Offline · showing saved data");
    return QStringLiteral("Offline · %1 change%2 will sync").arg(count).arg(count == 1 ? "" : "s");
}

// Throws when title, body or kind is present but not text; _onNotification() catches that. The
// kind only decides whether the notice is an error: one that contains "fail" or "reconnect" is,
// with case taken into account.
ShellController::NotificationText ShellController::notificationTextFor(const json &data) {
    NotificationText text;
    text.title = textMember(data, "title", QStringLiteral("Marrowby"));
    text.body = textMember(data, "body", QString());
    const QString kind = textMember(data, "kind", QString());
    text.error = kind.contains(QLatin1String("fail")) || kind.contains(QLatin1String("reconnect"));
    return text;
}

QVariantMap ShellController::menuModel() {
    QVariantList tabs;
    const QStringList labels = {QStringLiteral("Calendar"), QStringLiteral("Posts"), QStringLiteral("Inbox"),
                                QStringLiteral("Activity"), QStringLiteral("Settings")};
    // The first tab gets Ctrl+1 but the id ending in 0, as ids count from zero. menuItemSelected()
    // reads that number back as the branch index, so the labels must keep the order of the
    // router's branches.
    for (int i = 0; i < labels.size(); ++i)
        tabs << item(labels[i], QStringLiteral("Ctrl+%1").arg(i + 1),
                     QString::fromLatin1(MenuIds::tabPrefix) + QString::number(i));
    // "Ctrl" is Cmd on macOS; the host binds these keys, so the QML side binds
    // none of them (a key bound twice fires neither).
    const QVariantList menus = {
        menu(QStringLiteral("Marrowby"),
             {item(QStringLiteral("Settings…"), QStringLiteral("Ctrl+,"), QString::fromLatin1(MenuIds::settings)),
              separator(), systemItem("system.hide"), systemItem("system.quit")}),
        menu(QStringLiteral("File"),
             {item(QStringLiteral("New Post"), QStringLiteral("Ctrl+N"), QString::fromLatin1(MenuIds::newPost)),
              item(QStringLiteral("Sync Now"), QStringLiteral("Ctrl+R"), QString::fromLatin1(MenuIds::syncNow))}),
        menu(QStringLiteral("View"), tabs),
        menu(QStringLiteral("Clients"),
             {item(QStringLiteral("Switch Client…"), QStringLiteral("Ctrl+K"),
                   QString::fromLatin1(MenuIds::switchClient)),
              item(QStringLiteral("All Clients"), QString(), QString::fromLatin1(MenuIds::allClients))}),
        menu(QStringLiteral("Window"),
             {systemItem("system.minimize"), systemItem("system.zoom"), systemItem("system.fullScreen")}),
    };
    return {{QStringLiteral("menus"), menus}};
}

// Without a repository the shell counts as online, so it does not claim to be offline.
bool ShellController::online() const { return !_repo || _repo->online(); }

qint64 ShellController::pendingCount() const {
    if (!_state)
        return 0;
    // A count that has not loaded yet reads as 0.
    return _state->pendingCountProvider()->current().value_or(0);
}

void ShellController::go(int index) {
    if (!_router)
        return;
    // True when the chosen tab is already the one on screen; the router is told so. From a page
    // outside the shell it is false even for the same branch.
    const bool current = _router->shellShown() && index == _router->currentBranch();
    _router->goBranch(index, current);
}

void ShellController::newPost() {
    if (!_state)
        return;
    // A post needs a client, so without an active one the user gets a notice instead of the
    // composer.
    if (_state->activeClientsProvider()->count() == 0) {
        Feedback::instance()->showNotice(noClientNotice, false);
        return;
    }
    // The shell's view opens the composer over its window.
    emit composerRequested();
}

void ShellController::syncNow() {
    if (_repo)
        async::spawn(_repo->syncAll());
}

void ShellController::switchClient() {
    // The shell's view opens the switcher sheet over its window.
    emit clientSwitcherRequested();
}

void ShellController::selectClient(const QString &clientId) {
    if (!_state)
        return;
    // An empty id stands for all clients and is stored as no selection. The selected post is
    // cleared with it, even if the same client is chosen again.
    _state->selectedClientIdProvider()->select(clientId.isEmpty() ? std::nullopt : std::optional<QString>(clientId));
    _state->selectedPostIdProvider()->setState(std::nullopt);
}

void ShellController::selectAllClients() { selectClient(QString()); }

void ShellController::closeDetails() {
    if (_state)
        _state->selectedPostIdProvider()->setState(std::nullopt);
}

// The tab prefix is tested before the two client ids, so neither of those may begin with it or it
// would be read as a tab.
void ShellController::menuItemSelected(const QString &id) {
    if (id == QLatin1String(MenuIds::settings)) {
        // Settings is the fifth label in menuModel(), index 4; moving it there means changing this
        // number.
        go(4);
    } else if (id == QLatin1String(MenuIds::newPost)) {
        newPost();
    } else if (id == QLatin1String(MenuIds::syncNow)) {
        syncNow();
    } else if (id.startsWith(QLatin1String(MenuIds::tabPrefix))) {
        bool ok = false;
        // What follows the prefix must be a whole number; otherwise the choice is dropped without
        // a warning.
        const int index = id.mid(qsizetype(qstrlen(MenuIds::tabPrefix))).toInt(&ok);
        if (ok)
            go(index);
    } else if (id == QLatin1String(MenuIds::switchClient)) {
        switchClient();
    } else if (id == QLatin1String(MenuIds::allClients)) {
        // Unlike the sidebar's row, the inspector's post stays.
        if (_state)
            _state->selectedClientIdProvider()->select(std::optional<QString>());
    } else {
        qCWarning(lcShell).noquote() << "Unknown menu item" << id;
    }
}

void ShellController::_wire() {
    // Must run before anything uses _repo; online() and syncNow() treat a null one as no
    // repository.
    _repo = _state->repoProvider();
    connect(_repo, &Repository::notice, this, &ShellController::_onNotice);
    connect(_repo, &Repository::notification, this, &ShellController::_onNotification);
    connect(_repo, &Repository::onlineChanged, this, &ShellController::onlineChanged);
    // Only changes count: the value already there when the shell appears
    // asks nothing.
    connect(_state->pendingCountProvider(), &RecordEntry::valueChanged, this, &ShellController::_onPendingCount);
}

void ShellController::_installMenu() {
    PlatformMessenger *messenger = _state->messenger();
    // Without a messenger menuOwner is left alone, so the destructor has nothing to undo for this
    // shell.
    if (!messenger)
        return;
    menuOwner = this;
    // The messenger keeps the handler and can outlive the shell, so the handler checks a QPointer
    // instead of using this.
    QPointer<ShellController> self(this);
    messenger->setMessageHandler(QString::fromLatin1(channels::menu), [self](QString method, QVariant arguments) {
        if (self && method == QLatin1String("menuItemSelected"))
            self->menuItemSelected(arguments.toMap().value(QStringLiteral("id")).toString());
    });
    // A host that refuses the menu costs only the menu bar: the error is logged and the shell goes
    // on.
    async::spawn([messenger]() -> QCoro::Task<> {
        try {
            co_await messenger->invoke(QString::fromLatin1(channels::menu), QStringLiteral("setMenu"), menuModel());
        } catch (const std::exception &error) {
            qCWarning(lcShell).noquote() << "Menu bar not installed: " + QString::fromUtf8(error.what());
        }
    });
}

void ShellController::_onNotice(const Notice &notice) {
    Feedback::instance()->showNotice(notice.message, notice.error);
}

void ShellController::_onNotification(const LiveEvent &event) {
    NotificationText text;
    // An event with a member of the wrong type is reported and dropped whole, with neither a
    // system notification nor a notice.
    try {
        text = notificationTextFor(event.data);
    } catch (...) {
        async::reportUncaught(std::current_exception());
        return;
    }
    // Shown twice on purpose: title and body apart for the system, joined into one line for the
    // window.
    async::spawn(LocalNotifier::instance().show(text.title, text.body));
    Feedback::instance()->showNotice(text.notice(), text.error);
}

// Passes each change on, then asks for notification permission the first time something is waiting
// to sync. Going from 0 to 2 asks; going on to 1, or back to 0 and up again, does not.
void ShellController::_onPendingCount() {
    emit pendingCountChanged();
    if (_permissionAsked || pendingCount() <= 0)
        return;
    // Set before the request starts, so another change while the user is still deciding does not
    // ask again.
    _permissionAsked = true;
    emit permissionAskedChanged();
    async::spawn(LocalNotifier::instance().requestPermission());
}
