// Timing of the cache against plain sqlite3 doing the same work on the same
// thread, over the same schema and pragmas: one batch of 10,000 posts, and
// the delay from a write to the re-emission of a watched post list with
// 10,000 posts cached.
#include "bench_support.h"
#include "data/cache/app_db.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPosts = 10000;
// An odd number, so the median is a real sample: the fifth of nine.
constexpr int kRounds = 9;

// Runs the event loop until `task` ends; its value is not needed here.
template <class T>
void wait(QCoro::Task<T> &&task) {
    QEventLoop loop;
    bool done = false;
    // The task moves into the coroutine's own frame. The captured references stay valid because
    // wait() does not return before `done` is set.
    auto run = [&](QCoro::Task<T> t) -> QCoro::Task<void> {
        co_await t;
        done = true;
        loop.quit();
    };
    auto runner = run(std::move(task));
    // The coroutine runs at once up to its first suspension. A task that had already ended has
    // called quit() before the loop ran, and exec() would then wait for ever.
    if (!done)
        loop.exec();
}

// The same number gives the same id, so a second call with another version replaces the row
// instead of adding one. Ids are padded to six digits, as in p000007, so their text order is their
// number order. With 20 clients, 10,000 posts make 500 for each.
CachedEntity makePost(int i, int version = 1) {
    const QString id = QStringLiteral("p%1").arg(i, 6, 10, QLatin1Char('0'));
    const QString client = QStringLiteral("c%1").arg(i % 20);
    // Posts lie one hour apart, so post 24 sorts a day after post 0. The cast comes before the
    // multiplication because 9999 * 3600000 does not fit in 32 bits.
    const std::int64_t at = 1700000000000 + std::int64_t(i) * 3600000;
    json j = {{"id", id.toStdString()},
              {"client_id", client.toStdString()},
              {"status", i % 3 ? "scheduled" : "draft"},
              {"caption", "A caption of ordinary length, with a link https://example.com and a few words."},
              {"timezone", "Europe/Berlin"},
              {"version", version},
              {"scheduled_at", "2024-01-01T10:00:00.000Z"},
              {"targets", json::array({{{"account_id", "a1"}, {"status", "pending"}}})},
              {"media", json::array()},
              {"_pending", false}};
    return CachedEntity{QStringLiteral("post"),  id, client, QString::fromStdString(j["status"].get<std::string>()),
                        Instant::fromMillis(at), j};
}

// The same schema and statements, straight on a connection.
class Raw {
public:
    explicit Raw(const QString &path) {
        sqlite3_open(path.toUtf8().constData(), &_db);
        // The app's own schema, all four indexes and its pragmas: the ratio
        // then weighs the wrapper, not a smaller schema.
        for (const char *sql : bench::rawCacheSchema)
            sqlite3_exec(_db, sql, nullptr, nullptr, nullptr);
        // Prepared after the schema, since the statement can't compile without its table, and then
        // reused for each row.
        sqlite3_prepare_v2(
            _db,
            "INSERT INTO entities (kind, id, client_id, sort_at, status, json) VALUES (?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (kind, id) DO UPDATE SET client_id = excluded.client_id, "
            "sort_at = excluded.sort_at, status = excluded.status, json = excluded.json",
            -1, &_insert, nullptr);
        sqlite3_prepare_v2(_db,
                           "SELECT id, json FROM entities WHERE kind = 'post' ORDER BY sort_at ASC, id ASC LIMIT ?", -1,
                           &_select, nullptr);
    }
    ~Raw() {
        // Statements are finalized first, because sqlite3_close refuses to close a connection that
        // still has some.
        sqlite3_finalize(_insert);
        sqlite3_finalize(_select);
        sqlite3_close(_db);
    }
    // One transaction covers the whole list, so the commit is paid once for each batch and not
    // once for each row. Each row must have a client, a status and a sort time, as those of
    // makePost do.
    void upsert(const QList<CachedEntity> &rows) {
        sqlite3_exec(_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const CachedEntity &e : rows) {
            const QByteArray kind = e.kind.toUtf8(), id = e.id.toUtf8(), client = e.clientId->toUtf8(),
                             status = e.status->toUtf8();
            const std::string text = e.json.dump();
            // SQLITE_TRANSIENT makes sqlite copy the text, so the binding doesn't depend on these
            // local buffers.
            sqlite3_bind_text(_insert, 1, kind.constData(), int(kind.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(_insert, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(_insert, 3, client.constData(), int(client.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(_insert, 4, e.sortAt->millis());
            sqlite3_bind_text(_insert, 5, status.constData(), int(status.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(_insert, 6, text.data(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_step(_insert);
            // A statement that has been stepped takes new bindings only after a reset.
            sqlite3_reset(_insert);
        }
        sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr);
    }
    QList<json> select(int limit) {
        QList<json> out;
        sqlite3_bind_int64(_select, 1, limit);
        while (sqlite3_step(_select) == SQLITE_ROW) {
            // The text is fetched before its byte count, so the count is that of the UTF-8 form.
            // It is parsed at once because the pointer is good only until the next step.
            auto p = reinterpret_cast<const char *>(sqlite3_column_text(_select, 1));
            out.push_back(json::parse(p, p + sqlite3_column_bytes(_select, 1)));
        }
        sqlite3_reset(_select);
        return out;
    }

private:
    sqlite3 *_db = nullptr;
    sqlite3_stmt *_insert = nullptr;
    sqlite3_stmt *_select = nullptr;
};

double ms(qint64 ns) { return double(ns) / 1e6; }

// Sorts its own copy and takes the middle: index 1 of three samples, index 4 of nine. The list
// must not be empty.
double median(std::vector<qint64> v) {
    std::sort(v.begin(), v.end());
    return ms(v[v.size() / 2]);
}

// A ratio above 1 means that AppDb took longer, so 3 ms against 2 ms prints 1.50.
void line(const char *what, double ours, double raw) {
    std::printf("%-52s AppDb %8.2f ms   raw sqlite3 %8.2f ms   ratio %5.2f\n", what, ours, raw, ours / raw);
}

// Median delay from a one-row write to the watched list's next emission.
double reemitLatency(AppDb &db, int limit) {
    int emits = 0;
    QEventLoop loop;
    // Only a full list counts as an emission: 100 rows for limit 100, all 10,000 for the other
    // run. An error or a shorter list still quits the loop, which is why the callers below test
    // `emits` and run it again.
    auto watch = db.watchPosts(PostFilter{.limit = limit}, [&](const DbResult<QList<json>> &r) {
        if (r.hasValue() && r->size() == std::min(limit, kPosts))
            ++emits;
        loop.quit();
    });
    // The first emission has to be over before the timing starts, or it could be taken for the
    // answer to the first write.
    while (emits == 0)
        loop.exec();
    std::vector<qint64> samples;
    QElapsedTimer t;
    for (int round = 0; round < kRounds; ++round) {
        const int before = emits;
        t.start();
        // The nine rounds write posts 0, 7 and so on to 56, which sort within the first 100, so
        // the changed row is in the watched list under either limit. Versions run from 2 to 10,
        // above the 1 stored by the batch.
        auto task = db.upsertAll({makePost(round * 7, round + 2)});
        while (emits == before)
            loop.exec();
        samples.push_back(t.nsecsElapsed());
        // The sample ends at the emission; the write's own task is awaited outside it, so that no
        // round starts with the last write still open.
        wait(std::move(task));
    }
    return median(samples);
}

// Does the same work by direct calls: the same one-row writes, each followed by a read and parse
// of the whole list.
double rawLatency(Raw &raw, int limit) {
    std::vector<qint64> samples;
    QElapsedTimer t;
    for (int round = 0; round < kRounds; ++round) {
        t.start();
        raw.upsert({makePost(round * 7, round + 2)});
        {
            // Freed inside the timing, as the AppDb's delivered list is.
            QList<json> rows = raw.select(limit);
            if (rows.size() != std::min(limit, kPosts))
                std::printf("unexpected row count\n");
        }
        samples.push_back(t.nsecsElapsed());
    }
    return median(samples);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Declared before the databases, so it is destroyed after them and removes their files last.
    QTemporaryDir dir;
    QList<CachedEntity> posts;
    for (int i = 0; i < kPosts; ++i)
        posts.push_back(makePost(i));

    // Fresh files each round, the two sides alternating, so that disk
    // flushes weigh on both alike.
    std::vector<qint64> oursBatch, rawBatch;
    QElapsedTimer t;
    for (int round = 0; round < 3; ++round) {
        AppDb fresh(dir.filePath(QStringLiteral("batch%1.sqlite").arg(round)));
        wait(fresh.getKv("warm-up"));  // opening and schema creation are not timed
        t.start();
        wait(fresh.upsertAll(posts));
        oursBatch.push_back(t.nsecsElapsed());
        // Opening the file and creating the schema happen in the constructor, before the timer
        // restarts, as the warm-up does for AppDb.
        Raw rawFresh(dir.filePath(QStringLiteral("raw%1.sqlite").arg(round)));
        t.start();
        rawFresh.upsert(posts);
        rawBatch.push_back(t.nsecsElapsed());
    }
    line("upsertAll of 10000 posts in one batch", median(oursBatch), median(rawBatch));

    AppDb db(dir.filePath("tamber_cache.sqlite"));
    // Both sides hold the same 10,000 posts before any latency is taken.
    wait(db.upsertAll(posts));
    Raw raw(dir.filePath("raw.sqlite"));
    raw.upsert(posts);

    line("write -> watchPosts re-emit, limit 100", reemitLatency(db, 100), rawLatency(raw, 100));
    // Here each round reads and parses every cached post after changing one, so the list weighs
    // far more than the write.
    line("write -> watchPosts re-emit, all 10000 posts", reemitLatency(db, kPosts), rawLatency(raw, kPosts));
    return 0;
}
