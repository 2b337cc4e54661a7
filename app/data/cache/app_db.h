#pragma once

#include "base/instant.h"
#include "base/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <variant>

// A failed cache operation: the database's own message (or why opening failed).
class DbException : public std::runtime_error {
public:
    explicit DbException(const QString &message, int code = 0)
        : std::runtime_error(message.toStdString()), _message(message), _code(code) {}
    const QString &message() const { return _message; }
    // SQLite's result code, 0 when the failure did not come from SQLite.
    int code() const { return _code; }

private:
    QString _message;
    int _code;
};

// What a watched query delivers: its current result, or the error that
// replaced it (a failed statement, a stored JSON value that is not an object).
template <class T>
class DbResult {
public:
    static DbResult ok(T value) { return DbResult(std::in_place_index<0>, std::move(value)); }
    static DbResult fail(QString message) { return DbResult(std::in_place_index<1>, std::move(message)); }

    bool hasValue() const { return _v.index() == 0; }
    explicit operator bool() const { return hasValue(); }
    // Throws DbException when this holds an error.
    const T &value() const {
        if (!hasValue())
            throw DbException(error());
        return std::get<0>(_v);
    }
    const T &operator*() const { return value(); }
    const T *operator->() const { return &value(); }
    // Empty when this holds a value.
    QString error() const { return hasValue() ? QString() : std::get<1>(_v); }

private:
    template <std::size_t I, class A>
    DbResult(std::in_place_index_t<I> i, A &&a) : _v(i, std::forward<A>(a)) {}
    std::variant<T, QString> _v;
};

// One row for the `entities` table, as the repository builds it.
struct CachedEntity {
    QString kind;
    QString id;
    std::optional<QString> clientId;
    std::optional<QString> status;
    std::optional<Instant> sortAt;
    ::json json = ::json::object();
};

// One `outbox` row; `payload` is the stored JSON text.
struct OutboxData {
    std::int64_t seq = 0;
    QString op;
    QString postId;
    QString payload;
    std::int64_t createdAt = 0;
    int attempts = 0;

    friend bool operator==(const OutboxData &, const OutboxData &) = default;
};

// The filter of `AppDb::watchPosts`. An absent field does not filter; an
// empty status list matches nothing. `from` is inclusive, `to` exclusive.
struct PostFilter {
    std::optional<QString> clientId = std::nullopt;
    std::optional<QStringList> statuses = std::nullopt;
    std::optional<Instant> from = std::nullopt;
    std::optional<Instant> to = std::nullopt;
    bool descending = false;
    int limit = 0;
    // `from` and `to` bound the posts' calendar time (models::postDayTime)
    // instead of their sort time; a post without one is left out.
    bool byDayTime = false;
};

// The calendar's days of `AppDb::watchPostDays`: day i runs from bounds[i]
// (inclusive) to bounds[i + 1], by the posts' calendar time.
struct PostDaysFilter {
    std::optional<QString> clientId = std::nullopt;
    QList<Instant> bounds;
    // How many of each day's first posts are read whole.
    int firstPosts = 0;

    friend bool operator==(const PostDaysFilter &, const PostDaysFilter &) = default;
};

// One day of the calendar: how many posts it holds and what a day cell shows
// of them, without reading them all. `Record` is how its first posts are held.
template <class Record>
struct PostDayOf {
    int count = 0;
    bool failed = false;
    // The posts' clients, each once, in the order of their first post.
    QStringList clientIds;
    // The first posts by calendar time (then id), with their stored text's
    // fingerprints.
    QList<Record> first;
    QList<QByteArray> firstPrints;
};
using PostDayRows = PostDayOf<json>;

class AppDb;

// A running watched query. Results arrive on the thread that owns the
// AppDb through the callback given when it was started: at once, and again
// after every committed write to a table the query reads. Destroying the
// handle (or calling cancel) stops it; nothing is delivered after that.
class Watch : public QObject {
    Q_OBJECT
public:
    ~Watch() override;
    void cancel();
    bool isActive() const { return _db && _id != 0; }

private:
    friend class AppDb;
    Watch(AppDb *db, quint64 id, std::function<void(const std::any &)> deliver);
    QPointer<AppDb> _db;
    quint64 _id;
    std::function<void(const std::any &)> _deliver;
};

template <class T>
using WatchCallback = std::function<void(const DbResult<T> &)>;

// The local SQLite cache: tables `entities`, `outbox` and `kv`. One worker
// thread owns the connection and runs every statement in the order the
// operations were called; results come back on the AppDb's thread. A write's
// re-emissions of watched queries are delivered before its own completion.
// The file opens on the first operation; when opening fails, that operation
// and every later one fail with the same error. A file that is not a
// database, is damaged or comes from a newer build is kept aside and a new
// cache started instead.
class AppDb : public QObject {
    Q_OBJECT
public:
    static constexpr int schemaVersion = 1;
    static constexpr auto fileName = "tamber_cache.sqlite";
    // Caps the file at this many pages (at least its size; 0: no cap) from
    // the next write on, as a full disk would. Tests set it.
    static inline std::atomic<int> maxPageCount = 0;

    // The cache file in the application data directory.
    explicit AppDb(QObject *parent = nullptr);
    // The cache file at `filePath` (tests and tools).
    explicit AppDb(const QString &filePath, QObject *parent = nullptr);
    // Finishes every queued operation, then closes the connection.
    ~AppDb() override;

    QString filePath() const { return _path; }
    // A short fingerprint of a stored JSON text: equal texts print alike,
    // and two different ones alike only by a chance out of reach.
    static QByteArray textFingerprint(std::string_view text);
    // "tamber_cache.sqlite" in QStandardPaths::AppDataLocation, or "" when
    // the platform names no such directory.
    static QString defaultFilePath();

    // kv
    QCoro::Task<std::optional<QString>> getKv(QString key);
    // A null value deletes the key.
    QCoro::Task<void> setKv(QString key, std::optional<QString> value);

    // entities
    // One transaction; every column of an existing (kind, id) row is replaced.
    QCoro::Task<void> upsertAll(QList<CachedEntity> entities);
    QCoro::Task<void> deleteEntity(QString kind, QString id);
    // Deletes the rows of `kind` with one of `ids`.
    QCoro::Task<void> deleteEntities(QString kind, QStringList ids);
    // Deletes the rows of `kind` whose id is not in `keepIds`.
    QCoro::Task<void> pruneKind(QString kind, QStringList keepIds);
    // Deletes the post rows with from <= sort_at < to whose id is not in
    // `keepIds` and that have no queued outbox row.
    QCoro::Task<void> deletePostsInWindow(Instant from, Instant to, QStringList keepIds);
    // The "post" row of that id; fails when its JSON is not an object.
    QCoro::Task<std::optional<json>> getEntity(QString id);
    QCoro::Task<QStringList> postIdsInWindow(Instant from, Instant to);
    // One-shot forms of watchKind and watchPosts (their first emission).
    QCoro::Task<QList<json>> readKind(QString kind);
    QCoro::Task<QList<json>> readPosts(PostFilter filter);

    [[nodiscard]] std::unique_ptr<Watch> watchEntity(const QString &id, WatchCallback<std::optional<json>> onResult);
    [[nodiscard]] std::unique_ptr<Watch> watchKind(const QString &kind, WatchCallback<QList<json>> onResult);
    [[nodiscard]] std::unique_ptr<Watch> watchPosts(const PostFilter &filter, WatchCallback<QList<json>> onResult);

    // How a watched post list turns its rows into the caller's records, on
    // the worker thread.
    struct RowDecoder {
        // One row's JSON object (which it may take) and its stored text to a
        // record; null leaves the row out. Runs again only for rows whose
        // stored text changed.
        std::function<std::shared_ptr<const void>(json &row, std::string_view text)> decode;
        // The value delivered: the rows' records in list order, or (records
        // null) the error that replaced them.
        std::function<std::any(const QList<std::shared_ptr<const void>> *records, const QString &error)> collect;
    };
    // A post list re-run only after a write that changed one of its rows or
    // a row that now belongs in it; see RowDecoder.
    [[nodiscard]] std::unique_ptr<Watch> watchPostsDecoded(const PostFilter &filter, RowDecoder decoder,
                                                           std::function<void(const std::any &)> deliver);
    // watchPosts delivering records: `decode` gives a row's record, or none
    // to leave the row out.
    template <class T>
    [[nodiscard]] std::unique_ptr<Watch> watchPostsAs(const PostFilter &filter,
                                                      std::function<std::optional<T>(json &row)> decode,
                                                      WatchCallback<QList<T>> onResult) {
        return watchPostsAs<T>(
            filter, [decode = std::move(decode)](json &row, std::string_view) { return decode(row); },
            std::move(onResult));
    }
    // The same, `decode` given each row's stored text too (to tell rows apart by).
    template <class T>
    [[nodiscard]] std::unique_ptr<Watch> watchPostsAs(
        const PostFilter &filter, std::function<std::optional<T>(json &row, std::string_view text)> decode,
        WatchCallback<QList<T>> onResult) {
        RowDecoder d;
        d.decode = [decode = std::move(decode)](json &row, std::string_view text) -> std::shared_ptr<const void> {
            std::optional<T> record = decode(row, text);
            return record ? std::make_shared<const T>(std::move(*record)) : nullptr;
        };
        d.collect = [](const QList<std::shared_ptr<const void>> *records, const QString &error) -> std::any {
            if (!records)
                return DbResult<QList<T>>::fail(error);
            QList<T> out;
            out.reserve(records->size());
            for (const std::shared_ptr<const void> &r : *records) {
                if (r)
                    out.append(*static_cast<const T *>(r.get()));
            }
            return DbResult<QList<T>>::ok(std::move(out));
        };
        return watchPostsDecoded(filter, std::move(d), [onResult = std::move(onResult)](const std::any &r) {
            onResult(std::any_cast<const DbResult<QList<T>> &>(r));
        });
    }

    // The days' counts and first posts, again after every write that
    // changes a post in them or one that now falls in them. `make` turns the
    // days into the value delivered, on the worker thread.
    template <class T>
    [[nodiscard]] std::unique_ptr<Watch> watchPostDays(const PostDaysFilter &filter,
                                                       std::function<T(QList<PostDayRows> &&days)> make,
                                                       WatchCallback<T> onResult) {
        return _watchPostDays(
            filter,
            [make = std::move(make)](QList<PostDayRows> *days, const QString &error) -> std::any {
                if (!days)
                    return DbResult<T>::fail(error);
                return DbResult<T>::ok(make(std::move(*days)));
            },
            [onResult = std::move(onResult)](const std::any &r) { onResult(std::any_cast<const DbResult<T> &>(r)); });
    }

    // outbox
    QCoro::Task<bool> hasPendingFor(QString postId);
    // Appends a row stamped with Instant::now(); gives its seq.
    QCoro::Task<std::int64_t> enqueue(QString op, QString postId, json payload);
    QCoro::Task<QList<OutboxData>> pendingOps();
    QCoro::Task<void> removeOp(std::int64_t seq);
    QCoro::Task<void> removeOpsFor(QString postId);
    // Removes an answered row and raises the base version of the post's later
    // rows to the answer's, so they survive a restart already chained to it.
    QCoro::Task<void> removeAnsweredOp(std::int64_t seq, QString postId, int answeredVersion);
    // Re-emits nothing.
    QCoro::Task<void> bumpAttempts(std::int64_t seq);
    [[nodiscard]] std::unique_ptr<Watch> watchPendingCount(WatchCallback<std::int64_t> onResult);

    // Empties entities and outbox and drops the kv keys "me",
    // "selected_client" and "composer:*"; every other kv key stays.
    QCoro::Task<void> wipe();

    // Hands the heap a burst of writes freed back to the system, once every
    // job queued before it (and what they held) is gone.
    QCoro::Task<void> releaseFreedMemory();

    class Worker;

signals:
    // The file could not be read by this build (damaged, or from a newer
    // one): it was renamed to `keptAs` and a new, empty cache replaced it.
    void cacheReplaced(const QString &keptAs, const QString &reason);

private:
    friend class Watch;
    template <class Read, class Affected>
    std::unique_ptr<Watch> _rowWatch(Read read, Affected affected, std::function<void(const std::any &)> deliver);
    std::unique_ptr<Watch> _watchPostDays(const PostDaysFilter &filter,
                                          std::function<std::any(QList<PostDayRows> *, const QString &)> collect,
                                          std::function<void(const std::any &)> deliver);
    void unwatch(quint64 id);
    void deliver(quint64 id, std::any &&result);
    template <class T>
    std::unique_ptr<Watch> startWatch(int tables, std::function<T(Worker &)> query, WatchCallback<T> onResult);

    QString _path;
    std::unique_ptr<Worker> _worker;
    QHash<quint64, Watch *> _watches;
    quint64 _nextWatchId = 1;
};
