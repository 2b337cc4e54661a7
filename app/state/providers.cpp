/*
 * Makes the application's shared objects on first use and keeps them for later calls; Repository,
 * LiveEvents and UploadManager are all built on one ApiClient. Data arrives through Repository
 * watches: the clients and accounts lists are indexed where they are decoded, stored as shared
 * snapshots, and pushed from there into the filtered models, the per-id entries and the selected
 * client. Post lists and calendar windows have watches of their own, which stop a while after
 * their last user leaves and start again on demand. Tear-down follows a fixed order, because
 * server calls that end during it can still reach these objects.
 */
#include "state/providers.h"

#include "base/async.h"
#include "base/local_notifier.h"
#include "base/logging.h"
#include "base/presence_tracker.h"
#include "data/api/api_client.h"
#include "data/api/live_events.h"
#include "data/api/token_store.h"
#include "data/cache/app_db.h"
#include "data/uploads.h"

#include <QDateTime>
#include <QDebug>
#include <QJSEngine>
#include <QQmlEngine>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace {

// Set by the constructor and cleared by the destructor of the same state; not owned here.
AppState *theInstance = nullptr;

}  // namespace

AppState::AppState(AppDb *db, TokenStore *tokens, AppSettings initialSettings, PlatformMessenger *messenger,
                   QObject *parent)
    : QObject(parent), _db(db), _tokens(tokens), _initialSettings(std::move(initialSettings)), _messenger(messenger) {
    // The newer state wins from here on; the older one still works through its own pointer, but
    // instance() and QML no longer find it.
    if (theInstance)
        qCWarning(lcState).noquote() << "A second application state replaces the first";
    theInstance = this;
    if (messenger)
        LocalNotifier::instance().setMessenger(messenger);
    // The sweep of unheld post lists measures ages with this clock, so it must run before a list
    // can lose a listener.
    _clock.start();
    _listSweep.setSingleShot(true);
    connect(&_listSweep, &QTimer::timeout, this, &AppState::_sweepLists);
}

AppState::~AppState() {
    // From here apiProvider() refuses to make a new client, and post lists that lose or gain
    // listeners while they are deleted neither start the sweep timer nor open a watch.
    _closing = true;
    // Stop the services first, then end the server calls still under way
    // while everything their waiters touch still exists; only then the rest.
    if (_repo)
        _repo->dispose();
    if (_live)
        _live->dispose();
    // Its callbacks post through the ApiClient and sync through the Repository, so it goes before
    // both.
    delete _presence;
    // The member is already null when the client's destructor runs, so a waiter that resumes and
    // asks for apiProvider() gets the logic_error instead of a half-destroyed client.
    delete std::exchange(_api, nullptr);
    // The models and entries go before the Repository that their watches came from.
    qDeleteAll(_posts);
    qDeleteAll(_post);
    for (const auto &[key, entry] : std::as_const(_postDays))
        delete entry;
    _postDays.clear();
    qDeleteAll(_accountsForClient);
    qDeleteAll(_clientById);
    qDeleteAll(_accountById);
    delete _activeClients;
    delete _selectedClient;
    delete _clients;
    delete _accounts;
    delete _pendingCount;
    // Made without a parent, so it is deleted by hand. The other four notifiers are children of
    // this object and go later, in the QObject destructor.
    delete _me;
    delete _uploads;
    delete _repo;
    delete _live;
    // If a second state has replaced this one, its registration must survive.
    if (theInstance == this)
        theInstance = nullptr;
}

AppState *AppState::instance() { return theInstance; }

AppState *AppState::create(QQmlEngine *, QJSEngine *) {
    if (!theInstance) {
        qCWarning(lcState).noquote() << "AppState is read from QML before start-up made it";
        return nullptr;
    }
    // The QML engine would otherwise take over the singleton and delete it together with itself.
    QJSEngine::setObjectOwnership(theInstance, QJSEngine::CppOwnership);
    return theInstance;
}

// ---- given at start ----

AppDb *AppState::dbProvider() const {
    // apiProvider() and repoProvider() reach these two getters before they assign anything, so a
    // missing start value leaves them unmade and each later call throws again.
    if (!_db)
        throw NotImplementedError("dbProvider: not implemented; start-up gives the AppDb");
    return _db;
}

TokenStore *AppState::tokenStoreProvider() const {
    if (!_tokens)
        throw NotImplementedError("tokenStoreProvider: not implemented; start-up gives the TokenStore");
    return _tokens;
}

// ---- single instances ----

ApiClient *AppState::apiProvider() {
    if (!_api) {
        // Checked only when no client exists; during tear-down a fresh one would have no owner
        // left to delete it.
        if (_closing)
            throw std::logic_error("apiProvider: the application state is going away");
        // The address changes later only through SettingsNotifier::setServer.
        _api = new ApiClient(_initialSettings.serverUrl, tokenStoreProvider(), nullptr,
                             [this] { authProvider()->signedOutRemotely(); });
    }
    return _api;
}

LiveEvents *AppState::liveProvider() {
    if (!_live)
        _live = new LiveEvents(apiProvider());
    return _live;
}

Repository *AppState::repoProvider() {
    if (!_repo) {
        // Everything needed is fetched first. If one of these throws, _repo stays null and the
        // next call tries again.
        AppDb *db = dbProvider();
        ApiClient *api = apiProvider();
        LiveEvents *live = liveProvider();
        _repo = new Repository(db, api, live);
        QJSEngine::setObjectOwnership(_repo, QJSEngine::CppOwnership);
    }
    return _repo;
}

UploadManager *AppState::uploadsProvider() {
    if (!_uploads) {
        _uploads = new UploadManager(apiProvider());
        QJSEngine::setObjectOwnership(_uploads, QJSEngine::CppOwnership);
    }
    return _uploads;
}

// ---- notifiers ----

AuthNotifier *AppState::authProvider() {
    if (!_auth)
        _auth = new AuthNotifier(this, this);
    return _auth;
}

SettingsNotifier *AppState::settingsProvider() {
    if (!_settings)
        _settings = new SettingsNotifier(this, _initialSettings, this);
    return _settings;
}

SelectedClientNotifier *AppState::selectedClientIdProvider() {
    if (!_selectedClientId) {
        _selectedClientId = new SelectedClientNotifier(this, this);
        // A new choice reaches the selected client's entry through this connection; until that
        // entry is made, the slot returns at once.
        connect(_selectedClientId, &SelectedClientNotifier::changed, this, &AppState::_deriveSelectedClient);
    }
    return _selectedClientId;
}

SelectedPostNotifier *AppState::selectedPostIdProvider() {
    if (!_selectedPostId)
        _selectedPostId = new SelectedPostNotifier(this);
    return _selectedPostId;
}

MeNotifier *AppState::meProvider() {
    if (!_me)
        _me = new MeNotifier(this);
    return _me;
}

// ---- streams ----

namespace {

// Drops the last reference to a large value on a pool thread.
void freeOnPool(std::shared_ptr<const void> value) {
    // The task does nothing itself: the pool destroys it after the run, and the captured pointer
    // goes with it. If someone else still shares the value, only a count drops here; a null
    // pointer, as on the first delivery, is harmless.
    QThreadPool::globalInstance()->start([value = std::move(value)] {});
}

// Record ids to their first place in a list.
template <class T>
QHash<QString, qsizetype> indexById(const QList<T> &items) {
    // For the ids a, b, a the inserts are a at 2, b at 1, then a at 0, which replaces the 2. A
    // lookup of a therefore finds place 0.
    QHash<QString, qsizetype> index;
    index.reserve(items.size());
    // Backwards: the first of equal ids is put last.
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        index.insert(items[i].id, i);
    return index;
}

// The index must have been built from this very list, since its places are used without a range
// check. Returns a copy of the record, or none for an unknown id.
template <class T>
std::optional<T> itemWithId(const QList<T> &items, const QHash<QString, qsizetype> &index, const QString &id) {
    const auto it = index.constFind(id);
    return it == index.cend() ? std::nullopt : std::optional<T>(items[*it]);
}

}  // namespace

// Everything the window derives from a clients list, so that a list of
// hundreds of thousands costs this thread no pass over it.
struct AppState::ClientLists {
    ClientListModel::Listed all;
    ClientListModel::Listed active;  // the unarchived ones, with the same rows
    QHash<QString, qsizetype> byId;  // into all.items

    static ClientLists of(QList<Client> clients) {
        ClientLists out;
        out.all = ClientListModel::listed(std::move(clients), ClientListModel::makeRow);
        const QList<Client> &items = out.all.items;
        // Items and rows are appended in step, so equal places belong together. With three clients
        // of which the second is archived, active gets places 0 and 2 of both lists. The index
        // covers all clients, so an archived one is still found by its id.
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].archived)
                continue;
            out.active.items.append(items[i]);
            out.active.rows.append(out.all.rows[i]);
        }
        out.byId = indexById(items);
        return out;
    }
    std::optional<Client> withId(const QString &id) const { return itemWithId(all.items, byId, id); }
};

// The accounts counterpart: one pass over the list serves both the lookup by id and the grouping
// by client. The groups hold places rather than copies, so they are valid only together with this
// list.
struct AppState::AccountLists {
    AccountListModel::Listed all;
    QHash<QString, qsizetype> byId;             // into all.items
    QHash<QString, QList<qsizetype>> byClient;  // places in all.items, in list order

    static AccountLists of(QList<Account> accounts) {
        AccountLists out;
        out.all = AccountListModel::listed(std::move(accounts), AccountListModel::makeRow);
        const QList<Account> &items = out.all.items;
        for (qsizetype i = 0; i < items.size(); ++i)
            out.byClient[items[i].clientId].append(i);
        out.byId = indexById(items);
        return out;
    }
    std::optional<Account> withId(const QString &id) const { return itemWithId(all.items, byId, id); }
};

ClientListModel *AppState::clientsProvider() {
    if (!_clients) {
        // Stored before the watch is opened, because _onClients() writes to _clients.
        _clients = new ClientListModel(false);
        QJSEngine::setObjectOwnership(_clients, QJSEngine::CppOwnership);
        // Rows are made where the list is decoded: a long list costs this
        // thread only the comparison of each row's fingerprint.
        _clients->keepWatch(repoProvider()->watchClientsAs<ClientLists>(
            [](QList<Client> clients) { return ClientLists::of(std::move(clients)); },
            [this](const DbResult<ClientLists> &result) { _onClients(result); }));
    }
    return _clients;
}

AccountListModel *AppState::accountsProvider() {
    if (!_accounts) {
        _accounts = new AccountListModel(false);
        QJSEngine::setObjectOwnership(_accounts, QJSEngine::CppOwnership);
        _accounts->keepWatch(repoProvider()->watchAccountsAs<AccountLists>(
            [](QList<Account> accounts) { return AccountLists::of(std::move(accounts)); },
            [this](const DbResult<AccountLists> &result) { _onAccounts(result); }));
    }
    return _accounts;
}

CountEntry *AppState::pendingCountProvider() {
    if (!_pendingCount) {
        // The callback below uses the entry directly and not through the state. A failed read is
        // passed on as an error and does not set a count.
        _pendingCount = state_detail::makeCountEntry(nullptr);
        QJSEngine::setObjectOwnership(_pendingCount, QJSEngine::CppOwnership);
        CountEntry *entry = _pendingCount;
        entry->keepWatch(repoProvider()->watchPendingCount([entry](const DbResult<std::int64_t> &result) {
            if (result)
                entry->set(qint64(*result));
            else
                entry->setFailed(result.error());
        }));
    }
    return _pendingCount;
}

// Equal queries share one model. A model whose rows were dropped is found here as well and starts
// watching again before it is returned.
PostListModel *AppState::postsProvider(const PostQuery &query) {
    if (PostListModel *model = _posts.value(query)) {
        if (model->isReleased())
            _watchPosts(model, query);
        return model;
    }
    auto *model = new PostListModel();
    // QML may collect a parentless object that it gets from an invokable method, while _posts
    // still points to it.
    QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
    _posts.insert(query, model);
    model->onListeners(
        [this, model] {
            // Deleting the models in the destructor can end up here, when the timer must not be
            // started again.
            if (_closing)
                return;
            // An earlier time is kept: a list noted at 1000 ms that loses another listener at 3000
            // ms still counts from 1000. Losing one listener does not mean that none is left, so
            // the sweep checks isHeld() itself.
            if (!_unheldSince.contains(model))
                _unheldSince.insert(model, _clock.elapsed());
            // A running timer is left alone, as it is due no later than this list; the sweep then
            // sets the next due time.
            if (!_listSweep.isActive())
                _listSweep.start(unheldListMs);
        },
        [this, model, query] {
            // A listener is back, so the waiting time ends; if the rows were dropped meanwhile,
            // they are read again.
            _unheldSince.remove(model);
            if (model->isReleased() && !_closing)
                _watchPosts(model, query);
        });
    _watchPosts(model, query);
    return model;
}

void AppState::_watchPosts(PostListModel *model, const PostQuery &query) {
    // Cleared first, so that another request for the same query sees a watched list and does not
    // open a second watch.
    model->setReleased(false);
    // PostQuery::toFilter splits the statuses at "," ("" watches every status).
    // The rows are made where the posts are decoded, told apart by their
    // stored text: a re-delivery costs this thread a comparison a row.
    using Row = RecordListModel::Row;
    model->keepWatch(repoProvider()->watchPostRows<Row>(
        query,
        [](const Post &post, std::string_view text) {
            return PostListModel::makeRow(post, AppDb::textFingerprint(text));
        },
        [model](const DbResult<Repository::PostRows<Row>> &result) {
            if (result)
                model->setRows(result->posts, result->rows);
            else
                model->setFailed(result.error());
        }));
}

// Drops the rows of lists that stayed unheld for the full time and sets the timer for the next one
// due. With 5000 ms, list A let go at 0 and list B at 3000, the timer fires at 5000: A is
// released, B has 5000 - 2000 = 3000 ms left, and the next sweep comes at 8000.
void AppState::_sweepLists() {
    const qint64 now = _clock.elapsed();
    // -1 means that no list is waiting, and then the timer stays off.
    qint64 next = -1;
    for (auto it = _unheldSince.begin(); it != _unheldSince.end();) {
        PostListModel *model = it.key();
        // Held again or already without rows: nothing to wait for. A later loss of a listener
        // enters the list anew.
        if (model->isHeld() || model->isReleased()) {
            it = _unheldSince.erase(it);
        } else if (now - it.value() >= unheldListMs) {
            model->release();
            it = _unheldSince.erase(it);
        } else {
            const qint64 left = unheldListMs - (now - it.value());
            next = next < 0 ? left : std::min(next, left);
            ++it;
        }
    }
    if (next >= 0)
        _listSweep.start(int(next));
}

// Maps that convert to equal queries get the same model, so QML may pass a fresh map each time.
PostListModel *AppState::postsProvider(const QVariantMap &query) { return postsProvider(postQueryFrom(query)); }

PostQuery AppState::postQueryFrom(const QVariantMap &query) {
    // Keys missing from the map convert to an empty text, false or 0, so an empty map gives a
    // query without client, statuses or dates.
    PostQuery q;
    const QString clientId = query.value(QStringLiteral("clientId")).toString();
    // An empty id leaves the field unset, which makes "" and an absent key the same query and thus
    // the same model.
    if (!clientId.isEmpty())
        q.clientId = clientId;
    q.statuses = query.value(QStringLiteral("statuses")).toString();
    auto instantOf = [&query](const QString &key) -> std::optional<Instant> {
        const QDateTime at = query.value(key).toDateTime();
        // A missing value or one that is no date leaves that bound unset instead of turning into
        // some instant.
        return at.isValid() ? std::optional<Instant>(Instant::fromDateTime(at)) : std::nullopt;
    };
    q.from = instantOf(QStringLiteral("from"));
    q.to = instantOf(QStringLiteral("to"));
    q.descending = query.value(QStringLiteral("descending")).toBool();
    q.limit = query.value(QStringLiteral("limit")).toInt();
    return q;
}

// The start function is only stored here; nothing is watched until the first hold().
PostDaysEntry::PostDaysEntry(Start start, QObject *parent) : QObject(parent), _start(std::move(start)) {
    _letGo.setSingleShot(true);
    // Ends the watch but keeps _current, so the last days can still be drawn. The holders are
    // counted again in case one came back.
    connect(&_letGo, &QTimer::timeout, this, [this] {
        if (_holders == 0)
            _watch.reset();
    });
}

PostDaysEntry::~PostDaysEntry() = default;

void PostDaysEntry::hold() {
    ++_holders;
    // Coming back within the waiting time keeps the running watch; after it, _watch is null and a
    // new one is started.
    _letGo.stop();
    if (!_watch)
        _watch = _start(this);
}

// Each call must match one hold(). From two holders the count falls to one and nothing else
// happens; from one it falls to zero and the timer starts. A call without a holder is ignored, so
// the count never goes below zero.
void PostDaysEntry::unhold() {
    if (_holders == 0 || --_holders > 0)
        return;
    _letGo.start(AppState::unheldListMs);
}

void PostDaysEntry::_set(QList<PostDay> days) {
    _current = std::move(days);
    emit changed();
}

// Returns the entry of this window and marks it as the latest used. The caller should hold() it
// before asking for other windows, since a later call may delete an entry that nobody holds.
PostDaysEntry *AppState::postDaysProvider(const PostDaysFilter &filter) {
    // The key spells out the whole filter: client 7 with 3 first posts and the bounds 0 and
    // 86400000 gives "c:7/3/0/86400000". The "c:" keeps a client whose id is "all" apart from the
    // window of all clients.
    QString key = filter.clientId ? QStringLiteral("c:") + *filter.clientId : QStringLiteral("all");
    key += QLatin1Char('/') + QString::number(filter.firstPosts);
    for (const Instant &at : filter.bounds)
        key += QLatin1Char('/') + QString::number(at.millis());
    for (qsizetype i = 0; i < _postDays.size(); ++i) {
        if (_postDays[i].first == key) {
            // Moved to the end, which keeps the list ordered from the least to the most recently
            // asked for.
            auto found = _postDays.takeAt(i);
            _postDays.append(found);
            return found.second;
        }
    }
    // The Repository is asked for only when the entry is first held, and again each time its watch
    // is restarted.
    auto *entry = new PostDaysEntry(
        [this, filter](PostDaysEntry *e) {
            return repoProvider()->watchPostDays(filter, [e](const DbResult<QList<PostDay>> &result) {
                // A failed read keeps what was shown: the calendar has no error state.
                if (result)
                    e->_set(*result);
            });
        },
        nullptr);
    _postDays.append({key, entry});
    // A few pages either side of the shown ones stay for going back.
    constexpr qsizetype kept = 12;
    // Goes from the oldest on and stops before the last place, as the entry just added has no
    // holder yet. With 13 entries and the oldest held, the second is deleted and 12 remain. If all
    // the others are held, the list stays longer than twelve.
    for (qsizetype i = 0; i + 1 < _postDays.size() && _postDays.size() > kept;) {
        if (_postDays[i].second->isHeld()) {
            ++i;
            continue;
        }
        // The next entry moves into this place, so i does not advance.
        delete _postDays.takeAt(i).second;
    }
    return entry;
}

// One entry and one watch per id, both kept until the state goes. A read that succeeds without
// finding a post sets the entry to none; only a failed read sets an error.
PostEntry *AppState::postProvider(const QString &id) {
    if (PostEntry *entry = _post.value(id))
        return entry;
    PostEntry *entry = state_detail::makePostEntry(id, nullptr);
    QJSEngine::setObjectOwnership(entry, QJSEngine::CppOwnership);
    _post.insert(id, entry);
    entry->keepWatch(repoProvider()->watchPost(id, [entry](const DbResult<std::optional<Post>> &result) {
        if (result)
            entry->set(*result);
        else
            entry->setFailed(result.error());
    }));
    return entry;
}

// Takes over a delivery and passes it on to everything derived from it. On a failure the last good
// lists stay, so only the full model shows the error and the derived values keep their data.
void AppState::_onClients(const DbResult<ClientLists> &result) {
    if (result) {
        // The lists replaced may be the last share of their records.
        freeOnPool(std::exchange(_clientLists, std::make_shared<const ClientLists>(*result)));
        _clients->setListed(_clientLists->all);
    } else {
        _clients->setFailed(result.error());
    }
    _deriveFromClients();
}

void AppState::_onAccounts(const DbResult<AccountLists> &result) {
    if (result) {
        freeOnPool(std::exchange(_accountLists, std::make_shared<const AccountLists>(*result)));
        _accounts->setListed(_accountLists->all);
    } else {
        _accounts->setFailed(result.error());
    }
    _deriveFromAccounts();
}

// ---- derived values ----

ClientListModel *AppState::activeClientsProvider() {
    if (!_activeClients) {
        _activeClients = new ClientListModel(true);
        QJSEngine::setObjectOwnership(_activeClients, QJSEngine::CppOwnership);
        // Makes sure that the clients are watched. If they were delivered earlier, the call after
        // it fills the new model at once instead of at the next change.
        clientsProvider();
        _deriveFromClients();
    }
    return _activeClients;
}

// Has no watch of its own: the value is looked up in the delivered clients list and renewed with
// each delivery. It is none before the first delivery and for an unknown id.
ClientEntry *AppState::clientByIdProvider(const QString &id) {
    if (ClientEntry *entry = _clientById.value(id))
        return entry;
    ClientEntry *entry = state_detail::makeClientEntry(id, nullptr);
    QJSEngine::setObjectOwnership(entry, QJSEngine::CppOwnership);
    // Entered before the clients watch is started, so that each delivery from then on reaches it.
    _clientById.insert(id, entry);
    clientsProvider();
    entry->set(_clientLists ? _clientLists->withId(id) : std::nullopt);
    return entry;
}

// Follows two sources, the clients list and the selection; a change of either runs
// _deriveSelectedClient().
ClientEntry *AppState::selectedClientProvider() {
    if (!_selectedClient) {
        _selectedClient = state_detail::makeClientEntry(QString(), nullptr);
        QJSEngine::setObjectOwnership(_selectedClient, QJSEngine::CppOwnership);
        clientsProvider();
        selectedClientIdProvider();
        _deriveSelectedClient();
    }
    return _selectedClient;
}

// Renews each value that depends on the clients. An entry costs one hash lookup, not a pass over
// the list.
void AppState::_deriveFromClients() {
    if (_activeClients)
        _activeClients->setListed(_clientLists ? _clientLists->active : ClientListModel::Listed());
    for (auto it = _clientById.cbegin(); it != _clientById.cend(); ++it)
        it.value()->set(_clientLists ? _clientLists->withId(it.key()) : std::nullopt);
    _deriveSelectedClient();
}

void AppState::_deriveSelectedClient() {
    if (!_selectedClient)
        return;
    const std::optional<QString> &id = selectedClientIdProvider()->state();
    // The key follows the selection even when no record is found: a selected id that is not in the
    // list, or not delivered yet, gives an entry with that key and no value.
    _selectedClient->setKey(id.value_or(QString()));
    if (!id)
        _selectedClient->set(std::nullopt);
    else
        _selectedClient->set(_clientLists ? _clientLists->withId(*id) : std::nullopt);
}

AccountEntry *AppState::accountByIdProvider(const QString &id) {
    if (AccountEntry *entry = _accountById.value(id))
        return entry;
    AccountEntry *entry = state_detail::makeAccountEntry(id, nullptr);
    QJSEngine::setObjectOwnership(entry, QJSEngine::CppOwnership);
    _accountById.insert(id, entry);
    accountsProvider();
    entry->set(_accountLists ? _accountLists->withId(id) : std::nullopt);
    return entry;
}

// One model per client, filled from the shared accounts list and refilled on each delivery. A
// client without accounts gets an empty model.
AccountListModel *AppState::accountsForClientProvider(const QString &clientId) {
    if (AccountListModel *model = _accountsForClient.value(clientId))
        return model;
    auto *model = new AccountListModel(true);
    QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
    _accountsForClient.insert(clientId, model);
    accountsProvider();
    _fillAccountsForClient(model, clientId);
    return model;
}

void AppState::_fillAccountsForClient(AccountListModel *model, const QString &clientId) {
    if (!_accountLists) {
        model->setListed({});
        return;
    }
    // The delivered list's rows, not made again.
    const QList<Account> &accounts = _accountLists->all.items;
    const QList<RecordListModel::Row> &rows = _accountLists->all.rows;
    // A copy of the places, because the snapshot is shared and const; sorting them moves no
    // account.
    QList<qsizetype> mine = _accountLists->byClient.value(clientId);
    // Platform and handle as one text, by character codes: all "instagram"
    // accounts before all "x" accounts, each group by handle.
    std::stable_sort(mine.begin(), mine.end(), [&accounts](qsizetype a, qsizetype b) {
        // For example "instagramzoe" sorts before "xamy", since "i" comes before "x". Accounts
        // with equal texts keep their order in the delivered list.
        return QString(accounts[a].platform + accounts[a].handle) < QString(accounts[b].platform + accounts[b].handle);
    });
    AccountListModel::Listed listed;
    // Items and rows are taken by the same place, so each row stays with its account.
    for (qsizetype i : std::as_const(mine)) {
        listed.items.append(accounts[i]);
        listed.rows.append(rows[i]);
    }
    model->setListed(std::move(listed));
}

void AppState::_deriveFromAccounts() {
    for (auto it = _accountById.cbegin(); it != _accountById.cend(); ++it)
        it.value()->set(_accountLists ? _accountLists->withId(it.key()) : std::nullopt);
    for (auto it = _accountsForClient.cbegin(); it != _accountsForClient.cend(); ++it)
        _fillAccountsForClient(it.value(), it.key());
}

// The first read connects to the person's changes, and later reads return the stored value. The
// flag keeps the connection single.
bool AppState::isClientProvider() {
    if (!_isClientWired) {
        _isClientWired = true;
        connect(meProvider(), &MeNotifier::valueChanged, this, &AppState::_updateIsClient);
        _isClient = meProvider()->isClient();
    }
    return _isClient;
}

void AppState::_updateIsClient() {
    const bool next = _me && _me->isClient();
    // The person can change without a change of this answer, for instance by a new name; bindings
    // are then left alone.
    if (next == _isClient)
        return;
    _isClient = next;
    emit isClientProviderChanged();
}

// ---- presence ----

QCoro::Task<void> AppState::_presencePost(QString path, json body) {
    // Path and body are taken by value, so they live in the coroutine's frame and outlast the
    // caller's own copies.
    co_await apiProvider()->post(std::move(path), std::move(body));
}

PresenceTracker *AppState::presenceTracker() {
    if (!_presence) {
        PresenceDeps deps;
        // A plain lambda that hands over to a member coroutine: were the lambda itself a
        // coroutine, its captures would live in the lambda object and not in the frame. The
        // providers are looked up at each call, so making the tracker makes no client or
        // Repository.
        deps.post = [this](QString path, json body) { return _presencePost(std::move(path), std::move(body)); };
        deps.isSignedIn = [this] { return authProvider()->signedIn(); };
        // Nobody waits for this sync; it is spawned and runs on by itself.
        deps.syncAll = [this] { async::spawn(repoProvider()->syncAll()); };
        _presence = new PresenceTracker(std::move(deps));
        QJSEngine::setObjectOwnership(_presence, QJSEngine::CppOwnership);
    }
    return _presence;
}
