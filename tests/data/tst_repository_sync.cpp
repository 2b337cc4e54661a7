/*
 * Runs Repository against a scripted fake server, a local database and a live event source, which
 * a fresh RepositoryFixture holds for each test. A test usually seeds the cache, scripts the
 * server's answers, then calls syncAll or emits a live event and checks cached rows, recorded
 * requests and the online and syncing flags. Answers set after serveEmptySync take over from its
 * empty ones, so that call comes first. The delays and limits are static members of Repository and
 * ApiClient and outlive a fixture, so a test sets them before it builds one, and values that init
 * does not reset are set again at the test's end.
 */
#include "support/repository_fixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using fake::page;
using fake::Request;
using fake::Response;
using fake::serverAccount;
using fake::serverClient;
using fake::serverPost;

namespace {

// Comparing JSON as text lets QCOMPARE print both documents when they differ.
QString dump(const json &j) { return QString::fromStdString(j.dump()); }

// Post times in the tests are offsets from this instant, so whether a post falls inside the sync
// window never depends on the day the tests run.
const Instant now0 = Instant::fromUtc(2025, 6, 1, 12, 0);

// Pushes the elements one by one so the result is an array for any input, including a single
// element or none. Brace-initializing json directly can turn a list of pairs that start with a
// string into an object.
json list(std::initializer_list<json> items) {
    json a = json::array();
    for (const json &j : items)
        a.push_back(j);
    return a;
}

}  // namespace

// Qt Test calls the private slots in declaration order, with init and cleanup around each test
// function and each data row. A slot ending in _data supplies the rows for the test of the same
// name.
class TestRepositorySync : public QObject {
    Q_OBJECT
private slots:
    // The clock is fixed before the test body builds its fixture, so the repository never sees the
    // real time. The 400 ms delay is what a test gets unless it sets a shorter one of its own, and
    // resetting it here undoes what the previous test chose.
    void init() {
        Instant::clock() = [] { return now0; };
        Repository::resyncDelay = std::chrono::milliseconds(400);
    }
    // Qt Test also calls this after a failed test, so the fixed clock does not outlive the test
    // that used it.
    void cleanup() { Instant::clock() = {}; }

    void secondSyncWhileOneRunsReturnsAtOnce() {
        fake::RepositoryFixture f;
        f.serveEmptySync();
        // The delay holds the first sync at its first request, so the second syncAll is certain to
        // arrive while it is running.
        f.server.on("GET", QStringLiteral("/api/clients"), Response::ofJson(200, json::array()).delayed(150));
        QSignalSpy syncing(f.repo.get(), &Repository::syncingChanged);

        auto first = f.repo->syncAll();
        QVERIFY(f.repo->syncing());
        auto second = f.repo->syncAll();
        // The future is ready without the event loop having run, which shows that the second call
        // neither waits for the first sync nor sends anything itself.
        QVERIFY(second.isReady());
        fake::await(std::move(first));

        QVERIFY(!f.repo->syncing());
        QCOMPARE(f.server.countOf("GET", QStringLiteral("/api/clients")), 1);
        // One change to true and one back to false. The call that returned at once adds no signal.
        QCOMPARE(syncing.size(), 2);

        // The fixed order, and what each request asks for.
        QStringList paths;
        for (const Request &r : f.server.requests())
            paths << QString::fromLatin1(r.target);
        QCOMPARE(paths.size(), 5);
        QCOMPARE(paths[0], QStringLiteral("/api/clients?include_archived=true"));
        QCOMPARE(paths[1], QStringLiteral("/api/clients/-/accounts"));
        const Request window = f.server.requests()[2];
        // The window reaches 35 days back (35 * 86400 = 3024000 s) and 150 days ahead (150 * 86400
        // = 12960000 s). With the fixed clock that is 27 April to 29 October 2025, both at 12:00
        // UTC.
        QCOMPARE(window.queryValue("from"), models::formatInstant(now0.plusSeconds(-3024000)));
        QCOMPARE(window.queryValue("to"), models::formatInstant(now0.plusSeconds(12960000)));
        QCOMPARE(window.queryValue("limit"), QStringLiteral("200"));
        // The first page is asked for without a cursor. Later pages carry the one from the
        // previous answer, as pageCapSkipsPruning checks.
        QVERIFY(!window.hasQuery("cursor"));
        QCOMPARE(paths[3], QStringLiteral("/api/posts?status=draft&order=desc&limit=200"));
        QCOMPARE(paths[4], QStringLiteral("/api/posts?status=failed&order=desc&limit=200"));
    }

    // Three cached posts are missing from the server's answers, and each has a different fate.
    // p-stale lies inside the window and is removed. p-queued lies inside it too but has an outbox
    // row, so it stays. p-draft-old has no scheduled time and was created 100 days ago, before the
    // window's 35-day lower bound, so its absence proves nothing and it stays.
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
        // The row is written straight to the outbox, without going through the repository, because
        // only its presence matters: it must shield p-queued from pruning.
        fake::await(f.db->enqueue("update", "p-queued", json{{"base_version", 1}, {"body", json::object()}}));

        f.serveEmptySync();
        f.server.on("GET", QStringLiteral("/api/clients"),
                    Response::ofJson(200, list({serverClient("c1", "Shop"), serverClient("c2", "Old", true)})));
        f.server.on("GET", QStringLiteral("/api/clients/-/accounts"),
                    Response::ofJson(200, list({serverAccount("acc1", "c1")})));
        // Among the three post queries of a sync, only the window query has a "from" parameter, so
        // the handler uses it to tell that query from the drafts and failed lists.
        f.server.on("GET", QStringLiteral("/api/posts"), [&](const Request &r) {
            if (r.hasQuery("from"))
                return Response::ofJson(
                    200, page(list({serverPost("p-live", "c1", "scheduled", 2, now0.plusSeconds(600), created)})));
            return Response::ofJson(200, page(json::array()));
        });
        f.signOut();  // keeps the drain from sending the queued row
        fake::await(f.repo->syncAll());

        QStringList clients;
        for (const json &c : fake::await(f.db->readKind("client")))
            clients << QString::fromStdString(c["id"].get<std::string>());
        // The order of readKind is not under test, so the ids are sorted before the comparison.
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

    // Records that do not decode are skipped one by one: the rest of each
    // list is stored, nothing is pruned because of them, and the sync goes
    // on to the drafts, the failed list and the outbox. An element without a
    // text id is never stored (no row under ""), and its list prunes nothing.
    void badRecordsAreSkippedNotFatal_data() {
        QTest::addColumn<bool>("idless");
        QTest::addColumn<bool>("longAnswers");  // past 65,536 characters: read on a pool thread
        QTest::newRow("records of wrong types") << false << false;
        QTest::newRow("and elements without an id") << true << false;
        QTest::newRow("records of wrong types, long answers") << false << true;
        QTest::newRow("and elements without an id, long answers") << true << true;
    }
    void badRecordsAreSkippedNotFatal() {
        QFETCH(bool, idless);
        QFETCH(bool, longAnswers);
        // With 70000 characters in one client's notes and in the caption of p3, both the clients
        // answer and the window answer pass the 65,536 limit. In the short rows the filler is
        // empty and the records are otherwise the same, so both reading paths must give the same
        // result.
        const QString filler = longAnswers ? QString(70000, QLatin1Char('x')) : QString();
        fake::RepositoryFixture f;
        const Instant created = now0.plusSeconds(-86400);
        fake::await(f.db->upsertAll({
            CachedEntity{"client", "c3", std::nullopt, std::nullopt, std::nullopt, serverClient("c3", "Kept")},
            CachedEntity{"client", "c9", std::nullopt, std::nullopt, std::nullopt, serverClient("c9", "Nine")},
        }));
        // p2 has a recognisable caption, so the test can tell whether the undecodable version from
        // the server overwrote it. p-stale is in the window but not in the answer, so it shows
        // whether pruning ran.
        f.cache({serverPost("p2", "c1", "scheduled", 1, now0.plusSeconds(600), created, "cached p2"),
                 serverPost("p-stale", "c1", "scheduled", 1, now0.plusSeconds(900), created)});

        json badPost = serverPost("p2", "c1", "scheduled", 2, now0.plusSeconds(600), created);
        // Only the type of one field is wrong here and in the client below. Their ids are still
        // valid text, so the server counts as having listed them and their cached rows must
        // survive the pruning.
        badPost["version"] = "two";
        json badClient = serverClient("c3", "Kept");
        badClient["name"] = 7;
        json shop = serverClient("c1", "Shop");
        shop["notes"] = filler.toStdString();
        json clients = list({shop, badClient});
        json window = list({serverPost("p1", "c1", "scheduled", 1, now0.plusSeconds(300), created), badPost,
                            serverPost("p3", "c1", "scheduled", 1, now0.plusSeconds(1200), created, "p3" + filler)});
        // Covers three ways to lack a text id: an element that is not an object, a numeric id, and
        // no id at all. The list then cannot say for certain which records the server has.
        if (idless) {
            clients.push_back("c4");
            clients.push_back(json{{"id", 4}, {"name", "No text id"}});
            window.push_back(json{{"caption", "no id"}});
        }
        f.serveEmptySync();
        f.server.on("GET", "/api/clients", Response::ofJson(200, clients));
        f.server.on("GET", "/api/posts", [&](const Request &r) {
            if (r.hasQuery("from"))
                return Response::ofJson(200, page(window));
            if (r.queryValue("status") == "draft")
                return Response::ofJson(200, page(list({serverPost("d1", "c1", "draft", 1, std::nullopt, created)})));
            return Response::ofJson(200, page(json::array()));
        });
        f.server.on("POST", "/api/posts/p1/retry",
                    Response::ofJson(200, serverPost("p1", "c1", "scheduled", 2, now0.plusSeconds(300), created)));
        // Signed out, the retry stays in the outbox. Signing in again before the sync lets the
        // drain send it, so an empty outbox later proves that the sync got past the bad records to
        // its last step.
        f.signOut();
        fake::await(f.repo->retry(Post::fromJson(serverPost("p1", "c1", "failed", 1, std::nullopt, created))));
        f.signIn();

        fake::await(f.repo->syncAll());
        f.settle();

        QVERIFY(f.repo->online());
        QCOMPARE(f.server.countOf("GET", "/api/posts"), 3);  // the window, the drafts, the failed list
        QVERIFY(f.outbox().isEmpty());                       // the drain ran
        QVERIFY(f.cachedPost("p1") && f.cachedPost("p3") && f.cachedPost("d1"));
        QCOMPARE(QString::fromStdString((*f.cachedPost("p3"))["caption"].get<std::string>()), "p3" + filler);
        QCOMPARE(QString::fromStdString((*f.cachedPost("p2"))["caption"].get<std::string>()), QString("cached p2"));
        // The window's pruning runs only when every element had an id.
        QCOMPARE(!f.cachedPost("p-stale"), !idless);

        QStringList ids;
        for (const json &c : fake::await(f.db->readKind("client")))
            ids << QString::fromStdString(c["id"].get<std::string>());
        ids.sort();
        // c3 stays in every row because the server listed its id, although the record itself could
        // not be read. c9 was not listed, so it goes when the list is complete and stays when an
        // element without an id has switched pruning off.
        QCOMPARE(ids, idless ? QStringList({"c1", "c3", "c9"}) : QStringList({"c1", "c3"}));
        QStringList names;
        auto watch = f.repo->watchClients([&](const DbResult<QList<Client>> &r) {
            names.clear();
            for (const Client &c : r.value())
                names << c.name;
        });
        QTRY_VERIFY(!names.isEmpty());
        // c3 appears under its cached name, which shows that the record with the numeric name
        // never replaced the stored one.
        QCOMPARE(names, idless ? QStringList({"Kept", "Nine", "Shop"}) : QStringList({"Kept", "Shop"}));
    }

    // The server moves the post from version 3 to 5 while a local edit still waits in the outbox.
    // The sync must keep the user's caption and the pending mark but take over version 5, both in
    // the cached post and in knownVersions.
    void queuedUpdateKeepsLocalCopyWithServerVersion() {
        fake::RepositoryFixture f;
        const Instant created = now0.plusSeconds(-3600);
        f.cache({serverPost("p1", "c1", "draft", 3, std::nullopt, created, "server text")});
        // Signed out, the edit cannot be sent, so the sync below meets it while it is still
        // queued.
        f.signOut();
        Post shown = Post::fromJson(*f.cachedPost("p1"));
        fake::await(f.repo->updatePost(shown, "local text", {}, std::nullopt, {}));

        f.serveEmptySync();
        f.server.on("GET", QStringLiteral("/api/posts"), [&](const Request &r) {
            if (r.queryValue("status") == QLatin1String("draft"))
                return Response::ofJson(
                    200, page(list({serverPost("p1", "c1", "draft", 5, std::nullopt, created, "server edit")})));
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
        // Each window answer names a further cursor, so the paging can end only at the
        // repository's own cap of 25 pages. The first answer holds p1 and "next-1", and the 25th
        // holds p25.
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
        // Index 1 is the second window request, which must carry the cursor from the first answer.
        QCOMPARE(f.server.requestsTo("GET", "/api/posts")[1].queryValue("cursor"), QStringLiteral("next-1"));
        QVERIFY(f.cachedPost("p25"));
        // p-beyond is scheduled one day ahead, inside the window, and no page listed it. It would
        // have been pruned had the 25 pages been taken for the whole window.
        QVERIFY(f.cachedPost("p-beyond"));
    }

    // Each answer is valid JSON sent with status 200, so the sync can fail only on its shape, not
    // on parsing or on the status code.
    void malformedAnswersFailTheSyncAndPruneNothing_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("window");  // the answer to the window query, else to every query of the path
        QTest::addColumn<QString>("answer");
        QTest::newRow("clients not a list") << "/api/clients" << false << R"({"items": []})";
        QTest::newRow("window page without items") << "/api/posts" << true << R"({"next_cursor": null})";
        QTest::newRow("window items null") << "/api/posts" << true << R"({"items": null})";
        QTest::newRow("window page a list") << "/api/posts" << true << R"([])";
    }

    // A page that is not a page must not read as an empty window.
    void malformedAnswersFailTheSyncAndPruneNothing() {
        QFETCH(QString, path);
        QFETCH(bool, window);
        QFETCH(QString, answer);

        fake::RepositoryFixture f;
        f.cache({serverPost("p-in-window", "c1", "scheduled", 1, now0.plusSeconds(3600), now0)});
        f.serveEmptySync();
        const Response bad = Response::ofJson(200, json::parse(answer.toStdString()));
        if (window) {
            f.server.on("GET", path, [&](const Request &r) {
                return r.hasQuery("from") ? bad : Response::ofJson(200, page(json::array()));
            });
        } else {
            f.server.on("GET", path, bad);
        }

        // A malformed answer reaches the caller of syncAll as std::invalid_argument. This differs
        // from an unreachable server or an error status, after which the awaited sync returns
        // normally.
        bool failed = false;
        try {
            fake::await(f.repo->syncAll());
        } catch (const std::invalid_argument &) {
            failed = true;
        }
        QVERIFY(f.cachedPost("p-in-window"));
        QVERIFY(failed);
        // The flag must be cleared on the exception path too. If it stayed set, later calls to
        // syncAll would take the sync for still running.
        QVERIFY(!f.repo->syncing());
        // A bad window answer stops the sync before the drafts and failed lists, leaving one post
        // request. A bad clients answer stops it before any.
        QCOMPARE(f.server.countOf("GET", "/api/posts"), window ? 1 : 0);
    }

    // A clients answer that drips forever ends the sync like a time-out; the
    // next sync (Sync Now) runs in full.
    void neverEndingAnswerReleasesTheSync() {
        // Both limits are shortened so that the endless answer is given up within a test's time.
        // They are set back at the end because init does not touch them.
        ApiClient::stallTimeout = std::chrono::milliseconds(200);
        ApiClient::bodyTimeout = std::chrono::milliseconds(500);
        fake::RepositoryFixture f;
        f.serveEmptySync();
        // A queued answer is used once. The second sync therefore gets the empty clients list from
        // serveEmptySync and can run to its end.
        f.server.enqueue("GET", "/api/clients", Response::drip(50));
        fake::await(f.repo->syncAll());
        QVERIFY(!f.repo->syncing());
        QVERIFY(!f.repo->online());
        QCOMPARE(f.server.countOf("GET", "/api/posts"), 0);

        fake::await(f.repo->syncAll());
        QVERIFY(f.repo->online());
        // One request for the abandoned answer and one for the full sync. The three post requests
        // all belong to the second sync, since the first never got that far.
        QCOMPARE(f.server.countOf("GET", "/api/clients"), 2);
        QCOMPARE(f.server.countOf("GET", "/api/posts"), 3);
        ApiClient::stallTimeout = std::chrono::milliseconds(20000);
        ApiClient::bodyTimeout = std::chrono::milliseconds(120000);
    }

    // A lost connection is a state, not an error: syncAll returns without throwing and the online
    // flag drops. The two signals are the change to offline and the change back after the server
    // listens again.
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

    // An error status is still an answer, so the repository stays online. The sync ends quietly at
    // the accounts request and sends no post queries.
    void serverErrorsAreDropped() {
        fake::RepositoryFixture f;
        f.serveEmptySync();
        f.server.on("GET", QStringLiteral("/api/clients/-/accounts"), Response::error(500, "boom", "Broken"));
        fake::await(f.repo->syncAll());
        QVERIFY(f.repo->online());
        QCOMPARE(f.server.countOf("GET", "/api/posts"), 0);
    }

    // A 200 answer replaces the cached post and a 404 removes it. The expected text goes through
    // Post::fromJson and toJson because the cached row is compared in the model's own encoding,
    // not as the raw server record.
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

    // loadMore appends limit=100 and the cursor to the caller's filter, stores the page, and
    // returns the next cursor, or nothing after the last page. The second argument is a cursor, so
    // "c1" there has nothing to do with the client id "c1" in the posts.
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
        // Unlike syncAll, loadMore passes an error status on to its caller as ApiException.
        QVERIFY_THROWS_EXCEPTION(ApiException, fake::await(f.repo->loadMore(json::object(), "x")));
    }

    // Each watch first reports the current state, here no clients, no post and a count of zero,
    // and then reports again after a change. The lists are declared before the watches that fill
    // them by reference, so they are destroyed after them.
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
        // Names sort by character code, so upper case comes before lower case: "Zed" stands before
        // "beta".
        QTRY_COMPARE(names.last(), QStringList({"Alpha", "Zed", "beta"}));

        f.cache({serverPost("p1", "c", "draft", 1, std::nullopt, now0, "first")});
        QTRY_COMPARE(captions.last(), std::optional<QString>("first"));

        // A row that does not decode is left out; every other row is shown.
        const qsizetype before = names.size();
        fake::await(f.db->upsertAll(
            {CachedEntity{"client", "d", std::nullopt, std::nullopt, std::nullopt, json{{"id", "d"}}}}));
        // Waiting for one more emission first is what gives the next check its meaning. Without
        // it, the comparison could pass on the list from before the bad row was stored.
        QTRY_COMPARE(names.size(), before + 1);
        QCOMPARE(names.last(), QStringList({"Alpha", "Zed", "beta"}));
    }

    void watchPostsFollowsTheQuery() {
        fake::RepositoryFixture f;
        f.cache({serverPost("b", "c1", "scheduled", 1, now0.plusSeconds(60), now0),
                 serverPost("a", "c1", "scheduled", 1, now0.plusSeconds(60), now0),
                 serverPost("z", "c1", "draft", 1, now0.plusSeconds(30), now0),
                 serverPost("y", "c2", "scheduled", 1, now0.plusSeconds(90), now0)});
        const PostQuery query{.clientId = "c1",
                              .statuses = "scheduled,publishing",
                              .from = now0,
                              .to = now0.plusSeconds(3600),
                              .descending = true,
                              .limit = 10};
        QStringList ids;
        auto watch = f.repo->watchPosts(query, [&](const DbResult<QList<Post>> &r) {
            ids.clear();
            for (const Post &p : r.value())
                ids << p.id;
        });
        // z drops out by its status and y by its client. a and b share the same time, so
        // descending order does not separate them and the tie is settled by ascending id, although
        // b was stored first.
        QTRY_COMPARE(ids, QStringList({"a", "b"}));

        // Equal queries must have equal hashes, or a hash lookup by query would miss. A different
        // limit or a missing client makes a different query.
        PostQuery same = query;
        QVERIFY(same == query);
        QCOMPARE(qHash(same), qHash(query));
        same.limit = 11;
        QVERIFY(!(same == query));
        PostQuery noClient = query;
        noClient.clientId = std::nullopt;
        QVERIFY(!(noClient == query));
        QVERIFY(!query.toFilter().statuses->isEmpty());
        // Without statuses the filter stays unset rather than becoming an empty list, so "no
        // restriction" and "none of them" cannot be confused.
        QVERIFY(!PostQuery{}.toFilter().statuses);
    }

    // An update event makes the repository fetch the post, and the 404 then removes p1. A delete
    // event removes p2 from the cache. The event with a numeric id and the inbox event must pass
    // without harm and without adding to the single notification.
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

    // The events come 30 ms apart, less than the 60 ms delay, so each one arrives before the wait
    // started by the one before has run out. No request may have gone out by the third event, and
    // one sync follows it.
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
        // Twice the delay, so a second sync started by mistake would have shown up in the count.
        QTest::qWait(120);
        QCOMPARE(f.server.countOf("GET", "/api/clients"), 1);
    }

    // The resync a reconnect makes starts no sync right after one finished;
    // the server's own resync and a later reconnect still do.
    void reconnectRightAfterASyncDoesNotSyncAgain() {
        Repository::resyncDelay = std::chrono::milliseconds(10);
        Repository::resyncQuiet = std::chrono::milliseconds(400);
        fake::RepositoryFixture f;
        f.serveEmptySync();
        fake::await(f.repo->syncAll());
        for (int i = 0; i < 5; ++i) {
            // The third field marks the resync that a reconnect makes. Five of them 30 ms apart
            // span about 150 ms, well inside the 400 ms quiet time, while each 30 ms pause is long
            // enough for the 10 ms delay to fire.
            emit f.live.event(LiveEvent{"resync", json::object(), true});
            QTest::qWait(30);
        }
        QCOMPARE(f.server.countOf("GET", "/api/clients"), 1);

        emit f.live.event(LiveEvent{"resync", json::object()});
        QTRY_COMPARE(f.server.countOf("GET", "/api/clients"), 2);
        QTRY_VERIFY(!f.repo->syncing());
        // Waits past the 400 ms quiet time. Instant::clock is fixed in these tests, so this works
        // only as long as the quiet time is measured by real elapsed time.
        QTest::qWait(450);
        emit f.live.event(LiveEvent{"resync", json::object(), true});
        QTRY_COMPARE(f.server.countOf("GET", "/api/clients"), 3);
        QTRY_VERIFY(!f.repo->syncing());
        Repository::resyncQuiet = std::chrono::milliseconds(10000);
    }

    // Offline ends with the first answer from the server, whatever asked.
    void anyAnswerEndsOffline() {
        fake::RepositoryFixture f;
        f.server.close();
        fake::await(f.repo->syncAll());
        QVERIFY(!f.repo->online());
        QVERIFY(f.server.relisten());
        f.server.on("POST", "/api/presence/heartbeat", Response::ofJson(200, json::object()));
        // The request goes through the API client directly, not through a repository method, and
        // its answer alone must end the offline state.
        fake::await(f.api.post("/api/presence/heartbeat"));
        QVERIFY(f.repo->online());
    }

    // A flood of "post.updated" events: one GET per id however many events
    // name it, and never more than a few at once.
    void refreshFloodCoalesces() {
        int running = 0, most = 0;  // outlive the server's timers
        fake::RepositoryFixture f;
        const Instant created = now0.plusSeconds(-3600);
        f.server.onPrefix("GET", "/api/posts/", [&](const Request &r) {
            // Splitting "/api/posts/p7" at the slashes gives an empty section 0, then "api",
            // "posts" and "p7", so section 3 is the id.
            const QString id = r.path.section('/', 3, 3);
            Response answer = Response::ofJson(200, serverPost(id, "c1", "draft", 2, std::nullopt, created));
            return answer.delayed(40);
        });
        // Estimates how many fetches are open: the count rises when a request arrives and falls 40
        // ms later, when its delayed answer is due. With the server as context object, timers
        // still pending are dropped when it is destroyed.
        QObject::connect(&f.server, &fake::FakeServer::requestReceived, &f.server, [&] {
            ++running;
            most = std::max(most, running);
            QTimer::singleShot(40, &f.server, [&] { --running; });
        });
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < 30; ++i)
                emit f.live.event(LiveEvent{"post.updated", json{{"id", QString("p%1").arg(i).toStdString()}}});
        }
        QTRY_VERIFY(f.server.requests().size() >= 30);
        QTest::qWait(300);
        // 600 events: 30 GETs, and one more for each id that changed again
        // while it was being fetched.
        QVERIFY2(f.server.requests().size() <= 30 + Repository::maxParallelRefreshes,
                 qPrintable(QString::number(f.server.requests().size())));
        QVERIFY2(most <= Repository::maxParallelRefreshes, qPrintable(QString::number(most)));
        QTRY_VERIFY(f.cachedPost("p29"));
    }

    // Events for ever-new ids at full speed: the backlog is capped (past it
    // one full sync replaces the single fetches, and another ends the burst),
    // an id the server did not have is asked for once per burst, and at most
    // a few fetches run at once.
    // When the first sync outlasts the burst, the burst's closing sync runs
    // after it rather than being folded into it.
    void floodOfNewIdsSendsABoundedNumberOfRequests_data() {
        // The closing sync is due once the burst has been quiet for 150 ms. An answer delayed by
        // 400 ms keeps the first sync running past that moment, and no delay lets it finish
        // before.
        QTest::addColumn<int>("syncMs");
        QTest::newRow("sync quicker than the burst") << 0;
        QTest::newRow("sync outlasts the burst") << 400;
    }
    void floodOfNewIdsSendsABoundedNumberOfRequests() {
        QFETCH(int, syncMs);
        Repository::resyncDelay = std::chrono::milliseconds(20);
        Repository::maxWaitingRefreshes = 50;
        Repository::burstQuiet = std::chrono::milliseconds(150);
        fake::RepositoryFixture f;
        f.serveEmptySync();
        if (syncMs > 0)
            f.server.on("GET", QStringLiteral("/api/clients"),
                        Response::ofJson(200, json::array()).delayed(syncMs));
        f.server.onPrefix("GET", "/api/posts/",
                          [](const Request &) { return Response::error(404, "not_found", "Gone"); });
        for (int i = 0; i < 5000; ++i)
            emit f.live.event(LiveEvent{"post.updated", json{{"id", QString("new%1").arg(i).toStdString()}}});
        // The first sync replaces the fetches beyond the cap and the second closes the burst. Both
        // are needed, so the count must reach exactly two.
        QTRY_COMPARE_WITH_TIMEOUT(f.server.countOf("GET", "/api/clients"), 2, 5000);
        QTRY_VERIFY(!f.repo->syncing());
        int singles = 0;
        for (const Request &r : f.server.requests())
            singles += r.path.startsWith("/api/posts/") ? 1 : 0;
        // 5000 events: the first 50 waiting ids and those already running.
        QVERIFY2(singles <= 50 + Repository::maxParallelRefreshes, qPrintable(QString::number(singles)));
        // Each of the two syncs sends five requests when the lists are empty: clients, accounts,
        // window, drafts and failed.
        QVERIFY2(f.server.requests().size() <= 50 + Repository::maxParallelRefreshes + 2 * 5,
                 qPrintable(QString::number(f.server.requests().size())));

        // Within one burst an unknown id is fetched once, however often named.
        f.server.clear();
        // The pauses of 30 ms stay below the 150 ms that end a burst, so the five events form one
        // burst, yet they leave time for the 404 to come back between them.
        for (int i = 0; i < 5; ++i) {
            emit f.live.event(LiveEvent{"post.updated", json{{"id", "ghost"}}});
            QTest::qWait(30);
        }
        QTest::qWait(50);
        QCOMPARE(f.server.countOf("GET", "/api/posts/ghost"), 1);
        Repository::maxWaitingRefreshes = 300;
        Repository::burstQuiet = std::chrono::milliseconds(3000);
    }

    // Started offline with a change queued: when the server comes back, the
    // stream's first open runs the sync and the drain, however soon after
    // the failed sync it comes.
    void streamBackAfterAFailedSyncSyncsAndDrains() {
        Repository::resyncDelay = std::chrono::milliseconds(10);
        fake::RepositoryFixture f;
        f.cache({serverPost("p1", "c1", "draft", 1, std::nullopt, now0)});
        f.serveEmptySync();
        f.server.close();
        // The server is closed, so the edit cannot be delivered and stays in the outbox for the
        // later drain.
        fake::await(f.repo->updatePost(Post::fromJson(*f.cachedPost("p1")), "mine", {}, std::nullopt, {}));
        fake::await(f.repo->syncAll());
        f.settle();
        QVERIFY(!f.repo->online());

        QVERIFY(f.server.relisten());
        f.server.on("PATCH", "/api/posts/p1",
                    Response::ofJson(200, serverPost("p1", "c1", "draft", 2, std::nullopt, now0, "mine")));
        // This is the same reconnect event that reconnectRightAfterASyncDoesNotSyncAgain expects
        // to be ignored. Here it must start a sync, because the sync before it failed and so
        // opened no quiet time.
        emit f.live.event(LiveEvent{"resync", json::object(), true});
        QTRY_COMPARE(f.server.countOf("GET", "/api/clients"), 1);
        QTRY_COMPARE(f.server.countOf("PATCH", "/api/posts/p1"), 1);
        QTRY_VERIFY(f.outbox().isEmpty());
        QVERIFY(f.repo->online());
    }

    // "Sync Now" while a sync waits on an answer that drips: the dripping
    // answer fails at the speed floor, not after the body deadline, and the
    // asked-for sync then runs instead of being dropped.
    void syncNowDuringAStalledSyncRunsAfterIt() {
        ApiClient::lowSpeedTime = std::chrono::milliseconds(300);
        // With the body deadline at 60 s, an end within 3 s cannot come from that deadline, which
        // leaves the 300 ms speed floor as the limit under test.
        ApiClient::bodyTimeout = std::chrono::milliseconds(60000);
        fake::RepositoryFixture f;
        f.serveEmptySync();
        f.server.enqueue("GET", "/api/clients", Response::drip(40));
        QElapsedTimer clock;
        clock.start();
        auto first = f.repo->syncAll();
        QTest::qWait(50);
        // The call returns at once, as in secondSyncWhileOneRunsReturnsAtOnce, but there the
        // running sync succeeded and no second one followed. Here the running sync fails, so the
        // request must be remembered and carried out after it.
        auto syncNow = f.repo->syncAll();
        QVERIFY(syncNow.isReady());
        fake::await(std::move(first));
        const qint64 stalledFor = clock.elapsed();
        QVERIFY2(stalledFor < 3000, qPrintable(QString::number(stalledFor)));
        // One request for the dripping answer and one for the sync that follows. The three post
        // requests come from the second sync.
        QTRY_COMPARE(f.server.countOf("GET", "/api/clients"), 2);
        QTRY_COMPARE(f.server.countOf("GET", "/api/posts"), 3);
        QTRY_VERIFY(!f.repo->syncing());
        QVERIFY(f.repo->online());
        ApiClient::lowSpeedTime = std::chrono::milliseconds(15000);
        ApiClient::bodyTimeout = std::chrono::milliseconds(120000);
    }

    // After dispose, live events must neither schedule a sync nor be passed on as notifications,
    // even while the repository object still exists. The 40 ms wait is four times the resync
    // delay, so a sync that was still scheduled would have sent its first request.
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

// Runs the tests with an event loop but no GUI, which is enough for the timers, sockets and QTRY
// waits. The moc output is included below because the Q_OBJECT class is declared in this source
// file rather than in a header.
QTEST_GUILESS_MAIN(TestRepositorySync)
#include "tst_repository_sync.moc"
