#include "support/repository_fixture.h"

#include <QSignalSpy>
#include <QTest>

using fake::Request;
using fake::Response;
using fake::page;
using fake::serverAccount;
using fake::serverClient;
using fake::serverPost;

namespace {

QString dump(const json &j) { return QString::fromStdString(j.dump()); }

const Instant now0 = Instant::fromUtc(2025, 6, 1, 12, 0);

json list(std::initializer_list<json> items) {
    json a = json::array();
    for (const json &j : items)
        a.push_back(j);
    return a;
}

} // namespace

class TestRepositorySync : public QObject {
    Q_OBJECT
private slots:
    void init() {
        Instant::clock() = [] { return now0; };
        Repository::resyncDelay = std::chrono::milliseconds(400);
    }
    void cleanup() { Instant::clock() = {}; }

    void secondSyncWhileOneRunsReturnsAtOnce() {
        fake::RepositoryFixture f;
        f.serveEmptySync();
        f.server.on("GET", QStringLiteral("/api/clients"), Response::ofJson(200, json::array()).delayed(150));
        QSignalSpy syncing(f.repo.get(), &Repository::syncingChanged);

        auto first = f.repo->syncAll();
        QVERIFY(f.repo->syncing());
        auto second = f.repo->syncAll();
        QVERIFY(second.isReady());
        fake::await(std::move(first));

        QVERIFY(!f.repo->syncing());
        QCOMPARE(f.server.countOf("GET", QStringLiteral("/api/clients")), 1);
        QCOMPARE(syncing.size(), 2);

        // The fixed order, and what each request asks for.
        QStringList paths;
        for (const Request &r : f.server.requests())
            paths << QString::fromLatin1(r.target);
        QCOMPARE(paths.size(), 5);
        QCOMPARE(paths[0], QStringLiteral("/api/clients?include_archived=true"));
        QCOMPARE(paths[1], QStringLiteral("/api/clients/-/accounts"));
        const Request window = f.server.requests()[2];
        QCOMPARE(window.queryValue("from"), models::formatInstant(now0.plusSeconds(-3024000)));
        QCOMPARE(window.queryValue("to"), models::formatInstant(now0.plusSeconds(12960000)));
        QCOMPARE(window.queryValue("limit"), QStringLiteral("200"));
        QVERIFY(!window.hasQuery("cursor"));
        QCOMPARE(paths[3], QStringLiteral("/api/posts?status=draft&order=desc&limit=200"));
        QCOMPARE(paths[4], QStringLiteral("/api/posts?status=failed&order=desc&limit=200"));
    }

    void syncPrunesWhatTheServerNoLongerLists() {
        fake::RepositoryFixture f;
        const Instant created = now0.plusSeconds(-86400);
        // Cached from an earlier sync.
        fake::await(f.db->upsertAll({
            CachedEntity{"client", "gone", std::nullopt, std::nullopt, std::nullopt, serverClient("gone", "Gone")},
            CachedEntity{"account", "acc-gone", QString("gone"), std::nullopt, std::nullopt,
                         serverAccount("acc-gone", "gone")},
        }));
        f.cache({serverPost("p-stale", "c1", "scheduled", 1, now0.plusSeconds(3600), created),
                 serverPost("p-queued", "c1", "scheduled", 1, now0.plusSeconds(7200), created),
                 serverPost("p-draft-old", "c1", "draft", 1, std::nullopt, now0.plusSeconds(-100 * 86400))});
        fake::await(f.db->enqueue("update", "p-queued", json{{"base_version", 1}, {"body", json::object()}}));

        f.serveEmptySync();
        f.server.on("GET", QStringLiteral("/api/clients"),
                    Response::ofJson(200, list({serverClient("c1", "Shop"), serverClient("c2", "Old", true)})));
        f.server.on("GET", QStringLiteral("/api/clients/-/accounts"),
                    Response::ofJson(200, list({serverAccount("acc1", "c1")})));
        f.server.on("GET", QStringLiteral("/api/posts"), [&](const Request &r) {
            if (r.hasQuery("from"))
                return Response::ofJson(200, page(list({serverPost("p-live", "c1", "scheduled", 2,
                                                                   now0.plusSeconds(600), created)})));
            return Response::ofJson(200, page(json::array()));
        });
        f.signOut(); // keeps the drain from sending the queued row
        fake::await(f.repo->syncAll());

        QStringList clients;
        for (const json &c : fake::await(f.db->readKind("client")))
            clients << QString::fromStdString(c["id"].get<std::string>());
        clients.sort();
        QCOMPARE(clients, QStringList({"c1", "c2"}));
        QList<json> accounts = fake::await(f.db->readKind("account"));
        QCOMPARE(accounts.size(), 1);
        QCOMPARE(dump(accounts[0]), dump(serverAccount("acc1", "c1")));

        QVERIFY(f.cachedPost("p-live"));
        QVERIFY(!f.cachedPost("p-stale"));
        QVERIFY(f.cachedPost("p-queued"));
        QVERIFY(f.cachedPost("p-draft-old"));
        QVERIFY(f.repo->online());
    }

    void queuedUpdateKeepsLocalCopyWithServerVersion() {
        fake::RepositoryFixture f;
        const Instant created = now0.plusSeconds(-3600);
        f.cache({serverPost("p1", "c1", "draft", 3, std::nullopt, created, "server text")});
        f.signOut();
        Post shown = Post::fromJson(*f.cachedPost("p1"));
        fake::await(f.repo->updatePost(shown, "local text", {}, std::nullopt, {}));

        f.serveEmptySync();
        f.server.on("GET", QStringLiteral("/api/posts"), [&](const Request &r) {
            if (r.queryValue("status") == QLatin1String("draft"))
                return Response::ofJson(200, page(list({serverPost("p1", "c1", "draft", 5, std::nullopt, created,
                                                                   "server edit")})));
            return Response::ofJson(200, page(json::array()));
        });
        fake::await(f.repo->syncAll());

        const Post p = Post::fromJson(*f.cachedPost("p1"));
        QCOMPARE(p.caption, QStringLiteral("local text"));
        QCOMPARE(p.version, 5);
        QVERIFY(p.pending);
        QCOMPARE(f.repo->knownVersions().value("p1"), 5);
    }

    // The window has more pages than a sync fetches: the posts beyond the cap
    // were not seen, and must not be pruned for it.
    void pageCapSkipsPruning() {
        fake::RepositoryFixture f;
        const Instant created = now0.plusSeconds(-3600);
        f.cache({serverPost("p-beyond", "c1", "scheduled", 1, now0.plusSeconds(86400), created)});
        f.serveEmptySync();
        int pages = 0;
        f.server.on("GET", QStringLiteral("/api/posts"), [&](const Request &r) {
            if (!r.hasQuery("from"))
                return Response::ofJson(200, page(json::array()));
            ++pages;
            const QString id = QStringLiteral("p%1").arg(pages);
            return Response::ofJson(200, page(list({serverPost(id, "c1", "scheduled", 1, now0, created)}),
                                              QStringLiteral("next-%1").arg(pages)));
        });
        fake::await(f.repo->syncAll());

        QCOMPARE(pages, 25);
        QCOMPARE(f.server.requestsTo("GET", "/api/posts")[1].queryValue("cursor"), QStringLiteral("next-1"));
        QVERIFY(f.cachedPost("p25"));
        QVERIFY(f.cachedPost("p-beyond"));
    }

    void unreachableServerTurnsOfflineWithoutError() {
        fake::RepositoryFixture f;
        f.serveEmptySync();
        QSignalSpy online(f.repo.get(), &Repository::onlineChanged);
        f.server.close();
        fake::await(f.repo->syncAll());
        QVERIFY(!f.repo->online());
        QVERIFY(!f.repo->syncing());

        QVERIFY(f.server.relisten());
        fake::await(f.repo->syncAll());
        QVERIFY(f.repo->online());
        QCOMPARE(online.size(), 2);
    }

    void serverErrorsAreDropped() {
        fake::RepositoryFixture f;
        f.serveEmptySync();
        f.server.on("GET", QStringLiteral("/api/clients/-/accounts"), Response::error(500, "boom", "Broken"));
        fake::await(f.repo->syncAll());
        QVERIFY(f.repo->online());
        QCOMPARE(f.server.countOf("GET", "/api/posts"), 0);
    }

    void refreshPostStoresOrRemoves() {
        fake::RepositoryFixture f;
        const Instant created = now0.plusSeconds(-3600);
        f.cache({serverPost("p1", "c1", "draft", 1, std::nullopt, created),
                 serverPost("p2", "c1", "draft", 1, std::nullopt, created)});
        f.server.on("GET", QStringLiteral("/api/posts/p1"),
                    Response::ofJson(200, serverPost("p1", "c1", "scheduled", 2, now0, created, "new")));
        f.server.on("GET", QStringLiteral("/api/posts/p2"), Response::error(404, "not_found", "Gone"));

        fake::await(f.repo->refreshPost("p1"));
        fake::await(f.repo->refreshPost("p2"));
        QCOMPARE(dump(*f.cachedPost("p1")),
                 dump(Post::fromJson(serverPost("p1", "c1", "scheduled", 2, now0, created, "new")).toJson()));
        QVERIFY(!f.cachedPost("p2"));
    }

    void loadMoreAddsLimitAndCursor() {
        fake::RepositoryFixture f;
        const Instant created = now0.plusSeconds(-3600);
        f.server.on("GET", QStringLiteral("/api/posts"), [&](const Request &r) {
            if (r.queryValue("cursor") == QLatin1String("c2"))
                return Response::ofJson(200, page(list({serverPost("p9", "c1", "published", 1, now0, created)})));
            return Response::ofJson(200, page(list({serverPost("p8", "c1", "published", 1, now0, created)}), "c2"));
        });
        auto next = fake::await(f.repo->loadMore(json{{"status", "published"}}, "c1"));
        QCOMPARE(next, std::optional<QString>("c2"));
        QCOMPARE(QString::fromLatin1(f.server.requests().last().target),
                 QStringLiteral("/api/posts?status=published&limit=100&cursor=c1"));
        next = fake::await(f.repo->loadMore(json{{"status", "published"}}, "c2"));
        QVERIFY(!next);
        QVERIFY(f.cachedPost("p8"));
        QVERIFY(f.cachedPost("p9"));

        f.server.on("GET", QStringLiteral("/api/posts"), Response::error(503, "down", "Down"));
        QVERIFY_THROWS_EXCEPTION(ApiException, fake::await(f.repo->loadMore(json::object(), "x")));
    }

    void watchedStreamsDecodeEveryEmission() {
        fake::RepositoryFixture f;
        QList<QStringList> names;
        auto clients = f.repo->watchClients([&](const DbResult<QList<Client>> &r) {
            if (!r)
                return;
            QStringList n;
            for (const Client &c : r.value())
                n << c.name;
            names << n;
        });
        QList<std::optional<QString>> captions;
        auto post = f.repo->watchPost("p1", [&](const DbResult<std::optional<Post>> &r) {
            captions << (r.value() ? std::optional(r.value()->caption) : std::nullopt);
        });
        QList<int> counts;
        auto pending = f.repo->watchPendingCount([&](const DbResult<std::int64_t> &r) { counts << int(*r); });
        QTRY_COMPARE(names.size(), 1);
        QTRY_COMPARE(captions.size(), 1);
        QTRY_COMPARE(counts, QList<int>{0});
        QCOMPARE(captions[0], std::nullopt);

        fake::await(f.db->upsertAll({
            CachedEntity{"client", "a", std::nullopt, std::nullopt, std::nullopt, serverClient("a", "beta")},
            CachedEntity{"client", "b", std::nullopt, std::nullopt, std::nullopt, serverClient("b", "Zed")},
            CachedEntity{"client", "c", std::nullopt, std::nullopt, std::nullopt, serverClient("c", "Alpha")},
        }));
        QTRY_COMPARE(names.last(), QStringList({"Alpha", "Zed", "beta"}));

        f.cache({serverPost("p1", "c", "draft", 1, std::nullopt, now0, "first")});
        QTRY_COMPARE(captions.last(), std::optional<QString>("first"));

        // A row that does not decode turns that emission into an error.
        QString error;
        auto broken = f.repo->watchClients([&](const DbResult<QList<Client>> &r) { error = r.error(); });
        fake::await(f.db->upsertAll(
            {CachedEntity{"client", "d", std::nullopt, std::nullopt, std::nullopt, json{{"id", "d"}}}}));
        QTRY_VERIFY(!error.isEmpty());
    }

    void watchPostsFollowsTheQuery() {
        fake::RepositoryFixture f;
        f.cache({serverPost("b", "c1", "scheduled", 1, now0.plusSeconds(60), now0),
                 serverPost("a", "c1", "scheduled", 1, now0.plusSeconds(60), now0),
                 serverPost("z", "c1", "draft", 1, now0.plusSeconds(30), now0),
                 serverPost("y", "c2", "scheduled", 1, now0.plusSeconds(90), now0)});
        const PostQuery query{.clientId = "c1", .statuses = "scheduled,publishing", .from = now0,
                              .to = now0.plusSeconds(3600), .descending = true, .limit = 10};
        QStringList ids;
        auto watch = f.repo->watchPosts(query, [&](const DbResult<QList<Post>> &r) {
            ids.clear();
            for (const Post &p : r.value())
                ids << p.id;
        });
        QTRY_COMPARE(ids, QStringList({"a", "b"}));

        PostQuery same = query;
        QVERIFY(same == query);
        QCOMPARE(qHash(same), qHash(query));
        same.limit = 11;
        QVERIFY(!(same == query));
        PostQuery noClient = query;
        noClient.clientId = std::nullopt;
        QVERIFY(!(noClient == query));
        QVERIFY(!query.toFilter().statuses->isEmpty());
        QVERIFY(!PostQuery{}.toFilter().statuses);
    }

    void liveEventsRefreshDeleteAndNotify() {
        fake::RepositoryFixture f;
        f.cache({serverPost("p1", "c1", "draft", 1, std::nullopt, now0),
                 serverPost("p2", "c1", "draft", 1, std::nullopt, now0)});
        f.server.on("GET", QStringLiteral("/api/posts/p1"), Response::error(404, "not_found", "Gone"));
        QSignalSpy notifications(f.repo.get(), &Repository::notification);

        emit f.live.event(LiveEvent{"post.updated", json{{"id", "p1"}}});
        emit f.live.event(LiveEvent{"post.deleted", json{{"id", "p2"}}});
        emit f.live.event(LiveEvent{"post.deleted", json{{"id", 7}}});
        emit f.live.event(LiveEvent{"notification", json{{"title", "Published"}}});
        emit f.live.event(LiveEvent{"inbox.updated", json::object()});

        QTRY_VERIFY(!f.cachedPost("p1"));
        QTRY_VERIFY(!f.cachedPost("p2"));
        QCOMPARE(notifications.size(), 1);
        QCOMPARE(dump(notifications[0][0].value<LiveEvent>().data), QStringLiteral(R"({"title":"Published"})"));
    }

    void burstOfResyncEventsGivesOneSync() {
        Repository::resyncDelay = std::chrono::milliseconds(60);
        fake::RepositoryFixture f;
        f.serveEmptySync();
        emit f.live.event(LiveEvent{"resync", json::object()});
        QTest::qWait(30);
        emit f.live.event(LiveEvent{"account.updated", json{{"id", "acc1"}}});
        QTest::qWait(30);
        emit f.live.event(LiveEvent{"resync", json::object()});
        QCOMPARE(f.server.countOf("GET", "/api/clients"), 0);
        QTRY_COMPARE(f.server.countOf("GET", "/api/posts"), 3);
        QTest::qWait(120);
        QCOMPARE(f.server.countOf("GET", "/api/clients"), 1);
    }

    void disposeStopsListening() {
        Repository::resyncDelay = std::chrono::milliseconds(10);
        fake::RepositoryFixture f;
        f.serveEmptySync();
        QSignalSpy notifications(f.repo.get(), &Repository::notification);
        f.repo->dispose();
        emit f.live.event(LiveEvent{"resync", json::object()});
        emit f.live.event(LiveEvent{"notification", json::object()});
        QTest::qWait(40);
        QCOMPARE(f.server.requests().size(), 0);
        QCOMPARE(notifications.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRepositorySync)
#include "tst_repository_sync.moc"
