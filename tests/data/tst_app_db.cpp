/*
 * Puts AppDb, a cache in one SQLite file, through its schema, queries, outbox and watches. Calls
 * return tasks, which wait() runs to their end on an event loop; watches hand their results to
 * callbacks that the tests record and count. The file is opened by the first call, so a test that
 * needs an older, damaged or blocked file prepares it before that. A read awaited after the
 * watches are made lets their first results arrive, and the counts start from there. What was
 * really stored is checked through a second connection, RawDb.
 */
#include "data/cache/app_db.h"
#include "data/models.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>
#include <sqlite3.h>

#include <atomic>
#include <vector>

// Makes the type known to Qt's meta-type system, through which postsQuery_data() and QFETCH pass a
// filter in a data column.
Q_DECLARE_METATYPE(PostFilter)

namespace {

// Runs the event loop until `task` ends; unlike QCoro::waitFor, passes its
// exception on instead of never returning.
template <class T>
T wait(QCoro::Task<T> &&task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    // An optional can't hold void, so a task without a result stores an int in its place.
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
    // The task is taken by value and so lives in the coroutine's own frame. The locals are
    // captured by reference, which holds because wait() doesn't return before this coroutine has
    // set done.
    auto run = [&](QCoro::Task<T> t) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await t;
                value.emplace(0);
            } else {
                value.emplace(co_await t);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    // The task may finish during this call. A quit() before exec() has no effect, so the loop must
    // then be skipped or it would run with nothing left to end it.
    auto runner = run(std::move(task));
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

// Collects what a watched query delivers.
template <class T>
struct Recorder {
    std::vector<DbResult<T>> results;
    // The callback keeps a pointer to this recorder, so the recorder must not move and must
    // outlive its watch. The tests declare recorders before watches, which are then destroyed
    // first.
    WatchCallback<T> callback() {
        return [this](const DbResult<T> &r) { results.push_back(r); };
    }
    int count() const { return int(results.size()); }
    // Needs at least one delivered result, as back() on an empty vector is undefined.
    const DbResult<T> &last() const { return results.back(); }
};

// The record holds just the id and the status. The sort time goes into its own column, so these
// posts have no calendar time that could be read from the record.
CachedEntity post(const QString &id, const QString &client, const QString &status, std::int64_t sortMs) {
    return CachedEntity{QStringLiteral("post"),
                        id,
                        client,
                        status,
                        Instant::fromMillis(sortMs),
                        json{{"id", id.toStdString()}, {"status", status.toStdString()}}};
}

QStringList idsOf(const QList<json> &rows) {
    QStringList ids;
    for (const json &j : rows)
        ids << QString::fromStdString(j.at("id").get<std::string>());
    return ids;
}

// Reads a file directly, beside the AppDb, to check what it stored.
class RawDb {
public:
    // sqlite3_open() creates a file that doesn't exist yet, which some tests use to lay down a
    // database before AppDb opens it.
    explicit RawDb(const QString &path) { sqlite3_open(path.toUtf8().constData(), &_db); }
    ~RawDb() { sqlite3_close(_db); }
    QStringList rows(const char *sql) {
        QStringList out;
        sqlite3_stmt *s = nullptr;
        // A statement that fails to prepare comes back as one row with SQLite's message, so a
        // comparison against the expected rows fails and shows the cause.
        if (sqlite3_prepare_v2(_db, sql, -1, &s, nullptr) != SQLITE_OK)
            return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(_db))};
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList cols;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                // An SQL NULL has no text pointer and is written as NULL, so that a row such as
                // post|n|NULL|NULL|NULL|{} can be compared as one string.
                auto t = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
                cols << (t ? QString::fromUtf8(t) : QStringLiteral("NULL"));
            }
            out << cols.join(QLatin1Char('|'));
        }
        sqlite3_finalize(s);
        return out;
    }
    // A failed QCOMPARE returns from this helper alone: the test is marked as failed, but its next
    // statement still runs.
    void exec(const char *sql) { QCOMPARE(sqlite3_exec(_db, sql, nullptr, nullptr, nullptr), SQLITE_OK); }

private:
    sqlite3 *_db = nullptr;
};

}  // namespace

class TestAppDb : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    QString path() const { return _dir->filePath(QStringLiteral("tamber_cache.sqlite")); }

private slots:
    // A new directory for each test function and data row, so no cache file is carried over from
    // one to the next.
    void init() { _dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() {
        // The databases are locals of the test functions and are closed by now, so nothing holds
        // the files when the directory is removed.
        _dir.reset();
        // The clock is global and outbox() replaces it; left in place it would give later tests
        // the same fixed time.
        Instant::clock() = nullptr;
    }

    void freshFileSchema() {
        {
            AppDb db(path());
            QVERIFY(!QFile::exists(path()));  // opens on first use only
            QCOMPARE(wait(db.getKv(QStringLiteral("theme"))), std::nullopt);
        }
        // This is a global variable of SQLite. The path is expected to be set once the cache has
        // been opened, so the check comes after the first call.
        QCOMPARE(QString::fromUtf8(sqlite3_temp_directory),
                 QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::TempLocation)));
        RawDb raw(path());
        QCOMPARE(raw.rows("PRAGMA user_version"), QStringList{QStringLiteral("1")});
        // The rows come in order of creation. The two autoindexes serve the primary keys of
        // entities and kv, while outbox has an integer key and needs none; SQLite adds
        // sqlite_sequence itself for AUTOINCREMENT.
        const QStringList master = raw.rows("SELECT type, name, tbl_name FROM sqlite_master ORDER BY rowid");
        QCOMPARE(master, (QStringList{
                             "table|entities|entities",
                             "index|sqlite_autoindex_entities_1|entities",
                             "table|outbox|outbox",
                             "table|sqlite_sequence|sqlite_sequence",
                             "table|kv|kv",
                             "index|sqlite_autoindex_kv_1|kv",
                             "index|ix_entities_kind_client_sort|entities",
                             "index|ix_entities_kind_status_sort|entities",
                             "index|ix_entities_kind_sort_id|entities",
                             "index|ix_entities_kind_sort_desc_id|entities",
                             "index|ix_entities_kind_day_id|entities",
                         }));
        QCOMPARE(raw.rows("SELECT sql FROM sqlite_master WHERE name LIKE 'ix_%' ORDER BY rowid").mid(0, 2),
                 (QStringList{"CREATE INDEX ix_entities_kind_client_sort ON entities (kind, client_id, sort_at)",
                              "CREATE INDEX ix_entities_kind_status_sort ON entities (kind, status, sort_at)"}));
        // name|type|notnull|default|pk
        QCOMPARE(raw.rows("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('entities')"),
                 (QStringList{"kind|TEXT|1|NULL|1", "id|TEXT|1|NULL|2", "client_id|TEXT|0|NULL|0",
                              "sort_at|INTEGER|0|NULL|0", "status|TEXT|0|NULL|0", "json|TEXT|1|NULL|0",
                              "day_at|INTEGER|0|NULL|0"}));
        QCOMPARE(raw.rows("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('outbox')"),
                 (QStringList{"seq|INTEGER|1|NULL|1", "op|TEXT|1|NULL|0", "post_id|TEXT|1|NULL|0",
                              "payload|TEXT|1|NULL|0", "created_at|INTEGER|1|NULL|0", "attempts|INTEGER|1|0|0"}));
        QCOMPARE(raw.rows("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('kv')"),
                 (QStringList{"key|TEXT|1|NULL|1", "value|TEXT|1|NULL|0"}));
        QVERIFY(raw.rows("SELECT sql FROM sqlite_master WHERE name = 'outbox'").value(0).contains("AUTOINCREMENT"));
    }

    // The numbers are emissions beyond the first result. entityEmits applies to the post list, the
    // kind and the single post p1 alike, so a deletion of p2 wakes the watch on p1 too. Writes
    // that change no row wake nothing.
    void reemitCounts_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("entityEmits");
        QTest::addColumn<int>("pendingEmits");
        QTest::newRow("upsertAll of a batch") << "upsertAll" << 1 << 0;
        QTest::newRow("upsertAll of nothing") << "upsertAllEmpty" << 0 << 0;
        QTest::newRow("deleteEntity of a row") << "deleteEntity" << 1 << 0;
        QTest::newRow("deleteEntity of no row") << "deleteEntityMissing" << 0 << 0;
        QTest::newRow("deleteEntities of rows") << "deleteEntities" << 1 << 0;
        QTest::newRow("deleteEntities of no row") << "deleteEntitiesMissing" << 0 << 0;
        // pruneKind() takes the ids to keep: given p1 alone it drops p2, and given both it has
        // nothing to drop.
        QTest::newRow("pruneKind dropping a row") << "pruneKind" << 1 << 0;
        QTest::newRow("pruneKind keeping all") << "pruneKindKeepAll" << 0 << 0;
        // The ids here are to be kept as well, and both posts lie in the window. Keeping p1 lets
        // p2 go; in the next row p2 is kept and p1 stays because of its queued operation, so
        // nothing is deleted.
        QTest::newRow("deletePostsInWindow of a row") << "deletePostsInWindow" << 1 << 0;
        QTest::newRow("deletePostsInWindow sparing queued") << "deletePostsInWindowQueued" << 0 << 0;
        QTest::newRow("enqueue") << "enqueue" << 0 << 1;
        QTest::newRow("removeOp of a row") << "removeOp" << 0 << 1;
        QTest::newRow("removeOp of no row") << "removeOpMissing" << 0 << 0;
        QTest::newRow("removeOpsFor of a post") << "removeOpsFor" << 0 << 1;
        QTest::newRow("removeOpsFor without rows") << "removeOpsForMissing" << 0 << 0;
        // Another attempt leaves the number of queued operations as it was, so the pending count
        // isn't sent again. The raised value is read back at the end of the test.
        QTest::newRow("bumpAttempts") << "bumpAttempts" << 0 << 0;
        QTest::newRow("setKv") << "setKv" << 0 << 0;
        QTest::newRow("wipe") << "wipe" << 1 << 1;
        // The first wipe runs before the watches are made, so the second finds no rows and has
        // nothing to report.
        QTest::newRow("wipe of an empty cache") << "wipeAgain" << 0 << 0;
        QTest::newRow("failing batch") << "upsertAllFailing" << 0 << 0;
    }

    void reemitCounts() {
        QFETCH(QString, op);
        QFETCH(int, entityEmits);
        QFETCH(int, pendingEmits);

        AppDb db(path());
        wait(
            db.upsertAll({post("p1", "c1", "scheduled", 1000), post("p2", "c1", "draft", 2000),
                          CachedEntity{"client", "c1", std::nullopt, std::nullopt, std::nullopt, json{{"id", "c1"}}}}));
        // Gives p1 unsent work, on which the sparing of queued posts and the removeOp and
        // removeOpsFor rows depend.
        const std::int64_t seq = wait(db.enqueue("update", "p1", json{{"base_version", 1}}));
        if (op == "wipeAgain")
            wait(db.wipe());

        Recorder<QList<json>> posts, kind;
        Recorder<std::optional<json>> one;
        Recorder<std::int64_t> pending;
        auto w1 = db.watchPosts(PostFilter{.limit = 100}, posts.callback());
        auto w2 = db.watchKind("post", kind.callback());
        auto w3 = db.watchEntity("p1", one.callback());
        auto w4 = db.watchPendingCount(pending.callback());
        // The value doesn't matter. Once this read has answered, the watches made before it have
        // delivered their first results, which the counts below take as their start.
        wait(db.getKv("x"));
        QCOMPARE(posts.count(), 1);
        QCOMPARE(pending.count(), 1);

        const Instant from = Instant::fromMillis(0), to = Instant::fromMillis(5000);
        // In this case one row is new and one is rewritten, but both are in one batch, which must
        // cause one emission and not two.
        if (op == "upsertAll")
            wait(db.upsertAll({post("p3", "c2", "draft", 10), post("p1", "c1", "failed", 3000)}));
        else if (op == "upsertAllEmpty")
            wait(db.upsertAll({}));
        else if (op == "upsertAllFailing") {
            CachedEntity bad = post("p9", "c1", "draft", 10);
            bad.json["caption"] = std::string("\xff\xfe");  // not UTF-8: the JSON text cannot be written
            QVERIFY_THROWS_EXCEPTION(std::exception, wait(db.upsertAll({post("p8", "c1", "draft", 10), bad})));
            QCOMPARE(idsOf(wait(db.readKind("post"))).size(), 2);  // the batch rolled back whole
        } else if (op == "deleteEntity")
            wait(db.deleteEntity("post", "p2"));
        else if (op == "deleteEntityMissing")
            wait(db.deleteEntity("client", "p2"));
        else if (op == "deleteEntities")
            wait(db.deleteEntities("post", {"p2", "zz"}));
        else if (op == "deleteEntitiesMissing")
            wait(db.deleteEntities("post", {"zz"}));
        else if (op == "pruneKind")
            wait(db.pruneKind("post", {"p1"}));
        else if (op == "pruneKindKeepAll")
            wait(db.pruneKind("post", {"p1", "p2"}));
        else if (op == "deletePostsInWindow")
            wait(db.deletePostsInWindow(from, to, {"p1"}));
        else if (op == "deletePostsInWindowQueued")
            wait(db.deletePostsInWindow(from, to, {"p2"}));  // p1 is queued
        else if (op == "enqueue")
            wait(db.enqueue("delete", "p2", json::object()));
        else if (op == "removeOp")
            wait(db.removeOp(seq));
        else if (op == "removeOpMissing")
            wait(db.removeOp(seq + 100));
        else if (op == "removeOpsFor")
            wait(db.removeOpsFor("p1"));
        else if (op == "removeOpsForMissing")
            wait(db.removeOpsFor("p2"));
        else if (op == "bumpAttempts")
            wait(db.bumpAttempts(seq));
        else if (op == "setKv")
            wait(db.setKv("theme", QStringLiteral("dark")));
        else if (op == "wipe" || op == "wipeAgain")
            wait(db.wipe());
        else
            QFAIL("unknown operation");

        // One is taken off for the first result, leaving what the operation itself caused.
        QCOMPARE(posts.count() - 1, entityEmits);
        QCOMPARE(kind.count() - 1, entityEmits);
        QCOMPARE(one.count() - 1, entityEmits);
        QCOMPARE(pending.count() - 1, pendingEmits);
        if (op == "bumpAttempts")
            QCOMPARE(wait(db.pendingOps()).value(0).attempts, 1);
    }

    void watchedResultsFollowWrites() {
        AppDb db(path());
        Recorder<QList<json>> posts;
        Recorder<std::optional<json>> one;
        Recorder<std::int64_t> pending;
        auto w1 = db.watchPosts(PostFilter{.clientId = QStringLiteral("c1"), .limit = 10}, posts.callback());
        auto w2 = db.watchEntity("p1", one.callback());
        auto w3 = db.watchPendingCount(pending.callback());
        wait(db.getKv("x"));
        QVERIFY(posts.last().value().isEmpty());
        // A post that isn't there is a successful result with an empty optional inside, not an
        // error. The arrow goes through the DbResult, and has_value() asks the optional.
        QVERIFY(!one.last()->has_value());
        QCOMPARE(*pending.last(), 0);

        // A write outside the filter re-emits too.
        wait(db.upsertAll({post("p1", "c1", "scheduled", 1000), post("q", "c2", "draft", 1)}));
        QCOMPARE(idsOf(*posts.last()), QStringList{"p1"});
        QVERIFY(one.last().value()->at("status") == "scheduled");
        wait(db.enqueue("create", "p1", json::object()));
        wait(db.enqueue("update", "p1", json::object()));
        QCOMPARE(*pending.last(), 2);

        // A cancelled watch gets nothing more.
        const int before = posts.count();
        // Destroying the Watch is what cancels it. The post written next belongs to c1 and would
        // join this list, so an unchanged count shows that the watch is gone.
        w1.reset();
        wait(db.upsertAll({post("p2", "c1", "draft", 5)}));
        QCOMPARE(posts.count(), before);
        // The first result, the write of p1 and the write of p2: the watch on one post is sent
        // again for a write to another.
        QCOMPARE(one.count(), 3);
    }

    void watchCancelledFromItsCallback() {
        AppDb db(path());
        int calls = 0;
        std::unique_ptr<Watch> w;
        // The callback destroys the watch that is calling it, so delivery must cope with that. The
        // first result also has to come after watchKind() has returned: delivered earlier, reset()
        // would find w still empty, the assignment would fill it afterwards, and the last check
        // would fail.
        w = db.watchKind("client", [&](const DbResult<QList<json>> &) {
            ++calls;
            w.reset();
        });
        wait(db.upsertAll({CachedEntity{"client", "c", std::nullopt, std::nullopt, std::nullopt, json::object()}}));
        QCOMPARE(calls, 1);
        QVERIFY(!w);
    }

    void watchOutlivesDb() {
        Recorder<std::int64_t> pending;
        // Declared outside the block, like the recorder, so that it outlives the database.
        // Destroying AppDb makes the watch inactive without a further emission, and the later
        // reset() has to work although the database is gone.
        std::unique_ptr<Watch> w;
        {
            AppDb db(path());
            w = db.watchPendingCount(pending.callback());
            wait(db.getKv("x"));
            QVERIFY(w->isActive());
        }
        QVERIFY(!w->isActive());
        w.reset();
        QCOMPARE(pending.count(), 1);
    }

    void postsQuery_data() {
        QTest::addColumn<PostFilter>("filter");
        QTest::addColumn<QStringList>("ids");
        const auto at = [](std::int64_t ms) { return std::optional<Instant>(Instant::fromMillis(ms)); };
        // The sort times are e 500, a 1000, b and c 2000 and d 3000.
        QTest::newRow("all ascending") << PostFilter{.limit = 50} << QStringList{"e", "a", "b", "c", "d"};
        // Just the time runs backwards; b still comes before c at the 2000 they share.
        QTest::newRow("ties by id also descending")
            << PostFilter{.descending = true, .limit = 50} << QStringList{"d", "b", "c", "a", "e"};
        QTest::newRow("one client across all times")
            << PostFilter{.clientId = QStringLiteral("c1"), .limit = 50} << QStringList{"a", "b", "d"};
        QTest::newRow("statuses") << PostFilter{.statuses = QStringList{"scheduled"}, .limit = 50}
                                  << QStringList{"a", "c"};
        // An empty list isn't the same as no list: an unset one leaves the status open, an empty
        // one admits none.
        QTest::newRow("empty status list matches nothing")
            << PostFilter{.statuses = QStringList{}, .limit = 50} << QStringList{};
        QTest::newRow("from is inclusive") << PostFilter{.from = at(2000), .limit = 50} << QStringList{"b", "c", "d"};
        QTest::newRow("to is exclusive") << PostFilter{.to = at(2000), .limit = 50} << QStringList{"e", "a"};
        QTest::newRow("window") << PostFilter{.from = at(1000), .to = at(3000), .limit = 50}
                                << QStringList{"a", "b", "c"};
        // 1,999,999 microseconds become 1999 ms and 2,000,999 become 2000 ms. The end is
        // exclusive, so b and c at 2000 are out, while a comparison in microseconds would have let
        // both in.
        QTest::newRow("from floored to milliseconds")
            << PostFilter{.from = Instant::fromMicros(1999999), .to = Instant::fromMicros(2000999), .limit = 50}
            << QStringList{};
        QTest::newRow("limit") << PostFilter{.limit = 2} << QStringList{"e", "a"};
        QTest::newRow("limit descending") << PostFilter{.descending = true, .limit = 2} << QStringList{"d", "b"};
        QTest::newRow("limit 0") << PostFilter{.limit = 0} << QStringList{};
        QTest::newRow("client, statuses, descending") << PostFilter{.clientId = QStringLiteral("c1"),
                                                                    .statuses = QStringList{"scheduled", "draft"},
                                                                    .descending = true,
                                                                    .limit = 50}
                                                      << QStringList{"b", "a"};
    }

    void postsQuery() {
        QFETCH(PostFilter, filter);
        QFETCH(QStringList, ids);
        AppDb db(path());
        // The rows are written out of order and include an account of client c1, so a list in
        // insertion order, or one that takes in other kinds, doesn't pass.
        wait(db.upsertAll({post("d", "c1", "published", 3000), post("c", "c2", "scheduled", 2000),
                           post("b", "c1", "draft", 2000), post("a", "c1", "scheduled", 1000),
                           post("e", "c2", "failed", 500),
                           CachedEntity{"account", "x1", "c1", std::nullopt, std::nullopt, json{{"id", "x1"}}}}));
        Recorder<QList<json>> rec;
        auto w = db.watchPosts(filter, rec.callback());
        // The stored query and the watched one must agree. Awaiting the read also gives the watch
        // time to deliver its first result.
        QCOMPARE(idsOf(wait(db.readPosts(filter))), ids);
        QCOMPARE(rec.count(), 1);
        QCOMPARE(idsOf(*rec.last()), ids);
    }

    void postIdsInWindow() {
        AppDb db(path());
        // The start belongs to the window and the end doesn't: 1000 and 1999 are in, 999 and 2000
        // are out. The client row at 1500 falls within the times but isn't a post.
        wait(db.upsertAll(
            {post("a", "c1", "draft", 1000), post("b", "c1", "draft", 1999), post("c", "c1", "draft", 2000),
             post("z", "c1", "draft", 999),
             CachedEntity{"client", "k", std::nullopt, std::nullopt, Instant::fromMillis(1500), json::object()}}));
        QStringList ids = wait(db.postIdsInWindow(Instant::fromMillis(1000), Instant::fromMillis(2000)));
        // Sorted here so that the test doesn't depend on the order in which the ids come.
        ids.sort();
        QCOMPARE(ids, (QStringList{"a", "b"}));
    }

    void kvAndEntities() {
        AppDb db(path());
        // Setting a key to no value deletes it, and doing so for a key that isn't there is no
        // error.
        wait(db.setKv("gone", std::nullopt));
        wait(db.setKv("theme", QStringLiteral("light")));
        wait(db.setKv("theme", QStringLiteral("dark")));
        QCOMPARE(wait(db.getKv("theme")), QStringLiteral("dark"));
        QCOMPARE(wait(db.getKv("gone")), std::nullopt);
        wait(db.setKv("theme", std::nullopt));
        QCOMPARE(wait(db.getKv("theme")), std::nullopt);

        // Every column is replaced, a NULL too.
        wait(db.upsertAll({post("p", "c1", "draft", 1000),
                           CachedEntity{"client", "c1", std::nullopt, std::nullopt, std::nullopt, json{{"n", 1}}}}));
        CachedEntity changed = post("p", "c2", "scheduled", 9000);
        changed.json = json{{"id", "p"}, {"v", 2}};
        wait(db.upsertAll({changed,
                           CachedEntity{"client", "c1", std::nullopt, std::nullopt, std::nullopt, json{{"n", 2}}},
                           CachedEntity{"post", "n", "c1", std::nullopt, std::nullopt, json::object()}}));
        // Post n had client c1 until now. The upsert has to write the NULL over it; if it skipped
        // missing values, the raw row below would still show c1.
        wait(db.upsertAll({CachedEntity{"post", "n", std::nullopt, std::nullopt, std::nullopt, json::object()}}));
        QVERIFY(wait(db.getEntity("p")) == std::optional<json>(json{{"id", "p"}, {"v", 2}}));
        QVERIFY(!wait(db.getEntity("c1")).has_value());  // only post rows
        // A second connection, opened while the cache is still in use, sees committed data alone,
        // so these rows have really been written.
        RawDb raw(path());
        QCOMPARE(raw.rows("SELECT kind, id, client_id, sort_at, status, json FROM entities ORDER BY kind, id"),
                 (QStringList{"client|c1|NULL|NULL|NULL|{\"n\":2}", "post|n|NULL|NULL|NULL|{}",
                              "post|p|c2|9000|scheduled|{\"id\":\"p\",\"v\":2}"}));
    }

    void outbox() {
        // The fixed time has a remainder below one millisecond: 1700000000123999 microseconds are
        // stored as 1700000000123 ms, cut off and not rounded up to 124.
        Instant::clock() = [] { return Instant::fromMicros(1700000000123999); };
        AppDb db(path());
        const auto s1 = wait(db.enqueue("create", "p1", json{{"base_version", 1}, {"body", {{"a", 1}}}}));
        const auto s2 = wait(db.enqueue("update", "p2", json{{"base_version", 3}}));
        QVERIFY(s2 > s1);
        QVERIFY(wait(db.hasPendingFor("p1")));
        QVERIFY(!wait(db.hasPendingFor("p3")));
        wait(db.bumpAttempts(s2));
        wait(db.bumpAttempts(s2));
        const QList<OutboxData> ops = wait(db.pendingOps());
        QCOMPARE(ops.size(), 2);
        QCOMPARE(ops[0], (OutboxData{s1, "create", "p1", R"({"base_version":1,"body":{"a":1}})", 1700000000123, 0}));
        QCOMPARE(ops[1].attempts, 2);

        // seq is never used twice, not after removing the newest row nor after a wipe.
        wait(db.removeOp(s2));
        // s2 was the highest number, and a plain integer key would now hand it out again.
        // AUTOINCREMENT remembers it in sqlite_sequence, a memory that has to survive wipe() as
        // well.
        const auto s3 = wait(db.enqueue("delete", "p1", json::object()));
        QVERIFY(s3 > s2);
        wait(db.wipe());
        QVERIFY(wait(db.pendingOps()).isEmpty());
        QVERIFY(wait(db.enqueue("create", "p4", json::object())) > s3);
    }

    void wipeKeepsSettings() {
        AppDb db(path());
        // The wipe removes me, selected_client and the keys that begin with composer: in small or
        // capital letters. composerx has no colon and stays, and so does a key without a special
        // meaning, such as other.
        const QStringList keys{"server_url",      "theme",        "me",
                               "selected_client", "composer:new", "composer:abc123",
                               "COMPOSER:upper",  "composerx",    "other"};
        for (const QString &k : keys)
            wait(db.setKv(k, QStringLiteral("v")));
        wait(db.upsertAll({post("p", "c", "draft", 1)}));
        wait(db.wipe());
        QStringList left;
        for (const QString &k : keys) {
            if (wait(db.getKv(k)))
                left << k;
        }
        QCOMPARE(left, (QStringList{"server_url", "theme", "composerx", "other"}));
        QVERIFY(wait(db.readKind("post")).isEmpty());
    }

    void reopenAfterDestroy() {
        {
            // The end of this block closes the cache. The second object has to find the setting,
            // the post and the queued operation in the file, without the schema being made anew.
            AppDb db(path());
            wait(db.setKv("server_url", QStringLiteral("https://example.test")));
            wait(db.upsertAll({post("p", "c", "draft", 1)}));
            wait(db.enqueue("create", "p", json::object()));
        }
        AppDb again(path());
        QCOMPARE(wait(again.getKv("server_url")), QStringLiteral("https://example.test"));
        QCOMPARE(idsOf(wait(again.readKind("post"))), QStringList{"p"});
        QCOMPARE(wait(again.pendingOps()).size(), 1);
        RawDb raw(path());
        QCOMPARE(raw.rows("PRAGMA user_version"), QStringList{"1"});
    }

    // A file this build cannot use is renamed aside with every byte kept
    // (its outbox may hold unsent work), and a new cache works at once.
    void unusableFileIsKeptAside_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("first bytes broken") << "header";
        QTest::newRow("newer schema version") << "newer";
    }
    void unusableFileIsKeptAside() {
        QFETCH(QString, damage);
        {
            AppDb db(path());
            wait(db.setKv("server_url", QStringLiteral("https://example.test")));
            wait(db.enqueue("create", "p-unsent", json::object()));
        }
        if (damage == "newer") {
            RawDb raw(path());
            // One above the version this build writes, so the file is sound but not one it can
            // use.
            raw.exec("PRAGMA user_version = 2");
        } else {
            QFile file(path());
            // ReadWrite doesn't truncate. The 20 bytes written next replace the start of the file,
            // where SQLite keeps its 16-byte signature, and leave the rest as it was.
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.write("broken!broken!broken");
        }
        // Read after the earlier connections have closed and before the new AppDb makes its first
        // call, so these are the bytes the renamed file must still hold.
        QFile before(path());
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();

        AppDb db(path());
        // The file is examined at the first call, so the spy has to be in place before that to
        // catch the signal.
        QSignalSpy replaced(&db, &AppDb::cacheReplaced);
        wait(db.setKv("server_url", QStringLiteral("https://other.test")));
        QCOMPARE(wait(db.getKv("server_url")), QStringLiteral("https://other.test"));
        QCOMPARE(wait(db.pendingOps()).size(), 0);
        // The signal may arrive after the calls above have answered, so this check keeps the event
        // loop running until it does.
        QTRY_COMPARE(replaced.size(), 1);

        const QString aside = replaced[0][0].toString();
        QVERIFY(aside.startsWith(path() + ".damaged-"));
        QFile kept(aside);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
        // The file with the newer version is still a working database, so the unsent operation can
        // be read from the copy. With a broken signature SQLite would refuse to open it, and the
        // comparison of the bytes has to do.
        if (damage == "newer") {
            RawDb raw(aside);
            QCOMPARE(raw.rows("SELECT post_id FROM outbox"), QStringList{"p-unsent"});
        }
        RawDb fresh(path());
        QCOMPARE(fresh.rows("PRAGMA user_version"), QStringList{"1"});
    }

    void schemaIsCreatedWhollyOrNotAtAll() {
        {
            // An object holding an index's name makes the schema's last steps fail.
            RawDb raw(path());
            raw.exec("CREATE TABLE ix_entities_kind_status_sort (x)");
        }
        {
            AppDb db(path());
            // The indexes are created after the tables, so tables already exist when the taken
            // name stops the work. The call has to fail, and those tables have to be rolled back
            // with it.
            QVERIFY_THROWS_EXCEPTION(DbException, wait(db.getKv("theme")));
        }
        {
            RawDb raw(path());
            // The version is still 0 and the blocking table is the sole object, so no half-made
            // schema can pass for a finished one. The file is also still under its own path: this
            // failure doesn't move it aside.
            QCOMPARE(raw.rows("PRAGMA user_version"), QStringList{"0"});
            QCOMPARE(raw.rows("SELECT name FROM sqlite_master"), QStringList{"ix_entities_kind_status_sort"});
            raw.exec("DROP TABLE ix_entities_kind_status_sort");
        }
        // With the name free again, the same file gets its whole schema on the next try.
        AppDb db(path());
        wait(db.setKv("theme", QStringLiteral("dark")));
        QCOMPARE(wait(db.getKv("theme")), QStringLiteral("dark"));
    }

    void unopenableFileFailsEverything() {
        // A plain file stands where the path below needs a directory, so the cache can be neither
        // created nor opened.
        QFile blocker(_dir->filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AppDb db(_dir->filePath("file/sub/tamber_cache.sqlite"));
        QVERIFY_THROWS_EXCEPTION(DbException, wait(db.getKv("theme")));
        // The second call has to fail like the first, with an exception and not with an answer
        // that nothing is pending.
        QVERIFY_THROWS_EXCEPTION(DbException, wait(db.hasPendingFor("p")));
    }

    void versionOneFileGainsListIndexes() {
        {
            // A cache as the first builds made it: the two indexes only.
            RawDb raw(path());
            // The columns end with json: day_at is missing and has to be added and filled when
            // AppDb opens the file.
            raw.exec(
                "CREATE TABLE entities (kind TEXT NOT NULL, id TEXT NOT NULL, client_id TEXT NULL, "
                "sort_at INTEGER NULL, status TEXT NULL, json TEXT NOT NULL, PRIMARY KEY (kind, id))");
            raw.exec(
                "CREATE TABLE outbox (seq INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, op TEXT NOT NULL, "
                "post_id TEXT NOT NULL, payload TEXT NOT NULL, created_at INTEGER NOT NULL, "
                "attempts INTEGER NOT NULL DEFAULT 0)");
            raw.exec("CREATE TABLE kv (key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (key))");
            raw.exec("CREATE INDEX ix_entities_kind_client_sort ON entities (kind, client_id, sort_at)");
            raw.exec("CREATE INDEX ix_entities_kind_status_sort ON entities (kind, status, sort_at)");
            // Some times in the records differ from the sort column. p3 sorts at 1000, its
            // creation, but was published at 3500, and p4 sorts at 4000 while its scheduled_at
            // isn't a time at all.
            raw.exec(
                "INSERT INTO entities VALUES ('post', 'p2', 'c1', 2000, 'draft', "
                "'{\"id\":\"p2\",\"status\":\"draft\",\"created_at\":\"1970-01-01T00:00:02.000Z\"}'), "
                "('post', 'p1', 'c1', 2000, 'scheduled', "
                "'{\"id\":\"p1\",\"status\":\"scheduled\",\"scheduled_at\":\"1970-01-01T00:00:02.000Z\"}'), "
                "('post', 'p3', 'c2', 1000, 'failed', '{\"id\":\"p3\",\"status\":\"failed\","
                "\"created_at\":\"1970-01-01T00:00:01.000Z\",\"published_at\":\"1970-01-01T00:00:03.500Z\"}'), "
                "('post', 'p4', 'c2', 4000, 'scheduled', '{\"id\":\"p4\",\"scheduled_at\":\"soon\"}'), "
                "('client', 'c1', NULL, NULL, NULL, '{\"id\":\"c1\"}')");
            raw.exec("INSERT INTO outbox (op, post_id, payload, created_at) VALUES ('update', 'p1', '{}', 5)");
            raw.exec("INSERT INTO kv VALUES ('theme', 'dark')");
            raw.exec("PRAGMA user_version = 1");
        }
        {
            AppDb db(path());
            // p1 and p2 share the time 2000, so their ids decide, and p1 comes first in both
            // directions.
            QCOMPARE(idsOf(wait(db.readPosts(PostFilter{.limit = 10}))), (QStringList{"p3", "p1", "p2", "p4"}));
            QCOMPARE(idsOf(wait(db.readPosts(PostFilter{.descending = true, .limit = 10}))),
                     (QStringList{"p4", "p1", "p2", "p3"}));
            QCOMPARE(idsOf(wait(db.readKind("client"))), QStringList{"c1"});
            QCOMPARE(wait(db.pendingOps()).value(0).postId, QStringLiteral("p1"));
            QCOMPARE(wait(db.getKv("theme")), QStringLiteral("dark"));
            // The row inserted above took number 1, so the sequence has to go on with 2 in the
            // upgraded file.
            QCOMPARE(wait(db.enqueue("delete", "p3", json::object())), 2);
        }
        RawDb raw(path());
        // The version stays at 1 although a column and three indexes were added. A raised number
        // would make a build that knows version 1 put the file aside as too new.
        QCOMPARE(raw.rows("PRAGMA user_version"), QStringList{"1"});
        QCOMPARE(
            raw.rows("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'ix_%' ORDER BY name"),
            (QStringList{"ix_entities_kind_client_sort", "ix_entities_kind_day_id", "ix_entities_kind_sort_desc_id",
                         "ix_entities_kind_sort_id", "ix_entities_kind_status_sort"}));
        QCOMPARE(raw.rows("SELECT kind, id FROM entities ORDER BY kind, id"),
                 (QStringList{"client|c1", "post|p1", "post|p2", "post|p3", "post|p4"}));
        // Each post's calendar time, read from its record: none for a draft
        // with no time set, nor for a time that does not read.
        QCOMPARE(raw.rows("SELECT id, day_at FROM entities ORDER BY kind, id"),
                 (QStringList{"c1|NULL", "p1|2000", "p2|NULL", "p3|3500", "p4|NULL"}));
        QCOMPARE(raw.rows("SELECT COUNT(*) FROM outbox"), QStringList{"2"});
        // RawDb created the file in SQLite's default mode, so AppDb switched it to wal. The mode
        // is stored in the file, which is why another connection sees it.
        QCOMPARE(raw.rows("PRAGMA journal_mode"), QStringList{"wal"});
    }

    void listOrderNeedsNoSort_data() {
        // The queries are written out here, so the test shows what the schema's indexes can do for
        // them. A change to the order or the filters of the lists needs a matching change here.
        QTest::addColumn<QString>("query");
        QTest::newRow("all posts, oldest first")
            << "SELECT id, sort_at, json FROM entities WHERE kind = 'post' ORDER BY sort_at ASC, id ASC LIMIT 200";
        QTest::newRow("all posts, newest first")
            << "SELECT id, sort_at, json FROM entities WHERE kind = 'post' ORDER BY sort_at DESC, id ASC LIMIT 200";
        QTest::newRow("a client's posts in a window")
            << "SELECT id, sort_at, json FROM entities WHERE kind = 'post' AND client_id = 'c1' AND sort_at >= 1 "
               "AND sort_at < 9 ORDER BY sort_at ASC, id ASC LIMIT 200";
    }
    void listOrderNeedsNoSort() {
        QFETCH(QString, query);
        {
            AppDb db(path());
            wait(db.upsertAll({post("p1", "c1", "draft", 1)}));
        }
        RawDb raw(path());
        // SQLite names a TEMP B-TREE in its plan when it has to sort rows itself. It would then
        // have to go through the matching rows before the LIMIT could cut them down, which costs
        // more as the cache grows.
        const QString plan = raw.rows(("EXPLAIN QUERY PLAN " + query).toUtf8().constData()).join(QLatin1Char('\n'));
        QVERIFY2(!plan.contains("TEMP B-TREE"), qPrintable(plan));
    }

    // The calendar's days: counted by each post's calendar time (scheduled,
    // else sent, else made; never an unscheduled draft), with their failures,
    // clients and first posts; read again when a write moves a post into or
    // out of them, not for one that stays outside.
    void postDaysFollowWrites() {
        auto at = [](std::int64_t ms) { return models::formatInstant(Instant::fromMillis(ms)).toStdString(); };
        // The sort time is the scheduled time or else the creation time, while the calendar time
        // is worked out from the record. For the post sent the two differ: it sorts at 9,000 and
        // stands in the calendar at 10,900.
        auto dayPost = [&](const QString &id, const QString &client, const QString &status,
                           std::optional<std::int64_t> scheduled, std::int64_t created,
                           std::optional<std::int64_t> published = std::nullopt) {
            json record{{"id", id.toStdString()}, {"status", status.toStdString()}, {"created_at", at(created)}};
            record["scheduled_at"] = scheduled ? json(at(*scheduled)) : json(nullptr);
            if (published)
                record["published_at"] = at(*published);
            return CachedEntity{
                QStringLiteral("post"), id, client, status, Instant::fromMillis(scheduled.value_or(created)), record};
        };
        AppDb db(path());
        // Days of 1,000 ms from 10,000.
        wait(db.upsertAll({
            dayPost("b", "c1", "scheduled", 10'500, 1),
            dayPost("a", "c2", "failed", 10'500, 1),
            dayPost("sent", "c1", "published", std::nullopt, 9'000, 10'900),
            dayPost("undated", "c3", "draft", std::nullopt, 10'100),
            dayPost("dated", "c3", "draft", 11'200, 1),
            dayPost("before", "c1", "scheduled", 9'999, 1),
            dayPost("after", "c1", "scheduled", 12'000, 1),
        }));
        using Days = QList<PostDayRows>;
        auto ids = [](const PostDayRows &day) {
            QStringList out;
            for (const json &j : day.first)
                out << QString::fromStdString(j.at("id").get<std::string>());
            return out;
        };
        Recorder<Days> all, mine;
        // Three bounds make two days. A day includes its start and not its end, so the post at
        // 12,000 lies outside, like the one at 9,999.
        const QList<Instant> bounds{Instant::fromMillis(10'000), Instant::fromMillis(11'000),
                                    Instant::fromMillis(12'000)};
        // The watch passes its rows through this function before delivering them; returned
        // unchanged, they can be checked as they are.
        auto keep = [](Days &&days) { return days; };
        auto watchAll = db.watchPostDays<Days>(PostDaysFilter{.bounds = bounds, .firstPosts = 2}, keep, all.callback());
        auto watchMine = db.watchPostDays<Days>(
            PostDaysFilter{.clientId = QStringLiteral("c1"), .bounds = bounds, .firstPosts = 2}, keep, mine.callback());
        QTRY_VERIFY(all.count() == 1 && mine.count() == 1);
        const Days days = all.last().value();
        QCOMPARE(days.size(), 2);
        // These are a, b and sent. The post undated was created at 10,100, but as a draft without
        // a scheduled time it isn't counted.
        QCOMPARE(days[0].count, 3);
        QVERIFY(days[0].failed);
        // a and b share 10,500, so the id puts a first and its client c2 before c1. With
        // firstPosts at 2, sent is missing from the list of posts but is still part of the count.
        QCOMPARE(days[0].clientIds, (QStringList{"c2", "c1"}));
        QCOMPARE(ids(days[0]), (QStringList{"a", "b"}));
        QCOMPARE(days[0].firstPrints.size(), 2);
        QCOMPARE(days[1].count, 1);
        QVERIFY(!days[1].failed);
        QCOMPARE(ids(days[1]), QStringList{"dated"});
        const Days own = mine.last().value();
        QCOMPARE(own[0].count, 2);
        // The failed post belongs to c2, so the flag follows the client filter like the count
        // does. The day without posts further down is still delivered, with a count of 0.
        QVERIFY(!own[0].failed);
        QCOMPARE(ids(own[0]), (QStringList{"b", "sent"}));
        QCOMPARE(own[1].count, 0);

        // The day's own list, by calendar time, in sort order.
        QCOMPARE(idsOf(wait(db.readPosts(PostFilter{.from = Instant::fromMillis(10'000),
                                                    .to = Instant::fromMillis(11'000),
                                                    .limit = 10,
                                                    .byDayTime = true}))),
                 (QStringList{"sent", "a", "b"}));

        // Outside the days: nothing to read again.
        wait(db.upsertAll({dayPost("later", "c1", "scheduled", 50'000, 1)}));
        wait(db.upsertAll({dayPost("before", "c1", "scheduled", 9'000, 1)}));
        QCOMPARE(all.count(), 1);
        // Moved in, and moved out.
        wait(db.upsertAll({dayPost("after", "c2", "scheduled", 11'500, 1)}));
        QTRY_COMPARE(all.count(), 2);
        QCOMPARE(all.last().value()[1].count, 2);
        QCOMPARE(mine.count(), 1);  // another client's post
        // b leaves the first day. For c1 that leaves sent alone, and in the list of both clients
        // sent moves up into the first two posts.
        wait(db.upsertAll({dayPost("b", "c1", "scheduled", 60'000, 1)}));
        QTRY_COMPARE(mine.count(), 2);
        QCOMPARE(mine.last().value()[0].count, 1);
        QTRY_COMPARE(all.count(), 3);
        QCOMPARE(ids(all.last().value()[0]), (QStringList{"a", "sent"}));
        // a was the failed post of that day, so the flag has to go with it.
        wait(db.deleteEntity(QStringLiteral("post"), QStringLiteral("a")));
        QTRY_COMPARE(all.count(), 4);
        QVERIFY(!all.last().value()[0].failed);
    }

    void onlyListsAWriteTouchesReEmit_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("ascendingEmits");
        QTest::addColumn<int>("descendingEmits");
        // The lists: c1's first three posts (a1 a2 a3), and the two newest
        // posts of any client (a5 a4).
        QTest::newRow("a shown row rewritten") << "rewrite a2" << 1 << 0;
        QTest::newRow("another client's row") << "rewrite b1" << 0 << 0;
        // a4 goes from 4000 to 4500. Both lie past a3 at 3000, where the ascending list ends,
        // while the descending list shows a4.
        QTest::newRow("a row past the end moves further") << "move a4 4500" << 0 << 1;
        // a5 goes from 5000 to 500: its old place concerns the descending list and its new place
        // the ascending one, so a write has to be judged by both.
        QTest::newRow("a row moves into the list") << "move a5 500" << 1 << 1;
        QTest::newRow("a new row before the end") << "add a0 c1 1500" << 1 << 0;
        // At 3000, a0 sorts before a3 and pushes it out of the three. In the next row a9 has the
        // same time but sorts after a3, so the list stays as it was.
        QTest::newRow("a tie at the end, lower id") << "add a0 c1 3000" << 1 << 0;
        QTest::newRow("a tie at the end, higher id") << "add a9 c1 3000" << 0 << 0;
        QTest::newRow("a newest row") << "add z c2 9000" << 0 << 1;
        // A missing time sorts as the lowest, so the row comes first in the ascending list and
        // last in the descending one.
        QTest::newRow("a row without a time") << "add n c1 null" << 1 << 0;
        QTest::newRow("a shown row removed") << "remove a1" << 1 << 0;
        QTest::newRow("an unshown row removed") << "remove b2" << 0 << 0;
        QTest::newRow("a client row") << "client" << 0 << 0;
        // This prune drops b2, which neither list shows, and both are sent again all the same: the
        // call names the rows that stay and not those that go. Removing b2 by its id, two rows up,
        // wakes neither.
        QTest::newRow("a prune naming no rows") << "prune" << 1 << 1;
    }
    void onlyListsAWriteTouchesReEmit() {
        QFETCH(QString, op);
        QFETCH(int, ascendingEmits);
        QFETCH(int, descendingEmits);
        AppDb db(path());
        wait(db.upsertAll({post("a1", "c1", "draft", 1000), post("a2", "c1", "draft", 2000),
                           post("a3", "c1", "draft", 3000), post("a4", "c1", "draft", 4000),
                           post("a5", "c1", "draft", 5000), post("b1", "c2", "draft", 100),
                           post("b2", "c2", "draft", 200)}));
        const PostFilter ascending{.clientId = QStringLiteral("c1"), .limit = 3};
        const PostFilter descending{.descending = true, .limit = 2};
        Recorder<QList<json>> asc, desc;
        auto w1 = db.watchPosts(ascending, asc.callback());
        auto w2 = db.watchPosts(descending, desc.callback());
        // Lets the first result of both lists arrive, so that the counts below can take one off.
        wait(db.getKv("x"));

        const QStringList words = op.split(' ');
        if (words[0] == "rewrite" || words[0] == "move") {
            const QString id = words[1];
            const QString client = id.startsWith('a') ? QStringLiteral("c1") : QStringLiteral("c2");
            // a<n> sorts at n seconds, b<n> at n tenths.
            const std::int64_t sort =
                words[0] == "move" ? words[2].toLongLong() : id.mid(1).toLongLong() * (id.startsWith('a') ? 1000 : 100);
            // A rewrite puts the row back at its old time, 2000 for a2, and changes the status
            // from draft to scheduled.
            wait(db.upsertAll({post(id, client, "scheduled", sort)}));
        } else if (words[0] == "add") {
            CachedEntity e = post(words[1], words[2], "draft", 0);
            if (words[3] == "null")
                e.sortAt.reset();
            else
                e.sortAt = Instant::fromMillis(words[3].toLongLong());
            wait(db.upsertAll({e}));
        } else if (words[0] == "remove") {
            wait(db.deleteEntity("post", words[1]));
        } else if (op == "client") {
            wait(db.upsertAll(
                {CachedEntity{"client", "c1", std::nullopt, std::nullopt, std::nullopt, json{{"id", "c1"}}}}));
        } else if (op == "prune") {
            wait(db.pruneKind("post", {"a1", "a2", "a3", "a4", "a5", "b1"}));
        }

        QCOMPARE(asc.count() - 1, ascendingEmits);
        QCOMPARE(desc.count() - 1, descendingEmits);
        // Emitted or not, each list shows what the cache now holds.
        QCOMPARE(idsOf(*asc.last()), idsOf(wait(db.readPosts(ascending))));
        QCOMPARE(idsOf(*desc.last()), idsOf(wait(db.readPosts(descending))));
    }

    void recordsAreDecodedOnlyWhenTheirRowChanged() {
        AppDb db(path());
        wait(db.upsertAll({post("p1", "c1", "draft", 1), post("p2", "c1", "draft", 2), post("bad", "c1", "draft", 3)}));
        // Atomic, so that the decoder may run on a thread other than the one that reads the count.
        std::atomic<int> decoded{0};
        std::vector<DbResult<QList<QString>>> results;
        auto w = db.watchPostsAs<QString>(
            PostFilter{.limit = 10},
            [&](json &row) -> std::optional<QString> {
                ++decoded;
                // A row the decoder turns down is left out of the list. It counts as decoded all
                // the same and isn't tried again while its text is unchanged, so the count goes
                // from 3 to 4 when p2 changes, and not to 5.
                if (row.at("id") == "bad")
                    return std::nullopt;
                return QString::fromStdString(row.at("id").get<std::string>() + ":" +
                                              row.at("status").get<std::string>());
            },
            [&](const DbResult<QList<QString>> &r) { results.push_back(r); });
        wait(db.getKv("x"));
        QCOMPARE(results.back().value(), (QStringList{"p1:draft", "p2:draft"}));
        QCOMPARE(decoded.load(), 3);

        wait(db.upsertAll({post("p2", "c1", "scheduled", 2)}));
        QCOMPARE(results.back().value(), (QStringList{"p1:draft", "p2:scheduled"}));
        QCOMPARE(decoded.load(), 4);

        // The same text written again is not decoded again.
        wait(db.upsertAll({post("p1", "c1", "draft", 1)}));
        // The write still causes a third emission; what is saved is the decoding.
        QCOMPARE(results.size(), std::size_t(3));
        QCOMPARE(decoded.load(), 4);
    }

    void decodersAreHandedTheStoredText() {
        AppDb db(path());
        wait(db.upsertAll({post("p1", "c1", "draft", 1)}));
        std::vector<DbResult<QList<QString>>> results;
        auto w = db.watchPostsAs<QString>(
            PostFilter{.limit = 10},
            [](json &, std::string_view text) -> std::optional<QString> {
                // A decoder may take the stored text as a second argument. It is a view of memory
                // owned elsewhere, so it is copied into the result and not kept.
                return QString::fromUtf8(text.data(), qsizetype(text.size()));
            },
            [&](const DbResult<QList<QString>> &r) { results.push_back(r); });
        wait(db.getKv("x"));
        QCOMPARE(results.back().value(), QStringList{R"({"id":"p1","status":"draft"})"});
        wait(db.upsertAll({post("p1", "c1", "scheduled", 1)}));
        QCOMPARE(results.back().value(), QStringList{R"({"id":"p1","status":"scheduled"})"});
    }

    void nonObjectJsonRow() {
        AppDb db(path());
        // An array is valid JSON but not a record. It can be stored, and the failure comes when
        // the row is read.
        wait(db.upsertAll({post("ok", "c", "draft", 1),
                           CachedEntity{"post", "bad", "c", "draft", Instant::fromMillis(2), json::array({1})}}));
        Recorder<QList<json>> posts, kind;
        Recorder<std::optional<json>> one;
        auto w1 = db.watchPosts(PostFilter{.limit = 10}, posts.callback());
        auto w2 = db.watchKind("post", kind.callback());
        auto w3 = db.watchEntity("bad", one.callback());
        QVERIFY_THROWS_EXCEPTION(DbException, wait(db.getEntity("bad")));
        // The bad row spoils the lists it belongs to, but not the reading of another post by its
        // id.
        QVERIFY(wait(db.getEntity("ok")).has_value());
        // The failure is delivered as an emission like a result. One bad row fails the whole list,
        // and the error names its id so that the row can be found.
        QCOMPARE(posts.count(), 1);
        QVERIFY(posts.last().error().contains("bad"));
        QVERIFY(!kind.last().hasValue());
        QVERIFY(!one.last().hasValue());
        // A caller that asks a failed result for its value gets an exception and not an empty
        // list, so a failure can't be taken for a cache without posts.
        QVERIFY_THROWS_EXCEPTION(DbException, posts.last().value());

        // Mending the row makes the next emission a value again.
        wait(db.upsertAll({post("bad", "c", "draft", 2)}));
        QCOMPARE(idsOf(*posts.last()), (QStringList{"ok", "bad"}));
        QVERIFY(one.last().hasValue());
    }
};

// Runs the tests with a QCoreApplication and no GUI, which is enough for the event loops in
// wait(). The class is defined in a .cpp file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestAppDb)
#include "tst_app_db.moc"
