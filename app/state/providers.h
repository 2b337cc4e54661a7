#pragma once

#include "data/models.h"
#include "data/repository.h"
#include "state/app_settings.h"
#include "state/list_models.h"
#include "state/notifiers.h"
#include "state/state_entries.h"

#include <QtQml/qqmlregistration.h>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <stdexcept>

class ApiClient;
class AppDb;
class LiveEvents;
class PlatformMessenger;
class PresenceTracker;
class QJSEngine;
class QQmlEngine;
class TokenStore;
class UploadManager;

// Reading a value that start-up must give and did not.
class NotImplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A calendar window's days (Repository::watchPostDays), shared by the
// calendars that show it. It watches while somebody holds it; let go, it
// keeps its last days, so that a page shown again draws at once, and
// watches again once held.
class PostDaysEntry : public QObject {
    Q_OBJECT
public:
    ~PostDaysEntry() override;
    // None before the first delivery.
    const std::optional<QList<PostDay>> &current() const { return _current; }
    void hold();
    void unhold();
    bool isHeld() const { return _holders > 0; }
    bool isWatching() const { return _watch != nullptr; }

signals:
    void changed();

private:
    friend class AppState;
    using Start = std::function<std::unique_ptr<Watch>(PostDaysEntry *)>;
    PostDaysEntry(Start start, QObject *parent);
    void _set(QList<PostDay> days);

    Start _start;
    std::unique_ptr<Watch> _watch;
    std::optional<QList<PostDay>> _current;
    int _holders = 0;
    QTimer _letGo;
};

// The application state: the one place where the data layer's single
// instances are made (each on first use, then kept for the process) and
// where screens find them and the values derived from them. Every entry is
// kept for the life of the state; families keep one entry per key.
//
// QML reaches it as the singleton `AppState` (C++ ownership).
class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(AuthNotifier *authProvider READ authProvider CONSTANT)
    Q_PROPERTY(SettingsNotifier *settingsProvider READ settingsProvider CONSTANT)
    Q_PROPERTY(SelectedClientNotifier *selectedClientIdProvider READ selectedClientIdProvider CONSTANT)
    Q_PROPERTY(SelectedPostNotifier *selectedPostIdProvider READ selectedPostIdProvider CONSTANT)
    Q_PROPERTY(MeNotifier *meProvider READ meProvider CONSTANT)
    Q_PROPERTY(RecordListModel *clientsProvider READ clientsProviderModel CONSTANT)
    Q_PROPERTY(RecordListModel *accountsProvider READ accountsProviderModel CONSTANT)
    Q_PROPERTY(RecordListModel *activeClientsProvider READ activeClientsProviderModel CONSTANT)
    Q_PROPERTY(RecordEntry *pendingCountProvider READ pendingCountProviderEntry CONSTANT)
    Q_PROPERTY(RecordEntry *selectedClientProvider READ selectedClientProviderEntry CONSTANT)
    Q_PROPERTY(bool isClientProvider READ isClientProvider NOTIFY isClientProviderChanged)
    // The repository's `online` and `syncing` flags and its notices.
    Q_PROPERTY(Repository *repoProvider READ repoProvider CONSTANT)
    // The media uploads of this run (tasks and their changed() signal).
    Q_PROPERTY(UploadManager *uploadsProvider READ uploadsProvider CONSTANT)
    // The presence heartbeat; the root view calls its firstFrame().
    Q_PROPERTY(PresenceTracker *presenceTracker READ presenceTracker CONSTANT)
    Q_MOC_INCLUDE("base/presence_tracker.h")
    Q_MOC_INCLUDE("data/uploads.h")

public:
    // `messenger` is the host channel that the notifier needs; it may be null
    // in tests that show no notifications. Null `db` or `tokens` make the
    // first read of their entries fail with NotImplementedError.
    AppState(AppDb *db, TokenStore *tokens, AppSettings initialSettings, PlatformMessenger *messenger = nullptr,
             QObject *parent = nullptr);
    ~AppState() override;

    // The state made at start-up; null before and after it.
    static AppState *instance();
    // The QML singleton: the one instance, owned by C++.
    static AppState *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Given at start.
    AppDb *dbProvider() const;
    TokenStore *tokenStoreProvider() const;
    const AppSettings &initialSettingsProvider() const { return _initialSettings; }
    PlatformMessenger *messenger() const { return _messenger; }

    // The single instances, each made on first use.
    ApiClient *apiProvider();
    LiveEvents *liveProvider();
    Repository *repoProvider();
    // A change notifier: watchers follow its changed() signal.
    UploadManager *uploadsProvider();

    // Notifiers.
    AuthNotifier *authProvider();
    SettingsNotifier *settingsProvider();
    SelectedClientNotifier *selectedClientIdProvider();
    SelectedPostNotifier *selectedPostIdProvider();
    MeNotifier *meProvider();

    // Streams.
    ClientListModel *clientsProvider();
    AccountListModel *accountsProvider();
    CountEntry *pendingCountProvider();
    PostListModel *postsProvider(const PostQuery &query);
    PostEntry *postProvider(const QString &id);
    PostDaysEntry *postDaysProvider(const PostDaysFilter &filter);

    // Derived values.
    ClientListModel *activeClientsProvider();
    ClientEntry *clientByIdProvider(const QString &id);
    ClientEntry *selectedClientProvider();
    AccountEntry *accountByIdProvider(const QString &id);
    AccountListModel *accountsForClientProvider(const QString &clientId);
    bool isClientProvider();

    // From QML. The query map takes clientId ("" or absent for all),
    // statuses (joined by ","), from and to (dates), descending and limit.
    Q_INVOKABLE PostListModel *postsProvider(const QVariantMap &query);
    Q_INVOKABLE RecordEntry *postProviderFor(const QString &id) { return postProvider(id); }
    Q_INVOKABLE RecordEntry *clientByIdProviderFor(const QString &id) { return clientByIdProvider(id); }
    Q_INVOKABLE RecordEntry *accountByIdProviderFor(const QString &id) { return accountByIdProvider(id); }
    Q_INVOKABLE RecordListModel *accountsForClientProviderFor(const QString &clientId) {
        return accountsForClientProvider(clientId);
    }

    // The presence heartbeat of the application, made on first use: it posts
    // through the ApiClient, beats only while signed in and syncs through
    // the Repository when the app comes to the front.
    PresenceTracker *presenceTracker();

    // The PostQuery of a QML query map.
    static PostQuery postQueryFrom(const QVariantMap &query);

    // How long a post list that nobody listens to any more (no view, no
    // screen's model) keeps its rows before they are dropped; the entry
    // stays and reads its rows again once something listens. Tests shorten it.
    static inline int unheldListMs = 5000;

signals:
    void isClientProviderChanged();

private:
    RecordListModel *clientsProviderModel() { return clientsProvider(); }
    RecordListModel *accountsProviderModel() { return accountsProvider(); }
    RecordListModel *activeClientsProviderModel() { return activeClientsProvider(); }
    RecordEntry *pendingCountProviderEntry() { return pendingCountProvider(); }
    RecordEntry *selectedClientProviderEntry() { return selectedClientProvider(); }

    void _watchPosts(PostListModel *model, const PostQuery &query);
    void _sweepLists();
    // A delivered list with what is derived from it, made where the list is
    // decoded (a pool thread for a long one).
    struct ClientLists;
    struct AccountLists;
    void _onClients(const DbResult<ClientLists> &result);
    void _onAccounts(const DbResult<AccountLists> &result);
    void _deriveFromClients();
    void _deriveSelectedClient();
    void _deriveFromAccounts();
    void _fillAccountsForClient(AccountListModel *model, const QString &clientId);
    void _updateIsClient();
    QCoro::Task<void> _presencePost(QString path, json body);

    AppDb *_db;
    TokenStore *_tokens;
    AppSettings _initialSettings;
    PlatformMessenger *_messenger;

    ApiClient *_api = nullptr;
    LiveEvents *_live = nullptr;
    Repository *_repo = nullptr;
    UploadManager *_uploads = nullptr;

    AuthNotifier *_auth = nullptr;
    SettingsNotifier *_settings = nullptr;
    SelectedClientNotifier *_selectedClientId = nullptr;
    SelectedPostNotifier *_selectedPostId = nullptr;
    MeNotifier *_me = nullptr;

    ClientListModel *_clients = nullptr;
    AccountListModel *_accounts = nullptr;
    CountEntry *_pendingCount = nullptr;
    QHash<PostQuery, PostListModel *> _posts;
    // Post lists that lost a listener, since when (by _clock); looked at by _listSweep.
    QHash<PostListModel *, qint64> _unheldSince;
    QElapsedTimer _clock;
    QTimer _listSweep;
    QHash<QString, PostEntry *> _post;
    // By window, the least recently asked for first; past twelve, those nobody
    // holds are dropped.
    QList<std::pair<QString, PostDaysEntry *>> _postDays;

    // The last lists delivered; none before the first.
    std::shared_ptr<const ClientLists> _clientLists;
    std::shared_ptr<const AccountLists> _accountLists;
    ClientListModel *_activeClients = nullptr;
    QHash<QString, ClientEntry *> _clientById;
    ClientEntry *_selectedClient = nullptr;
    QHash<QString, AccountEntry *> _accountById;
    QHash<QString, AccountListModel *> _accountsForClient;
    bool _isClient = false;
    bool _isClientWired = false;

    PresenceTracker *_presence = nullptr;
    bool _closing = false;
};
