#pragma once

#include "base/json.h"
#include "state/navigation/router.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>

class AppState;
class Repository;
struct LiveEvent;
struct Notice;

// What the tab shell does beside drawing: switching tabs, New post, the menu
// bar and its picks, the notices and system notifications the repository
// sends, the one notification-permission request, and the offline pill's
// text. One exists per shown shell; its subscriptions end with it.
class ShellController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Router *router READ router CONSTANT)
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(qint64 pendingCount READ pendingCount NOTIFY pendingCountChanged)
    Q_PROPERTY(QString offlineText READ offlineText NOTIFY pendingCountChanged)
    Q_PROPERTY(bool permissionAsked READ permissionAsked NOTIFY permissionAskedChanged)

public:
    // Menu item ids sent with "setMenu" and answered in "menuItemSelected".
    struct MenuIds {
        static constexpr auto settings = "settings";
        static constexpr auto newPost = "file.newPost";
        static constexpr auto syncNow = "file.syncNow";
        static constexpr auto tabPrefix = "view.tab.";  // followed by 0 to 4
        static constexpr auto switchClient = "clients.switch";
        static constexpr auto allClients = "clients.all";
    };
    static inline const QString noClientNotice = QStringLiteral("Add a client first (Settings → Clients).");

    // What one live "notification" event shows.
    struct NotificationText {
        QString title;
        QString body;
        bool error = false;
        // The in-app notice: the title alone, or title, " — " and body.
        QString notice() const;
    };

    // With the current application state and its router (QML's form).
    explicit ShellController(QObject *parent = nullptr);
    ShellController(AppState *state, Router *router, QObject *parent = nullptr);
    ~ShellController() override;

    // "Offline · showing saved data" below 1, else "Offline · N change(s) will sync".
    static QString offlineTextFor(qint64 count);
    // Throws std::invalid_argument when "title", "body" or "kind" is present
    // but not text.
    static NotificationText notificationTextFor(const json &data);
    // The menu bar, as the menu channel's "setMenu" takes it ({"menus": ...}).
    static QVariantMap menuModel();

    Router *router() const { return _router; }
    bool online() const;
    // 0 until the outbox count is known.
    qint64 pendingCount() const;
    QString offlineText() const { return offlineTextFor(pendingCount()); }
    bool permissionAsked() const { return _permissionAsked; }

    // Shows branch `index`; the current branch goes back to its first page.
    Q_INVOKABLE void go(int index);
    // The notice when there is no active client, else the composer.
    Q_INVOKABLE void newPost();
    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void switchClient();
    // The sidebar's rows: they also close the inspector's post.
    Q_INVOKABLE void selectClient(const QString &clientId);
    Q_INVOKABLE void selectAllClients();
    Q_INVOKABLE void closeDetails();
    // A pick from the menu bar, by item id.
    Q_INVOKABLE void menuItemSelected(const QString &id);

signals:
    void onlineChanged();
    void pendingCountChanged();
    void permissionAskedChanged();
    // Ctrl+K or Clients › "Switch Client…": the switcher sheet should open.
    void clientSwitcherRequested();
    // New post with an active client: the composer should open.
    void composerRequested();

private:
    void _wire();
    void _installMenu();
    void _onNotice(const Notice &notice);
    void _onNotification(const LiveEvent &event);
    void _onPendingCount();

    AppState *_state;
    QPointer<Router> _router;
    QPointer<Repository> _repo;
    bool _permissionAsked = false;
};
