// The cache and the full sync at 1,000, 10,000 and 50,000 posts, each figure
// beside its raw floor: raw SQLite with the same schema for the cache, the
// same pages fetched over the same loopback, parsed with the same JSON
// library and upserted raw (one transaction a page) for the sync. The seeded
// fake server runs as its own process, so its work is in neither figure.
//
//   bench_scale [counts...]        the table (default 1000 10000 50000)
//   bench_scale --rss N            one process's resident memory after a
//                                  sync of N posts (0: a bare Qt Quick window)
//
// The UI-thread cost of a write is the processor time the interface thread
// spends between the write and the re-delivery of a watched list of every
// post; its floor is decoding the one post that changed, its goal one frame
// (16 ms).

#include "bench_support.h"
#include "data/api/api_client.h"
#include "data/api/live_events.h"
#include "data/api/token_store.h"
#include "data/cache/app_db.h"
#include "data/repository.h"
#include "state/list_models.h"
#include "state/providers.h"
#include "support/await.h"
#include "support/memory_messenger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

double msOf(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

void line(const char *what, int posts, double value, double floor, const char *unit = "ms",
          const char *floorName = "floor") {
    std::printf("%-48s %6d posts: %9.2f %s  (%s %9.2f %s)  ratio %.2f\n", what, posts, value, unit, floorName, floor,
                unit, floor > 0 ? value / floor : 0.0);
    std::fflush(stdout);
}

// The app's own server access, signed in.
struct Client {
    fake::MemoryMessenger messenger;
    TokenStore tokens{&messenger};
    ApiClient api;
    LiveEvents live{&api};

    explicit Client(const QString &url) : api(url, &tokens) {
        fake::await(
            api.signIn(QStringLiteral("marrowby"), QStringLiteral("bench@example.com"), false, QStringLiteral("UTC")),
            60000);
    }
};

// ---- the raw floors ----

struct RawDb {
    sqlite3 *db = nullptr;
    sqlite3_stmt *upsert = nullptr;
    sqlite3_stmt *select = nullptr;

    explicit RawDb(const QString &path) {
        sqlite3_open(path.toUtf8().constData(), &db);
        for (const char *sql : bench::rawCacheSchema)
            exec(sql);
        sqlite3_prepare_v2(
            db,
            "INSERT INTO entities (kind, id, client_id, sort_at, status, json) VALUES (?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (kind, id) DO UPDATE SET client_id = excluded.client_id, "
            "sort_at = excluded.sort_at, status = excluded.status, json = excluded.json",
            -1, &upsert, nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT id, json FROM entities WHERE kind = 'post' ORDER BY sort_at ASC, id ASC LIMIT 200",
                           -1, &select, nullptr);
    }
    ~RawDb() {
        sqlite3_finalize(upsert);
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
    void exec(const char *sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("raw: %s", sqlite3_errmsg(db));
    }
    static void text(sqlite3_stmt *s, int i, const json &v) {
        if (v.is_string()) {
            const std::string &t = v.get_ref<const std::string &>();
            sqlite3_bind_text(s, i, t.data(), int(t.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(s, i);
        }
    }
    void put(const char *kind, const json &object, bool post) {
        sqlite3_bind_text(upsert, 1, kind, -1, SQLITE_STATIC);
        text(upsert, 2, object["id"]);
        text(upsert, 3, post || std::string(kind) == "account" ? object["client_id"] : json());
        if (post) {
            const json &at = object["scheduled_at"].is_string() ? object["scheduled_at"] : object["created_at"];
            sqlite3_bind_int64(upsert, 4, millisOf(at.get_ref<const std::string &>()));
            text(upsert, 5, object["status"]);
        } else {
            sqlite3_bind_null(upsert, 4);
            sqlite3_bind_null(upsert, 5);
        }
        const std::string body = object.dump();
        sqlite3_bind_text(upsert, 6, body.data(), int(body.size()), SQLITE_TRANSIENT);
        sqlite3_step(upsert);
        sqlite3_reset(upsert);
    }
    // The server writes every time as 2025-03-01T09:30:00.000Z.
    static std::int64_t millisOf(const std::string &t) {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
        std::sscanf(t.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &y, &mo, &d, &h, &mi, &s, &ms);
        y -= mo <= 2;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        const std::int64_t days = std::int64_t(era) * 146097 + doe - 719468;
        return ((days * 24 + h) * 60 + mi) * 60000 + s * 1000 + ms;
    }
    QList<json> read200() {
        QList<json> rows;
        while (sqlite3_step(select) == SQLITE_ROW) {
            auto p = reinterpret_cast<const char *>(sqlite3_column_text(select, 1));
            rows.append(json::parse(p, p + sqlite3_column_bytes(select, 1)));
        }
        sqlite3_reset(select);
        return rows;
    }
};

// One outbox row committed on its own, as an edit queues it, under WAL with
// the given synchronous level.
double outboxCommit(const QString &path, const char *synchronous) {
    RawDb raw(path);
    raw.exec(synchronous);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(raw.db,
                       "INSERT INTO outbox (op, post_id, payload, created_at) VALUES ('update', 'p1', "
                       "'{\"caption\":\"hello\"}', 1)",
                       -1, &insert, nullptr);
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer t;
        t.start();
        sqlite3_step(insert);
        sqlite3_reset(insert);
        times.push_back(msOf(t));
    }
    sqlite3_finalize(insert);
    return bench::median(times);
}

// The same requests as a full sync, fetched, parsed and upserted raw.
double rawSync(Client &client, const QString &url, RawDb &raw) {
    QNetworkAccessManager nam;
    const QByteArray bearer = "Bearer " + client.tokens.accessToken().value_or(QString()).toLatin1();
    auto get = [&](const QString &path, const QUrlQuery &query) {
        QUrl u(url + path);
        u.setQuery(query);
        QNetworkRequest request(u);
        request.setRawHeader("Authorization", bearer);
        QNetworkReply *reply = nam.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return json::parse(body.constData(), body.constData() + body.size());
    };
    auto store = [&](const char *kind, const json &list, bool post) {
        raw.exec("BEGIN");
        for (const json &o : list)
            raw.put(kind, o, post);
        raw.exec("COMMIT");
    };
    QElapsedTimer t;
    t.start();
    store("client", get(QStringLiteral("/api/clients"), QUrlQuery(QStringLiteral("include_archived=true"))), false);
    store("account", get(QStringLiteral("/api/clients/-/accounts"), QUrlQuery()), false);
    const Instant now = Instant::now();
    QString cursor;
    for (int page = 0; page < 25; ++page) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("from"), models::formatInstant(now.plusSeconds(-3024000)));
        q.addQueryItem(QStringLiteral("to"), models::formatInstant(now.plusSeconds(12960000)));
        q.addQueryItem(QStringLiteral("limit"), QStringLiteral("200"));
        if (!cursor.isEmpty())
            q.addQueryItem(QStringLiteral("cursor"), cursor);
        const json answer = get(QStringLiteral("/api/posts"), q);
        store("post", answer["items"], true);
        if (!answer["next_cursor"].is_string())
            break;
        cursor = QString::fromStdString(answer["next_cursor"].get<std::string>());
    }
    for (const char *status : {"draft", "failed"}) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("status"), QString::fromLatin1(status));
        q.addQueryItem(QStringLiteral("order"), QStringLiteral("desc"));
        q.addQueryItem(QStringLiteral("limit"), QStringLiteral("200"));
        store("post", get(QStringLiteral("/api/posts"), q)["items"], true);
    }
    return msOf(t);
}

CachedEntity entityOf(const Post &p) {
    return CachedEntity{
        QStringLiteral("post"), p.id, p.clientId, p.status, p.scheduledAt.value_or(p.createdAt), p.toJson()};
}

// The same post with another caption, so each write really changes its row.
CachedEntity edited(const Post &p, int round) {
    CachedEntity e = entityOf(p);
    e.json["caption"] = "edited " + std::to_string(round);
    return e;
}

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The processor time this thread spends until `done`, sleeping while it
// waits: what the work it was handed cost it, whatever else the machine runs.
double busyUntil(const std::function<bool()> &done) {
    const double start = threadCpuMs();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return threadCpuMs() - start;
}

void waitUntil(const std::function<bool()> &done) {
    while (!done())
        QCoreApplication::processEvents();
}

// Writes `target` edited a few times, each time measuring the processor time
// this thread spends until `seen` (counted by the caller's watcher) moves on.
void uiCostOfWrites(const char *what, int posts, AppDb &db, const Post &target, int round, const int &seen) {
    constexpr int samples = 7;
    std::vector<double> cost, one;
    for (int r = 0; r < samples; ++r) {
        CachedEntity e = edited(target, round + r);
        const int before = seen;
        auto task = db.upsertAll(QList<CachedEntity>{e});
        cost.push_back(busyUntil([&] { return seen > before; }));
        fake::await(std::move(task));
        QElapsedTimer t;
        t.start();
        (void)Post::fromJson(e.json);
        one.push_back(msOf(t));
    }
    const double frame = 16.0;
    std::printf("%-48s %6d posts: %9.2f ms  (floor %9.2f ms: one post decoded; goal %.0f ms)  ratio %.2f\n", what,
                posts, bench::median(cost), bench::median(one), frame, bench::median(cost) / bench::median(one));
    std::fflush(stdout);
}

// One fresh cache synced from the server, with a screen list watching.
struct App {
    QTemporaryDir dir;
    std::unique_ptr<AppDb> db;
    std::unique_ptr<Repository> repo;
    std::unique_ptr<Watch> screen;

    explicit App(Client &client) {
        db = std::make_unique<AppDb>(dir.filePath(QStringLiteral("cache.sqlite")));
        repo = std::make_unique<Repository>(db.get(), &client.api, &client.live);
        screen = repo->watchPosts(PostFilter{.limit = 200}, [](const DbResult<QList<Post>> &) {});
        fake::await(db->pendingOps());
    }
    ~App() {
        screen.reset();
        repo->dispose();
        repo.reset();
        db.reset();
    }
    double sync() {
        QElapsedTimer t;
        t.start();
        fake::await(repo->syncAll(), 600000);
        return msOf(t);
    }
};

int rssMode(int argc, char **argv, int posts) {
    QGuiApplication app(argc, argv);
    QQuickWindow window;
    window.resize(800, 600);
    window.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    if (posts > 0) {
        bench::ServerProcess server(posts);
        Client client(server.url);
        App a(client);
        a.sync();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        std::printf("%ld\n", bench::residentKb());
        return 0;
    }
    std::printf("%ld\n", bench::residentKb());
    return 0;
}

long childRss(const QString &self, int posts) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(self, {QStringLiteral("--rss"), QString::number(posts)});
    p.waitForFinished(900000);
    return p.readAllStandardOutput().trimmed().split('\n').last().toLong();
}

void measure(int posts, long bareKb) {
    bench::ServerProcess server(posts);
    Client client(server.url);
    const int runs = posts >= 50000 ? 3 : 5;

    // Full sync, into a fresh cache each run.
    std::vector<double> app, floor;
    std::unique_ptr<App> kept;
    for (int r = 0; r < runs; ++r) {
        {
            QTemporaryDir dir;
            RawDb raw(dir.filePath(QStringLiteral("raw.sqlite")));
            floor.push_back(rawSync(client, server.url, raw));
        }
        kept = std::make_unique<App>(client);
        app.push_back(kept->sync());
    }
    line("full sync", posts, bench::median(app), bench::median(floor));
    App &a = *kept;
    a.screen.reset();

    QTemporaryDir rawDir;
    RawDb raw(rawDir.filePath(QStringLiteral("raw.sqlite")));
    rawSync(client, server.url, raw);

    const QList<json> first = fake::await(a.db->readPosts(PostFilter{.limit = 200}));
    const Post target = Post::fromJson(first.value(first.size() / 2));
    constexpr int samples = 7;

    // One post written, nothing watching.
    std::vector<double> write, rawWrite;
    for (int r = 0; r < samples; ++r) {
        CachedEntity e = edited(target, r);
        QElapsedTimer t;
        t.start();
        fake::await(a.db->upsertAll(QList<CachedEntity>{e}));
        write.push_back(msOf(t));
        t.restart();
        raw.exec("BEGIN");
        raw.put("post", e.json, true);
        raw.exec("COMMIT");
        rawWrite.push_back(msOf(t));
    }
    line("cache write of one post", posts, bench::median(write), bench::median(rawWrite));

    // A screen's first 200 posts read.
    std::vector<double> read, rawRead;
    for (int r = 0; r < samples; ++r) {
        QElapsedTimer t;
        t.start();
        (void)fake::await(a.db->readPosts(PostFilter{.limit = 200}));
        read.push_back(msOf(t));
        t.restart();
        (void)raw.read200();
        rawRead.push_back(msOf(t));
    }
    line("cache read of 200 posts", posts, bench::median(read), bench::median(rawRead));

    // One write, then watched 200-post lists re-delivered: the one that
    // shows the post, and a client's list beside it.
    {
        int seen = 0;
        auto list = a.repo->watchPosts(PostFilter{.limit = 200}, [&](const DbResult<QList<Post>> &) { ++seen; });
        auto other = a.repo->watchPosts(PostFilter{.clientId = target.clientId, .descending = true, .limit = 200},
                                        [](const DbResult<QList<Post>> &) {});
        waitUntil([&] { return seen > 0; });
        std::vector<double> reemit, rawReemit;
        for (int r = 0; r < samples; ++r) {
            CachedEntity e = edited(target, 100 + r);
            const int before = seen;
            QElapsedTimer t;
            t.start();
            auto task = a.db->upsertAll(QList<CachedEntity>{e});
            waitUntil([&] { return seen > before; });
            reemit.push_back(msOf(t));
            fake::await(std::move(task));
            t.restart();
            raw.exec("BEGIN");
            raw.put("post", e.json, true);
            raw.exec("COMMIT");
            (void)raw.read200();
            rawReemit.push_back(msOf(t));
        }
        line("re-emission after one write (200-post list)", posts, bench::median(reemit), bench::median(rawReemit));
    }

    // One write while a list of every post is watched: the UI thread's share.
    {
        int seen = 0;
        auto all =
            a.repo->watchPosts(PostFilter{.limit = posts + 1000}, [&](const DbResult<QList<Post>> &) { ++seen; });
        auto list = a.repo->watchPosts(PostFilter{.limit = 200}, [](const DbResult<QList<Post>> &) {});
        waitUntil([&] { return seen > 0; });
        uiCostOfWrites("ui-thread cost of one write (all posts watched)", posts, *a.db, target, 200, seen);
    }

    // The same through the application state's list model of every post:
    // what a screen's list adds on the interface thread to the delivery.
    {
        AppState state(a.db.get(), &client.tokens, AppSettings{server.url});
        PostListModel *model = state.postsProvider(PostQuery{.limit = posts + 1000});
        int seen = 0;
        QObject::connect(model, &QAbstractItemModel::dataChanged, [&] { ++seen; });
        waitUntil([&] { return model->count() > 0; });
        uiCostOfWrites("ui-thread cost of one write (list model)", posts, *a.db, target, 300, seen);
    }

    kept.reset();
    const long kb = childRss(QCoreApplication::applicationFilePath(), posts);
    line("resident memory after a sync", posts, kb / 1024.0, bareKb / 1024.0, "MB", "bare Qt Quick window");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--rss")
        return rssMode(argc, argv, QByteArray(argv[2]).toInt());

    QCoreApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << QByteArray(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {1000, 10000, 50000};
    {
        QTemporaryDir dir;
        const double full = outboxCommit(dir.filePath(QStringLiteral("full.sqlite")), "PRAGMA synchronous = FULL");
        const double normal =
            outboxCommit(dir.filePath(QStringLiteral("normal.sqlite")), "PRAGMA synchronous = NORMAL");
        line("outbox row committed, WAL, FULL (vs NORMAL)", 0, full, normal, "ms", "NORMAL");
    }
    const long bareKb = childRss(QCoreApplication::applicationFilePath(), 0);
    for (int posts : counts)
        measure(posts, bareKb);
    return 0;
}
