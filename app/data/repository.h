#pragma once

#include "base/instant.h"
#include "base/json.h"
#include "data/api/live_events.h"
#include "data/cache/app_db.h"
#include "data/models.h"
#include "data/version_table.h"

#include <QtQml/qqmlregistration.h>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

class ApiClient;

namespace async {
template <typename T>
class SingleFlight;
}

namespace repository {

// A post id made on this device: 8 secure random bytes as 16 lower-case hex
// digits.
QString newId();

}  // namespace repository

// A message for the app shell.
struct Notice {
    Q_GADGET
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(bool error MEMBER error)
public:
    QString message{};
    bool error = false;

    friend bool operator==(const Notice &, const Notice &) = default;
};
Q_DECLARE_METATYPE(Notice)

// The key of a watched post list.
struct PostQuery {
    std::optional<QString> clientId{};
    QString statuses{};  // joined by ",", "" for any status
    std::optional<Instant> from{};
    std::optional<Instant> to{};
    bool descending = false;
    int limit = 0;
    // `from` and `to` bound the calendar time rather than the sort time
    // (see PostFilter::byDayTime).
    bool byDayTime = false;

    friend bool operator==(const PostQuery &, const PostQuery &) = default;

    // The cache's filter: "" means no status filter.
    PostFilter toFilter() const;
};
Q_DECLARE_METATYPE(PostQuery)

size_t qHash(const PostQuery &query, size_t seed = 0) noexcept;

// A calendar day's count and first posts (see AppDb::watchPostDays).
using PostDay = PostDayOf<Post>;

// A post operation that could not even be queued (such as duplicating a post
// whose client is not cached).
class RepositoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Offline-first access to clients, accounts and posts. Screens watch the
// cache; this fills it from the server, writes local post changes to it at
// once and sends them through the outbox in queue order.
class Repository : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
public:
    // Debounce of the full sync asked for by live events. Tests shorten it.
    static inline std::chrono::milliseconds resyncDelay{400};
    // The "resync" made by a reconnect starts no full sync while one finished
    // less than this ago. Tests shorten it.
    static inline std::chrono::milliseconds resyncQuiet{10000};
    // Watched clients and accounts lists this long are decoded and sorted on a
    // pool thread: hundreds of thousands of records would hold the window
    // for seconds. Benchmarks raise it to see the difference.
    static inline qsizetype offThreadDecodeRows = 2000;
    // Live post refreshes running at once; more wait their turn.
    static constexpr int maxParallelRefreshes = 4;
    // Past this many posts waiting for a live refresh, one full sync costs
    // less than the single fetches: the backlog is dropped for it. Tests
    // shorten it.
    static inline int maxWaitingRefreshes = 300;
    // Live post events closer together than this are one burst: an id the
    // server did not have is not asked for again in the same burst, and a
    // burst that overflowed the backlog ends with a full sync. Tests shorten it.
    static inline std::chrono::milliseconds burstQuiet{3000};
    // The post window of a full sync, around now.
    static constexpr std::int64_t windowBeforeSeconds = 3024000;  // 35 days
    static constexpr std::int64_t windowAfterSeconds = 12960000;  // 150 days
    static constexpr int windowPageLimit = 200;
    static constexpr int windowMaxPages = 25;
    static constexpr int listLimit = 200;
    static constexpr int loadMoreLimit = 100;
    // Outbox retries wait 2^backoff seconds, backoff at most this.
    static constexpr int maxDrainBackoff = 6;
    static constexpr int slotSearchDays = 90;
    static constexpr int slotTakenScanLimit = 2000;

    // Starts a one-shot timer that calls `fire` after `delay`. The default
    // uses QTimer; tests put in their own to see the delays and fire by hand.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)>;

    Repository(AppDb *db, ApiClient *api, LiveEvents *live, QObject *parent = nullptr);
    ~Repository() override;

    AppDb *db() const { return _db; }
    ApiClient *api() const { return _api; }
    LiveEvents *live() const { return _live; }

    bool online() const { return _online; }
    bool syncing() const { return _syncing; }
    // The last server version seen of each post in this process.
    const VersionTable &knownVersions() const { return _knownVersions; }
    int drainBackoff() const { return _drainBackoff; }
    bool isDrainScheduled() const { return _drainTimerId != 0; }
    bool isDraining() const;
    void setScheduler(Scheduler scheduler);

    // Sync and lists. A syncAll while one runs returns at once; should the
    // running one fail, it runs once more afterwards.
    QCoro::Task<> syncAll();
    QCoro::Task<> refreshPost(QString id);
    // The next cursor, or none at the end.
    QCoro::Task<std::optional<QString>> loadMore(json query, QString cursor);

    // Watched streams: the current result at once, then after every write to
    // the tables read. Each emission is decoded afresh; a row that does not
    // decode makes that emission an error. Destroying the handle stops it.
    [[nodiscard]] std::unique_ptr<Watch> watchPosts(const PostFilter &filter, WatchCallback<QList<Post>> onResult);
    [[nodiscard]] std::unique_ptr<Watch> watchPosts(const PostQuery &query, WatchCallback<QList<Post>> onResult);
    // A post list with the rows a screen shows for it, in list order.
    template <class Row>
    struct PostRows {
        QList<Post> posts;
        QList<Row> rows;
    };
    // watchPosts with each post made into the caller's row where it is
    // decoded (the cache's worker), given the post's stored text; a post
    // whose text did not change is neither decoded nor made again, and the
    // lists arrive ready, shared with the worker's.
    template <class Row>
    [[nodiscard]] std::unique_ptr<Watch> watchPostRows(const PostQuery &query,
                                                       std::function<Row(const Post &post, std::string_view text)> make,
                                                       WatchCallback<PostRows<Row>> onResult) {
        using Made = std::pair<Post, Row>;
        AppDb::RowDecoder d;
        d.decode = [make = std::move(make)](json &row, std::string_view text) -> std::shared_ptr<const void> {
            std::optional<Post> post = decodeListedPost(row);
            if (!post)
                return nullptr;
            Row made = make(*post, text);
            return std::make_shared<const Made>(std::move(*post), std::move(made));
        };
        d.collect = [](const QList<std::shared_ptr<const void>> *records, const QString &error) -> std::any {
            if (!records)
                return DbResult<PostRows<Row>>::fail(error);
            PostRows<Row> out;
            out.posts.reserve(records->size());
            out.rows.reserve(records->size());
            for (const std::shared_ptr<const void> &r : *records) {
                if (!r)
                    continue;
                const Made &m = *static_cast<const Made *>(r.get());
                out.posts.append(m.first);
                out.rows.append(m.second);
            }
            return DbResult<PostRows<Row>>::ok(std::move(out));
        };
        return _db->watchPostsDecoded(query.toFilter(), std::move(d),
                                      [onResult = std::move(onResult)](const std::any &r) {
                                          onResult(std::any_cast<const DbResult<PostRows<Row>> &>(r));
                                      });
    }
    // The calendar's days, their first posts decoded on the cache's worker.
    [[nodiscard]] std::unique_ptr<Watch> watchPostDays(const PostDaysFilter &filter,
                                                       WatchCallback<QList<PostDay>> onResult);
    // A cached post of a list; one that does not decode is reported and left out.
    static std::optional<Post> decodeListedPost(const json &row);
    [[nodiscard]] std::unique_ptr<Watch> watchPost(const QString &id, WatchCallback<std::optional<Post>> onResult);
    // Sorted by name, by character codes.
    [[nodiscard]] std::unique_ptr<Watch> watchClients(WatchCallback<QList<Client>> onResult);
    [[nodiscard]] std::unique_ptr<Watch> watchAccounts(WatchCallback<QList<Account>> onResult);
    // The same lists with what `make` makes of each, made where the list is
    // decoded (a pool thread for a long one), so the caller's rows cost the
    // interface thread nothing.
    template <class R>
    [[nodiscard]] std::unique_ptr<Watch> watchClientsAs(std::function<R(QList<Client>)> make,
                                                        WatchCallback<R> onResult) {
        return _watchClientsAs(erased(std::move(make)), unerased(std::move(onResult)));
    }
    template <class R>
    [[nodiscard]] std::unique_ptr<Watch> watchAccountsAs(std::function<R(QList<Account>)> make,
                                                         WatchCallback<R> onResult) {
        return _watchAccountsAs(erased(std::move(make)), unerased(std::move(onResult)));
    }
    [[nodiscard]] std::unique_ptr<Watch> watchPendingCount(WatchCallback<std::int64_t> onResult);

    // Post changes. Each completes once the cache and the outbox are written;
    // the drain sends them later.
    // action: "draft", "schedule", "publish_now" or "queue".
    QCoro::Task<Post> createPost(QString action, QString caption, Client client, QList<PostMedia> media,
                                 QList<PostTarget> targets, QString timeZone,
                                 std::optional<Instant> scheduledAt = std::nullopt);
    // A scheduled time of none keeps the post's own.
    QCoro::Task<> updatePost(Post post, QString caption, QList<PostMedia> media, std::optional<Instant> scheduledAt,
                             QList<PostTarget> targets);
    QCoro::Task<> schedule(Post post, Instant at);
    QCoro::Task<> unschedule(Post post);
    QCoro::Task<> publishNow(Post post);
    QCoro::Task<> retry(Post post);
    QCoro::Task<> deletePost(Post post);
    // A new draft copy; fails with RepositoryError when the client is not cached.
    QCoro::Task<> duplicate(Post post);

    // Sends the outbox in order; every caller shares the running drain.
    QCoro::Task<> drainOutbox();

    // The client's first free posting time after now (or `after` when later),
    // within 90 days; none when there is none.
    QCoro::Task<std::optional<Instant>> nextFreeSlot(Client client, std::optional<Instant> after = std::nullopt);

    // Composer drafts under "composer:" + key.
    QCoro::Task<std::optional<json>> loadComposerDraft(QString key);
    QCoro::Task<> saveComposerDraft(QString key, json snapshot);
    QCoro::Task<> clearComposerDraft(QString key);

    // Stops listening and cancels the timers; no signal is emitted after it.
    void dispose();

signals:
    void onlineChanged(bool online);
    void syncingChanged(bool syncing);
    void notice(const Notice &notice);
    // Live events named "notification".
    void notification(const LiveEvent &event);

private:
    template <class T, class R>
    static std::function<std::any(QList<T>)> erased(std::function<R(QList<T>)> make) {
        return [make = std::move(make)](QList<T> items) { return std::any(make(std::move(items))); };
    }
    template <class R>
    static WatchCallback<std::any> unerased(WatchCallback<R> onResult) {
        return [onResult = std::move(onResult)](const DbResult<std::any> &r) {
            onResult(r ? DbResult<R>::ok(std::any_cast<const R &>(*r)) : DbResult<R>::fail(r.error()));
        };
    }
    std::unique_ptr<Watch> _watchClientsAs(std::function<std::any(QList<Client>)> make,
                                           WatchCallback<std::any> onResult);
    std::unique_ptr<Watch> _watchAccountsAs(std::function<std::any(QList<Account>)> make,
                                            WatchCallback<std::any> onResult);
    QCoro::Task<> _syncAll();
    QCoro::Task<> _syncPostWindow(Instant from, Instant to);
    QCoro::Task<> _syncPostList(json query);
    QCoro::Task<> _storeServerPosts(QList<Post> posts);
    void _onLive(const LiveEvent &event);
    void _queueRefresh(const QString &id);
    void _pumpRefreshes();
    QCoro::Task<> _runRefresh(QString id);
    // True when the server still has the post.
    QCoro::Task<bool> _refreshPost(QString id);
    void _endBurst();
    // A post rejected by the server is no longer waiting to be sent, whether
    // or not its reload works.
    QCoro::Task<> _clearPending(QString postId);

    QCoro::Task<> _enqueue(QString op, QString postId, int baseVersion, std::optional<json> body);
    QCoro::Task<> _transition(Post post, QString op, Post changed, json body);
    void _kick();
    QCoro::Task<> _drain();
    QCoro::Task<json> _send(QString op, QString postId, int version, json body);
    void _scheduleDrain();
    void _cancelDrainTimer();
    bool _signedIn();

    void _setOnline(bool online);
    void _setSyncing(bool syncing);
    void _emitNotice(Notice notice);

    AppDb *_db;
    ApiClient *_api;
    LiveEvents *_live;
    QMetaObject::Connection _liveSub;
    bool _online = true;
    bool _syncing = false;
    bool _disposed = false;
    VersionTable _knownVersions;
    std::unique_ptr<async::SingleFlight<void>> _drainInFlight;
    quint64 _drainTimerId = 0;  // 0: no retry pending
    quint64 _nextTimerId = 1;
    QTimer _resyncTimer;
    int _drainBackoff = 0;
    Scheduler _scheduler;
    QElapsedTimer _lastSyncEnded;  // invalid until a sync has finished
    // The last sync failed: the next stream open has something to catch up on.
    bool _lastSyncFailed = false;
    // A sync was asked for while one ran; it runs again if that one failed.
    bool _syncAskedAgain = false;
    // The version each post's latest change from this device was answered
    // with. A queued change is sent with its own base version, moved forward
    // only by these: a newer version from anyone else must meet the
    // server's conflict check, not overwrite it.
    QHash<QString, int> _answeredVersions;
    // Live refreshes: ids waiting (in arrival order and as a set), ids being
    // fetched, and ids that changed again while being fetched.
    QList<QString> _refreshOrder;
    QSet<QString> _refreshWaiting;
    QSet<QString> _refreshRunning;
    QSet<QString> _refreshAgain;
    // Ids of this burst the server did not have.
    QSet<QString> _burstUnknown;
    // This burst dropped its backlog for a full sync.
    bool _burstOverflowed = false;
    // Set when a burst ends, cleared by the next sync to start.
    bool _burstSyncPending = false;
    QTimer _burstTimer;
};
