#include "data/repository.h"
#include "base/logging.h"

#include "base/async.h"
#include "base/format.h"
#include "base/off_thread.h"
#include "data/api/api_client.h"
#include "data/api/api_exception.h"
#include "data/api/token_store.h"

#include <QDebug>
#include <QMutex>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <string>
#include <utility>

namespace {

const QString kindPost = QStringLiteral("post");
const QString kindClient = QStringLiteral("client");
const QString kindAccount = QStringLiteral("account");

std::string utf8(const QString &text) { return text.toStdString(); }

QString textOf(const json &value) { return QString::fromStdString(value.get<std::string>()); }

// The "id" member of a cached or server object, "" when it has none.
QString idOf(const json &object) {
    auto it = object.find("id");
    return it != object.end() && it->is_string() ? textOf(*it) : QString();
}

// A record that does not decode is left out of its list and reported once
// per process (by kind and id), not on every sync or emission.
void reportSkipped(const QString &kind, const QString &id, const char *why) {
    static QMutex mutex;
    static QSet<QString> reported;
    const QString key = kind + QLatin1Char(' ') + id;
    {
        QMutexLocker lock(&mutex);
        if (reported.contains(key))
            return;
        reported.insert(key);
    }
    if (id.isEmpty())
        qCWarning(lcData).noquote()
            << QStringLiteral("Skipped a %1 without an id: %2").arg(kind, QString::fromUtf8(why));
    else
        qCWarning(lcData).noquote() << QStringLiteral("Skipped %1 %2: %3").arg(kind, id, QString::fromUtf8(why));
}

// Decodes each row that decodes; the others are reported and left out.
template <class T>
QList<T> decodeEach(const QString &kind, const QList<json> &rows) {
    QList<T> out;
    out.reserve(rows.size());
    for (const json &row : rows) {
        try {
            out.append(T::fromJson(row));
        } catch (const std::exception &e) {
            reportSkipped(kind, idOf(row), e.what());
        }
    }
    return out;
}

CachedEntity postEntity(const Post &post) {
    return CachedEntity{kindPost,     post.id, post.clientId, post.status, post.scheduledAt.value_or(post.createdAt),
                        post.toJson()};
}

json targetsBody(const QList<PostTarget> &targets) {
    json list = json::array();
    for (const PostTarget &t : targets) {
        json item = json::object();
        item["account_id"] = utf8(t.accountId);
        item["caption_override"] = t.captionOverride ? json(utf8(*t.captionOverride)) : json(nullptr);
        item["options"] = t.options.is_object() ? t.options : json::object();
        list.push_back(std::move(item));
    }
    return list;
}

json mediaBody(const QList<PostMedia> &media) {
    json list = json::array();
    for (const PostMedia &m : media) {
        json item = json::object();
        item["media_id"] = utf8(m.mediaId);
        item["crop"] = m.crop ? json(utf8(*m.crop)) : json(nullptr);
        list.push_back(std::move(item));
    }
    return list;
}

json instantOrNull(const std::optional<Instant> &at) {
    return at ? json(utf8(models::formatInstant(*at))) : json(nullptr);
}

// Try-later answers keep the operation queued: no answer, 429 and 5xx.
// One-member object. Braced JSON literals inside coroutine bodies trip g++ 12,
// so coroutines build their small objects through this.
json objectOf(const char *key, json value) {
    json o = json::object();
    o[key] = std::move(value);
    return o;
}

json statusQuery(const char *status) {
    json q = objectOf("status", status);
    q["order"] = "desc";
    return q;
}

// A dropped change is named as such: the server's message alone may not say
// that the edit is gone.
const QString notSavedPrefix = QStringLiteral("A change was not saved. ");

// The post of a server answer, or none when the answer is not one.
std::optional<Post> decodePost(const json &answer) {
    if (!answer.is_object())
        return std::nullopt;
    try {
        return Post::fromJson(answer);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// A server list read element by element. Each record that decodes is handed
// to `keep` as received, with its decoded form; one that does not is left
// out, but its id is still kept from pruning so that its cached copy stays.
// An element that is not an object or has no text id can be neither stored
// nor matched to a cached row: it makes the list incomplete, and an
// incomplete list prunes nothing.
struct ServerList {
    QStringList keepIds;
    bool complete = true;
};

// The records are moved out of `list`.
template <class T, class Keep>
ServerList readServerList(const QString &kind, json &list, Keep keep) {
    ServerList out;
    for (json &element : list) {
        const QString id = element.is_object() ? idOf(element) : QString();
        if (id.isEmpty()) {
            reportSkipped(kind, QString(), "not an object with a text id");
            out.complete = false;
            continue;
        }
        out.keepIds.append(id);
        std::optional<T> decoded;
        try {
            decoded.emplace(T::fromJson(element));
        } catch (const std::exception &e) {
            reportSkipped(kind, id, e.what());
            continue;
        }
        keep(std::move(element), std::move(*decoded));
    }
    return out;
}

bool isTryLater(int status) { return status == 0 || status == 429 || status >= 500; }

// An answer of the wrong shape is no server failure: it goes on to the
// caller, and nothing that depends on it (such as pruning) runs.
[[noreturn]] void badAnswer(const char *what) { throw std::invalid_argument(std::string("server answer: ") + what); }

// The cache rows of a clients or accounts answer. Read on a pool thread when
// the answer is long (see ApiClient::getAndRead): a list of tens of
// megabytes read here would hold the window for seconds.
struct KindRows {
    QList<CachedEntity> rows;
    QStringList keepIds;
    bool complete = true;
};

template <class T>
KindRows readKindRows(const QString &kind, json answer, bool withClientId) {
    KindRows out;
    out.rows.reserve(qsizetype(answer.size()));
    ServerList list = readServerList<T>(kind, answer, [&](json record, T &&) {
        std::optional<QString> clientId;
        if (auto it = record.find("client_id"); withClientId && it != record.end() && it->is_string())
            clientId = textOf(*it);
        const QString id = idOf(record);
        out.rows.append(CachedEntity{kind, id, clientId, std::nullopt, std::nullopt, std::move(record)});
    });
    out.keepIds = std::move(list.keepIds);
    out.complete = list.complete;
    return out;
}

KindRows readClients(json answer) {
    if (!answer.is_array())
        badAnswer("the clients are not a list");
    return readKindRows<Client>(kindClient, std::move(answer), false);
}

KindRows readAccounts(json answer) {
    if (!answer.is_array())
        badAnswer("the accounts are not a list");
    return readKindRows<Account>(kindAccount, std::move(answer), true);
}

constexpr std::int64_t microsPerMinute = 60LL * 1000000;

Instant cutToMinute(Instant at) {
    std::int64_t us = at.micros();
    std::int64_t r = us % microsPerMinute;
    if (r < 0)
        r += microsPerMinute;
    return Instant::fromMicros(us - r);
}

// Drops the last reference to a large value on a pool thread.
void freeOnPool(std::shared_ptr<const void> value) {
    QThreadPool::globalInstance()->start([value = std::move(value)] {});
}

template <class T, class Decode>
std::unique_ptr<Watch> decodedWatch(std::function<std::unique_ptr<Watch>(WatchCallback<QList<json>>)> start,
                                    WatchCallback<T> onResult, Decode decode) {
    // Gone with the watch: a decode that ends after it delivers nothing.
    struct Alive {};
    auto alive = std::make_shared<Alive>();
    // Emissions are numbered, so that a slow decode never replaces a newer one.
    auto latest = std::make_shared<quint64>(0);
    return start([onResult = std::move(onResult), decode, alive, latest](const DbResult<QList<json>> &rows) {
        const quint64 emission = ++*latest;
        auto run = [decode](const QList<json> &list) {
            std::optional<T> decoded;
            QString error;
            try {
                decoded.emplace(decode(list));
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
            return decoded ? DbResult<T>::ok(std::move(*decoded)) : DbResult<T>::fail(error);
        };
        if (!rows) {
            onResult(DbResult<T>::fail(rows.error()));
            return;
        }
        if (rows->size() < Repository::offThreadDecodeRows) {
            onResult(run(*rows));
            return;
        }
        // Shared, not copied. The pool thread empties the box, so no copy of
        // the work that ends on this thread holds the last share of the rows
        // (it did, measured): the pool thread or the cache's worker frees them.
        auto box = std::make_shared<QList<json>>(*rows);
        std::weak_ptr<Alive> watching = alive;
        WatchCallback<T> deliver = onResult;
        async::spawn([](std::shared_ptr<QList<json>> box, decltype(run) decodeList, std::weak_ptr<Alive> watching,
                        std::shared_ptr<quint64> latest, quint64 emission, WatchCallback<T> deliver) -> QCoro::Task<> {
            std::function<DbResult<T>()> work = [box, decodeList] {
                const QList<json> list = std::exchange(*box, QList<json>());
                return decodeList(list);
            };
            async::OffThread<DbResult<T>> decoding(std::move(work));
            auto result = std::make_shared<DbResult<T>>(co_await decoding);
            if (!watching.expired() && *latest == emission)
                deliver(*result);
            // What the listener did not keep is freed on the pool too.
            freeOnPool(std::move(result));
        }(std::move(box), run, std::move(watching), latest, emission, std::move(deliver)));
    });
}

QList<Post> decodePosts(const QList<json> &rows) { return decodeEach<Post>(kindPost, rows); }

}  // namespace

namespace repository {

QString newId() {
    quint32 words[2];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char *>(words), sizeof(words));
    return QString::fromLatin1(bytes.toHex());
}

}  // namespace repository

PostFilter PostQuery::toFilter() const {
    PostFilter filter;
    filter.clientId = clientId;
    if (!statuses.isEmpty())
        filter.statuses = statuses.split(QLatin1Char(','));
    filter.from = from;
    filter.to = to;
    filter.descending = descending;
    filter.limit = limit;
    filter.byDayTime = byDayTime;
    return filter;
}

size_t qHash(const PostQuery &query, size_t seed) noexcept {
    auto instant = [](const std::optional<Instant> &at) { return at ? at->micros() : std::int64_t(-1); };
    return qHashMulti(seed, query.clientId.has_value(), query.clientId.value_or(QString()), query.statuses,
                      query.from.has_value(), instant(query.from), query.to.has_value(), instant(query.to),
                      query.descending, query.limit, query.byDayTime);
}

Repository::Repository(AppDb *db, ApiClient *api, LiveEvents *live, QObject *parent)
    : QObject(parent), _db(db), _api(api), _live(live), _drainInFlight(std::make_unique<async::SingleFlight<void>>()) {
    _resyncTimer.setSingleShot(true);
    connect(&_resyncTimer, &QTimer::timeout, this, [this] { async::spawn(syncAll()); });
    _burstTimer.setSingleShot(true);
    connect(&_burstTimer, &QTimer::timeout, this, &Repository::_endBurst);
    _scheduler = [this](std::chrono::milliseconds delay, std::function<void()> fire) {
        QTimer::singleShot(delay, this, std::move(fire));
    };
    if (_live)
        _liveSub = connect(_live, &LiveEvents::event, this, &Repository::_onLive);
    // Any answer from the server (a heartbeat too) shows it is reachable.
    if (_api)
        connect(_api, &ApiClient::answered, this, [this] { _setOnline(true); });
}

Repository::~Repository() = default;

bool Repository::isDraining() const { return _drainInFlight->isRunning(); }

void Repository::setScheduler(Scheduler scheduler) { _scheduler = std::move(scheduler); }

void Repository::dispose() {
    disconnect(_liveSub);
    _cancelDrainTimer();
    _resyncTimer.stop();
    _burstTimer.stop();
    _disposed = true;
}

void Repository::_setOnline(bool online) {
    if (_online == online)
        return;
    _online = online;
    emit onlineChanged(online);
}

void Repository::_setSyncing(bool syncing) {
    if (_syncing == syncing)
        return;
    _syncing = syncing;
    emit syncingChanged(syncing);
}

void Repository::_emitNotice(Notice n) {
    if (!_disposed)
        emit notice(n);
}

// ---- sync ----

QCoro::Task<> Repository::syncAll() {
    if (_syncing) {
        // Not dropped: should the running sync fail (a server that stalled
        // or went away), it runs again for this ask.
        _syncAskedAgain = true;
        co_return;
    }
    _setSyncing(true);
    _syncAskedAgain = false;
    _burstSyncPending = false;
    bool failed = false;
    try {
        co_await _syncAll();
        // After the cache's worker has run every write of the sync, and the
        // lists those re-ran.
        co_await _db->releaseFreedMemory();
    } catch (const ApiException &e) {
        failed = true;
        if (e.status() == 0)
            _setOnline(false);
    } catch (...) {
        _lastSyncFailed = true;
        _lastSyncEnded.start();
        _setSyncing(false);
        throw;
    }
    _lastSyncFailed = failed;
    _lastSyncEnded.start();
    _setSyncing(false);
    // A burst that ended while this sync ran may have changed pages it had
    // already read.
    if (((failed && _syncAskedAgain) || _burstSyncPending) && !_disposed) {
        _syncAskedAgain = false;
        async::spawn(syncAll());
    }
}

QCoro::Task<> Repository::_syncAll() {
    QString clientsPath = QString::fromUtf8("/api/clients");
    json clientsQuery = objectOf("include_archived", "true");
    std::function<KindRows(json)> clientsReader = readClients;
    KindRows clientList =
        co_await _api->getAndRead<KindRows>(std::move(clientsPath), std::move(clientsQuery), std::move(clientsReader));
    QString accountsPath = QString::fromUtf8("/api/clients/-/accounts");
    json accountsQuery;
    std::function<KindRows(json)> accountsReader = readAccounts;
    KindRows accountList = co_await _api->getAndRead<KindRows>(std::move(accountsPath), std::move(accountsQuery),
                                                               std::move(accountsReader));

    // Moved, not copied: the rows hold the records as received.
    QList<CachedEntity> rows = std::move(clientList.rows);
    rows.append(std::move(accountList.rows));
    co_await _db->upsertAll(std::move(rows));
    // A list with an element of no id cannot say which cached rows are gone.
    // The ids are moved, so that the cache's worker frees them, not this thread.
    if (clientList.complete)
        co_await _db->pruneKind(kindClient, std::move(clientList.keepIds));
    if (accountList.complete)
        co_await _db->pruneKind(kindAccount, std::move(accountList.keepIds));

    const Instant now = Instant::now();
    co_await _syncPostWindow(now.plusSeconds(-windowBeforeSeconds), now.plusSeconds(windowAfterSeconds));
    co_await _syncPostList(statusQuery("draft"));
    co_await _syncPostList(statusQuery("failed"));

    _setOnline(true);
    async::spawn(drainOutbox());
}

namespace {

// One page of posts: those that decode, the ids the page names (skipped
// posts included, so their cached copies are not pruned), and whether every
// element had an id.
struct PostPage {
    QList<Post> posts;
    QStringList ids;
    bool complete = true;
    std::optional<QString> next;  // the next cursor, none at the end
};

std::optional<QString> nextCursor(const json &answer) {
    if (!answer.is_object())
        return std::nullopt;
    auto it = answer.find("next_cursor");
    if (it == answer.end() || !it->is_string())
        return std::nullopt;
    return textOf(*it);
}

// Read on a pool thread when the page is long (see ApiClient::getAndRead).
PostPage readItems(json answer) {
    // Read leniently, a page without its list would look empty, and the
    // window pruning would then delete every cached post in the window.
    if (!answer.is_object())
        badAnswer("a post page is not an object");
    auto items = answer.find("items");
    if (items == answer.end() || !items->is_array())
        badAnswer("a post page has no \"items\" list");
    PostPage page;
    page.posts.reserve(qsizetype(items->size()));
    ServerList list =
        readServerList<Post>(kindPost, *items, [&](json, Post &&post) { page.posts.append(std::move(post)); });
    page.ids = std::move(list.keepIds);
    page.complete = list.complete;
    page.next = nextCursor(answer);
    return page;
}

// One page of "/api/posts". A plain function, so the coroutines that await it
// hold no locals for its arguments.
QCoro::Task<PostPage> fetchPostPage(ApiClient *api, json query) {
    return api->getAndRead<PostPage>(QString::fromUtf8("/api/posts"), std::move(query), readItems);
}

}  // namespace

QCoro::Task<> Repository::_syncPostWindow(Instant from, Instant to) {
    QStringList seen;
    std::optional<QString> cursor;
    // Every page read, and every element of them named by its id.
    bool complete = true;
    bool lastPage = false;
    for (int page = 0; page < windowMaxPages; ++page) {
        json query = json::object();
        query["from"] = utf8(models::formatInstant(from));
        query["to"] = utf8(models::formatInstant(to));
        query["limit"] = windowPageLimit;
        if (cursor)
            query["cursor"] = utf8(*cursor);
        PostPage items = co_await fetchPostPage(_api, std::move(query));
        seen += items.ids;
        complete = complete && items.complete;
        co_await _storeServerPosts(std::move(items.posts));
        cursor = items.next;
        if (!cursor) {
            lastPage = true;
            break;
        }
    }
    // When the page cap ended the loop early, the seen set misses the later
    // pages: pruning now would delete posts the server still has.
    if (!complete || !lastPage)
        co_return;
    co_await _db->deletePostsInWindow(from, to, seen);
}

QCoro::Task<> Repository::_syncPostList(json query) {
    query["limit"] = listLimit;
    PostPage items = co_await fetchPostPage(_api, std::move(query));
    co_await _storeServerPosts(std::move(items.posts));
}

QCoro::Task<> Repository::_storeServerPosts(QList<Post> posts) {
    if (posts.isEmpty())
        co_return;
    // One read of the queue instead of one per post.
    QSet<QString> queued;
    for (const OutboxData &op : co_await _db->pendingOps())
        queued.insert(op.postId);

    QList<CachedEntity> rows;
    rows.reserve(posts.size());
    for (const Post &server : posts) {
        if (!queued.contains(server.id)) {
            _knownVersions.insert(server.id, server.version);
            rows.append(postEntity(server));
            continue;
        }
        // While changes are queued, the next one builds on the newest version
        // seen: a list fetched before the last answer may arrive after it.
        // (Once a rejection drops the queue, the server's copy counts again.)
        int version = server.version;
        if (const std::optional<int> known = _knownVersions.find(server.id))
            version = std::max(version, *known);
        _knownVersions.insert(server.id, version);
        const std::optional<json> cached = co_await _db->getEntity(server.id);
        // Queued operations for a post the cache no longer holds: it was
        // deleted here, and the server's copy must not bring it back.
        if (!cached)
            continue;
        std::optional<Post> local = decodePost(*cached);
        if (!local) {
            // The cached copy is damaged: the server's copy replaces it.
            reportSkipped(kindPost, server.id, "the cached copy does not decode");
            rows.append(postEntity(server));
            continue;
        }
        rows.append(postEntity(local->copyWith({.version = version})));
    }
    if (!rows.isEmpty())
        co_await _db->upsertAll(std::move(rows));
}

QCoro::Task<> Repository::refreshPost(QString id) { co_await _refreshPost(std::move(id)); }

QCoro::Task<bool> Repository::_refreshPost(QString id) {
    std::optional<json> answer;
    bool gone = false;
    try {
        answer = co_await _api->get(QStringLiteral("/api/posts/") + id);
    } catch (const ApiException &e) {
        gone = e.status() == 404;
    }
    if (answer) {
        std::optional<Post> post = decodePost(*answer);
        if (post)
            co_await _storeServerPosts(QList<Post>(1, *post));
        else
            reportSkipped(kindPost, id, "the server's copy does not decode");
    } else if (gone) {
        co_await _db->deleteEntity(kindPost, id);
    }
    co_return !gone;
}

QCoro::Task<std::optional<QString>> Repository::loadMore(json query, QString cursor) {
    if (!query.is_object())
        query = json::object();
    query["limit"] = loadMoreLimit;
    // The first page has no cursor (a null text); "cursor=" would name none.
    query["cursor"] = cursor.isNull() ? json(nullptr) : json(utf8(cursor));
    PostPage items = co_await fetchPostPage(_api, std::move(query));
    co_await _storeServerPosts(std::move(items.posts));
    co_return items.next;
}

// ---- watched streams ----

std::optional<Post> Repository::decodeListedPost(const json &row) {
    try {
        return Post::fromJson(row);
    } catch (const std::exception &e) {
        reportSkipped(kindPost, idOf(row), e.what());
        return std::nullopt;
    }
}

std::unique_ptr<Watch> Repository::watchPosts(const PostFilter &filter, WatchCallback<QList<Post>> onResult) {
    // Decoded on the cache's worker, and only the rows that changed: a long
    // list costs the interface thread nothing to re-deliver.
    return _db->watchPostsAs<Post>(
        filter, [](json &row) { return decodeListedPost(row); }, std::move(onResult));
}

std::unique_ptr<Watch> Repository::watchPosts(const PostQuery &query, WatchCallback<QList<Post>> onResult) {
    return watchPosts(query.toFilter(), std::move(onResult));
}

std::unique_ptr<Watch> Repository::watchPostDays(const PostDaysFilter &filter, WatchCallback<QList<PostDay>> onResult) {
    return _db->watchPostDays<QList<PostDay>>(
        filter,
        [](QList<PostDayRows> &&rows) {
            QList<PostDay> days;
            days.reserve(rows.size());
            for (PostDayRows &row : rows) {
                PostDay day;
                day.count = row.count;
                day.failed = row.failed;
                day.clientIds = std::move(row.clientIds);
                for (qsizetype i = 0; i < row.first.size(); ++i) {
                    if (std::optional<Post> post = decodeListedPost(row.first[i])) {
                        day.first.append(std::move(*post));
                        day.firstPrints.append(row.firstPrints.value(i));
                    }
                }
                days.append(std::move(day));
            }
            return days;
        },
        std::move(onResult));
}

std::unique_ptr<Watch> Repository::watchPost(const QString &id, WatchCallback<std::optional<Post>> onResult) {
    return _db->watchEntity(id, [onResult = std::move(onResult)](const DbResult<std::optional<json>> &row) {
        using R = DbResult<std::optional<Post>>;
        if (!row) {
            onResult(R::fail(row.error()));
            return;
        }
        if (!row.value()) {
            onResult(R::ok(std::nullopt));
            return;
        }
        std::optional<Post> post;
        QString error;
        try {
            post = Post::fromJson(**row);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        onResult(post ? R::ok(std::move(post)) : R::fail(error));
    });
}

namespace {

QList<Client> sortedClients(const QList<json> &rows) {
    QList<Client> clients = decodeEach<Client>(kindClient, rows);
    // QString's operator< compares UTF-16 code units: "Z" before "a".
    std::stable_sort(clients.begin(), clients.end(), [](const Client &a, const Client &b) { return a.name < b.name; });
    return clients;
}

}  // namespace

std::unique_ptr<Watch> Repository::watchClients(WatchCallback<QList<Client>> onResult) {
    return watchClientsAs<QList<Client>>([](QList<Client> clients) { return clients; }, std::move(onResult));
}

std::unique_ptr<Watch> Repository::watchAccounts(WatchCallback<QList<Account>> onResult) {
    return watchAccountsAs<QList<Account>>([](QList<Account> accounts) { return accounts; }, std::move(onResult));
}

std::unique_ptr<Watch> Repository::_watchClientsAs(std::function<std::any(QList<Client>)> make,
                                                   WatchCallback<std::any> onResult) {
    return decodedWatch<std::any>(
        [this](WatchCallback<QList<json>> cb) { return _db->watchKind(kindClient, std::move(cb)); },
        std::move(onResult), [make = std::move(make)](const QList<json> &rows) { return make(sortedClients(rows)); });
}

std::unique_ptr<Watch> Repository::_watchAccountsAs(std::function<std::any(QList<Account>)> make,
                                                    WatchCallback<std::any> onResult) {
    return decodedWatch<std::any>(
        [this](WatchCallback<QList<json>> cb) { return _db->watchKind(kindAccount, std::move(cb)); },
        std::move(onResult),
        [make = std::move(make)](const QList<json> &rows) { return make(decodeEach<Account>(kindAccount, rows)); });
}

std::unique_ptr<Watch> Repository::watchPendingCount(WatchCallback<std::int64_t> onResult) {
    return _db->watchPendingCount(std::move(onResult));
}

// ---- live events ----

void Repository::_onLive(const LiveEvent &event) {
    if (_disposed)
        return;
    const QString &name = event.name;
    if (name == QLatin1String("post.updated") || name == QLatin1String("post.deleted")) {
        auto it = event.data.is_object() ? event.data.find("id") : event.data.end();
        if (it == event.data.end() || !it->is_string())
            return;
        const QString id = textOf(*it);
        if (name == QLatin1String("post.updated"))
            _queueRefresh(id);
        else
            async::spawn(_db->deleteEntity(kindPost, id));
    } else if (name == QLatin1String("account.updated") || name == QLatin1String("resync")) {
        // A reconnect right after a sync has nothing to catch up on; a
        // stream that keeps breaking would otherwise sync every time.
        // After a failed sync there is: the stream coming back is the first
        // sign that the server is.
        if (event.synthetic && !_lastSyncFailed &&
            (_syncing || (_lastSyncEnded.isValid() && _lastSyncEnded.elapsed() < resyncQuiet.count())))
            return;
        _resyncTimer.start(resyncDelay);
    } else if (name == QLatin1String("notification")) {
        emit notification(event);
    }
}

void Repository::_queueRefresh(const QString &id) {
    _burstTimer.start(burstQuiet);
    // The full sync at the end of the burst brings this change too.
    if (_burstOverflowed)
        return;
    if (_refreshRunning.contains(id)) {
        _refreshAgain.insert(id);
        return;
    }
    if (_refreshWaiting.contains(id) || _burstUnknown.contains(id))
        return;
    if (_refreshWaiting.size() >= maxWaitingRefreshes) {
        _refreshOrder.clear();
        _refreshWaiting.clear();
        _refreshAgain.clear();
        _burstOverflowed = true;
        // Not restarted by later events: one sync now, one when the burst ends.
        if (!_resyncTimer.isActive())
            _resyncTimer.start(resyncDelay);
        return;
    }
    _refreshOrder.append(id);
    _refreshWaiting.insert(id);
    _pumpRefreshes();
}

void Repository::_endBurst() {
    _burstUnknown.clear();
    if (std::exchange(_burstOverflowed, false) && !_disposed) {
        _burstSyncPending = true;
        _resyncTimer.start(resyncDelay);
    }
}

void Repository::_pumpRefreshes() {
    while (!_disposed && _refreshRunning.size() < maxParallelRefreshes && !_refreshOrder.isEmpty()) {
        const QString id = _refreshOrder.takeFirst();
        _refreshWaiting.remove(id);
        _refreshRunning.insert(id);
        async::spawn(_runRefresh(id));
    }
}

QCoro::Task<> Repository::_runRefresh(QString id) {
    QPointer<Repository> self(this);
    bool known = true;
    try {
        known = co_await _refreshPost(id);
    } catch (...) {
        // Reported like any fire-and-forget failure would be, then on to the next.
        async::reportUncaught(std::current_exception());
    }
    if (!self)
        co_return;
    _refreshRunning.remove(id);
    if (!known && _burstTimer.isActive())
        _burstUnknown.insert(id);
    if (_refreshAgain.remove(id) && known && !_refreshWaiting.contains(id)) {
        _refreshOrder.append(id);
        _refreshWaiting.insert(id);
    }
    _pumpRefreshes();
}

// ---- post changes ----

QCoro::Task<> Repository::_enqueue(QString op, QString postId, int baseVersion, std::optional<json> body) {
    json payload = json::object();
    payload["base_version"] = baseVersion;
    if (body)
        payload["body"] = std::move(*body);
    co_await _db->enqueue(std::move(op), std::move(postId), std::move(payload));
    _kick();
}

QCoro::Task<Post> Repository::createPost(QString action, QString caption, Client client, QList<PostMedia> media,
                                         QList<PostTarget> targets, QString timeZone,
                                         std::optional<Instant> scheduledAt) {
    const Instant now = Instant::now();
    const QString id = repository::newId();
    if (action == QLatin1String("queue")) {
        if (auto slot = co_await nextFreeSlot(client))
            scheduledAt = slot;
    } else if (action == QLatin1String("publish_now")) {
        scheduledAt = now;
    }

    Post post;
    post.id = id;
    post.clientId = client.id;
    post.status = action == QLatin1String("draft") ? QStringLiteral("draft") : QStringLiteral("scheduled");
    post.caption = caption;
    post.timezone = timeZone;
    post.version = 1;
    post.createdAt = now;
    post.updatedAt = now;
    post.scheduledAt = scheduledAt;
    post.lastError = QString();
    post.targets = targets;
    post.media = media;
    post.pending = true;
    post.approvalState = QStringLiteral("none");
    co_await _db->upsertAll(QList<CachedEntity>(1, postEntity(post)));

    json body = json::object();
    body["id"] = utf8(id);
    body["client_id"] = utf8(client.id);
    body["caption"] = utf8(caption);
    body["targets"] = targetsBody(targets);
    body["media"] = mediaBody(media);
    body["scheduled_at"] = instantOrNull(scheduledAt);
    body["timezone"] = utf8(timeZone);
    body["action"] = action == QLatin1String("queue") ? std::string("schedule") : utf8(action);
    co_await _enqueue(QStringLiteral("create"), id, 1, std::move(body));
    co_return post;
}

QCoro::Task<> Repository::updatePost(Post post, QString caption, QList<PostMedia> media,
                                     std::optional<Instant> scheduledAt, QList<PostTarget> targets) {
    const Post changed =
        post.copyWith({.caption = caption, .media = media, .scheduledAt = scheduledAt, .targets = targets});
    co_await _db->upsertAll(QList<CachedEntity>(1, postEntity(changed)));
    json body = json::object();
    body["caption"] = utf8(caption);
    body["targets"] = targetsBody(targets);
    body["media"] = mediaBody(media);
    if (scheduledAt)
        body["scheduled_at"] = utf8(models::formatInstant(*scheduledAt));
    co_await _enqueue(QStringLiteral("update"), post.id, post.version, std::move(body));
}

QCoro::Task<> Repository::_transition(Post post, QString op, Post changed, json body) {
    co_await _db->upsertAll(QList<CachedEntity>(1, postEntity(changed)));
    co_await _enqueue(std::move(op), post.id, post.version, std::move(body));
}

QCoro::Task<> Repository::schedule(Post post, Instant at) {
    Post changed = post.copyWith({.scheduledAt = at, .status = QStringLiteral("scheduled")});
    co_await _transition(std::move(post), QStringLiteral("schedule"), std::move(changed),
                         objectOf("scheduled_at", utf8(models::formatInstant(at))));
}

QCoro::Task<> Repository::unschedule(Post post) {
    Post changed = post.copyWith({.status = QStringLiteral("draft")});
    co_await _transition(std::move(post), QStringLiteral("unschedule"), std::move(changed), json::object());
}

QCoro::Task<> Repository::publishNow(Post post) {
    Post changed = post.copyWith({.scheduledAt = Instant::now(), .status = QStringLiteral("scheduled")});
    co_await _transition(std::move(post), QStringLiteral("publish_now"), std::move(changed), json::object());
}

QCoro::Task<> Repository::retry(Post post) {
    Post changed = post.copyWith({.lastError = QString(), .status = QStringLiteral("scheduled")});
    co_await _transition(std::move(post), QStringLiteral("retry"), std::move(changed), json::object());
}

QCoro::Task<> Repository::deletePost(Post post) {
    co_await _db->deleteEntity(kindPost, post.id);
    co_await _enqueue(QStringLiteral("delete"), post.id, post.version, std::nullopt);
}

QCoro::Task<> Repository::duplicate(Post post) {
    std::optional<Client> client;
    for (const json &row : co_await _db->readKind(kindClient)) {
        if (idOf(row) == post.clientId) {
            client = Client::fromJson(row);
            break;
        }
    }
    if (!client)
        throw RepositoryError("The post's client is not in the cache.");
    QList<PostTarget> targets;
    for (const PostTarget &t : post.targets) {
        PostTarget copy;
        copy.id = QString();
        copy.accountId = t.accountId;
        copy.captionOverride = t.captionOverride;
        copy.options = t.options;
        copy.status = QStringLiteral("pending");
        targets.append(std::move(copy));
    }
    co_await createPost(QStringLiteral("draft"), post.caption, *client, post.media, targets, post.timezone);
    _emitNotice(Notice{QStringLiteral("Duplicated as a new draft"), false});
}

// ---- the outbox drain ----

void Repository::_kick() {
    if (_disposed)
        return;
    QTimer::singleShot(0, this, [this] { async::spawn(drainOutbox()); });
}

QCoro::Task<> Repository::drainOutbox() {
    return _drainInFlight->run([this] { return _drain(); });
}

bool Repository::_signedIn() {
    TokenStore *tokens = _api ? _api->tokens() : nullptr;
    return !tokens || _api->isAuthorised();
}

QCoro::Task<json> Repository::_send(QString op, QString postId, int version, json body) {
    const QString path = QStringLiteral("/api/posts/") + postId;
    if (op == QLatin1String("create"))
        co_return co_await _api->post(QStringLiteral("/api/posts"), std::move(body));
    if (op == QLatin1String("update")) {
        body["version"] = version;
        co_return co_await _api->patch(path, std::move(body));
    }
    if (op == QLatin1String("schedule")) {
        body["version"] = version;
        co_return co_await _api->post(path + QStringLiteral("/schedule"), std::move(body));
    }
    if (op == QLatin1String("unschedule"))
        co_return co_await _api->post(path + QStringLiteral("/unschedule"), objectOf("version", version));
    if (op == QLatin1String("publish_now"))
        co_return co_await _api->post(path + QStringLiteral("/publish-now"), objectOf("version", version));
    if (op == QLatin1String("retry"))
        co_return co_await _api->post(path + QStringLiteral("/retry"), objectOf("version", version));
    if (op == QLatin1String("delete"))
        co_return co_await _api->del(path, objectOf("version", utf8(QString::number(version))));
    throw RepositoryError("Unknown outbox operation: " + utf8(op));
}

QCoro::Task<> Repository::_drain() {
    for (;;) {
        // Signed out (here or remotely): the queue waits for the next sign-in
        // instead of meeting 401s that would look like rejections.
        if (_disposed || !_signedIn())
            co_return;
        const QList<OutboxData> ops = co_await _db->pendingOps();
        if (ops.isEmpty())
            co_return;
        const OutboxData row = ops.first();

        const json payload = json::parse(row.payload.toStdString());
        int version = 1;
        if (auto base = payload.find("base_version"); base != payload.end() && base->is_number_integer())
            version = base->get<int>();
        if (auto answered = _answeredVersions.constFind(row.postId); answered != _answeredVersions.cend())
            version = std::max(version, *answered);
        json body = json::object();
        if (auto b = payload.find("body"); b != payload.end() && b->is_object())
            body = *b;

        const bool isDelete = row.op == QLatin1String("delete");
        json answer;
        std::optional<ApiException> failure;
        bool unreadable = false;
        try {
            answer = co_await _send(row.op, row.postId, version, std::move(body));
        } catch (const ApiException &e) {
            failure = e;
        } catch (const json::exception &) {
            unreadable = true;  // a 2xx whose body is not JSON
        }
        // A success must carry the post; without it nothing says the server
        // kept the change, so the row stays and is sent again later.
        std::optional<Post> stored;
        if (!failure && !isDelete && !unreadable)
            stored = decodePost(answer);
        if (!failure && !isDelete && !stored) {
            co_await _db->bumpAttempts(row.seq);
            _scheduleDrain();
            co_return;
        }
        if (failure) {
            const ApiException &e = *failure;
            const int status = e.status();
            if (status == 401) {
                // The session is gone or could not be renewed just now: not a
                // verdict on the operation, so it stays queued.
                co_await _db->bumpAttempts(row.seq);
                if (_signedIn() && e.code() != QLatin1String("signed_out"))
                    _scheduleDrain();
                co_return;
            }
            if (status >= 300 && status <= 399) {
                // A redirect is no verdict on the change: it stays queued,
                // and so does everything behind it, until a later kick.
                co_await _db->bumpAttempts(row.seq);
                co_return;
            }
            // Only a client error is a verdict; anything else (a body too
            // large to read included) is tried again later.
            if (isTryLater(status) || status < 400) {
                co_await _db->bumpAttempts(row.seq);
                if (status == 0)
                    _setOnline(false);
                _scheduleDrain();
                co_return;
            }
            if (!(isDelete && status == 404)) {
                co_await _db->removeOpsFor(row.postId);
                _answeredVersions.remove(row.postId);
                co_await _clearPending(row.postId);
                co_await refreshPost(row.postId);
                _emitNotice(Notice{notSavedPrefix + e.message(), true});
                continue;
            }
        }

        if (isDelete) {
            _knownVersions.remove(row.postId);
            _answeredVersions.remove(row.postId);
            co_await _db->removeOp(row.seq);
            // An earlier answer may have been stored after the local delete.
            co_await _db->deleteEntity(kindPost, row.postId);
        } else {
            co_await _db->removeAnsweredOp(row.seq, row.postId, stored->version);
            _answeredVersions.insert(row.postId, stored->version);
            co_await _storeServerPosts(QList<Post>(1, *stored));
        }
        _setOnline(true);
        _drainBackoff = 0;
    }
}

QCoro::Task<> Repository::_clearPending(QString postId) {
    const std::optional<json> cached = co_await _db->getEntity(postId);
    std::optional<Post> post;
    if (cached)
        post = decodePost(*cached);
    if (!post || !post->pending)
        co_return;
    post->pending = false;
    co_await _db->upsertAll(QList<CachedEntity>(1, postEntity(*post)));
}

void Repository::_scheduleDrain() {
    if (_disposed)
        return;
    _drainBackoff = std::min(_drainBackoff + 1, maxDrainBackoff);
    _cancelDrainTimer();
    const quint64 id = _nextTimerId++;
    _drainTimerId = id;
    QPointer<Repository> self(this);
    _scheduler(std::chrono::seconds(1LL << _drainBackoff), [self, id] {
        if (!self || self->_drainTimerId != id)
            return;
        self->_drainTimerId = 0;
        async::spawn(self->drainOutbox());
    });
}

void Repository::_cancelDrainTimer() { _drainTimerId = 0; }

// ---- next free slot ----

QCoro::Task<std::optional<Instant>> Repository::nextFreeSlot(Client client, std::optional<Instant> after) {
    if (client.postingTimes.isEmpty())
        co_return std::nullopt;
    Instant from = Instant::now();
    if (after && *after > from)
        from = *after;

    PostFilter filter;
    filter.clientId = client.id;
    filter.statuses = QStringList{QStringLiteral("scheduled"), QStringLiteral("publishing")};
    filter.from = from;
    filter.limit = slotTakenScanLimit;
    QSet<std::int64_t> taken;
    const QList<json> rows = co_await _db->readPosts(filter);
    for (const Post &p : decodePosts(rows)) {
        if (p.scheduledAt)
            taken.insert(cutToMinute(*p.scheduledAt).micros());
    }

    struct Slot {
        int hour, minute;
    };
    QList<Slot> times;
    for (const QString &text : client.postingTimes) {
        const QStringList parts = text.split(QLatin1Char(':'));
        bool okHour = false, okMinute = false;
        const int hour = parts.size() == 2 ? parts[0].toInt(&okHour) : 0;
        const int minute = parts.size() == 2 ? parts[1].toInt(&okMinute) : 0;
        // A malformed entry is no posting time.
        if (okHour && okMinute && hour >= 0 && hour < 24 && minute >= 0 && minute < 60)
            times.append(Slot{hour, minute});
    }

    const format::ZonedTime start = format::inZone(from, client.timezone);
    for (int day = 0; day < slotSearchDays; ++day) {
        for (const Slot &t : times) {
            const Instant candidate =
                format::fromZone(client.timezone, start.year(), start.month(), start.day() + day, t.hour, t.minute);
            if (candidate > from && !taken.contains(candidate.micros()))
                co_return candidate;
        }
    }
    co_return std::nullopt;
}

// ---- composer drafts ----

static QString draftKey(const QString &key) { return QStringLiteral("composer:") + key; }

QCoro::Task<std::optional<json>> Repository::loadComposerDraft(QString key) {
    const std::optional<QString> text = co_await _db->getKv(draftKey(key));
    if (!text)
        co_return std::nullopt;
    json value = json::parse(text->toStdString(), nullptr, false);
    if (!value.is_object())
        co_return std::nullopt;
    co_return value;
}

QCoro::Task<> Repository::saveComposerDraft(QString key, json snapshot) {
    co_await _db->setKv(draftKey(key), QString::fromStdString(snapshot.dump()));
}

QCoro::Task<> Repository::clearComposerDraft(QString key) { co_await _db->setKv(draftKey(key), std::nullopt); }
