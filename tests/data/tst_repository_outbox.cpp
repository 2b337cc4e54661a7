/*
 * Tests how changes made to posts on this device are shown from the cache, queued in the outbox
 * and sent to the server later. The usual path is to fill the cache, sign out so that changes only
 * queue up, set up the fake server's answers, sign in and drain; then the requests, the remaining
 * rows, the cached copy and the notices are checked. Retries are not waited for: the fixture
 * records each delay and the test fires the retry itself. Answers added with enqueue are used up
 * before the standing ones set with on. Further tests cover queue slots, duplicates, new ids and
 * composer drafts.
 */
#include "support/repository_fixture.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using fake::Request;
using fake::Response;
using fake::serverClient;
using fake::serverPost;
using namespace std::chrono_literals;

namespace {

// Turns JSON into text so that QCOMPARE can print both sides when they differ.
QString dump(const json &j) { return QString::fromStdString(j.dump()); }

const Instant created = Instant::fromUtc(2025, 5, 1, 8, 0);
// Far ahead of the real clock, which these tests leave in place.
const Instant slotTime = Instant::fromUtc(2030, 1, 2, 9, 30);

// The server's post after a create: what the body asked for, version 1.
Response createdAnswer(const Request &r) {
    const json b = r.jsonBody();
    json p = serverPost(QString::fromStdString(b["id"].get<std::string>()),
                        QString::fromStdString(b["client_id"].get<std::string>()),
                        b["action"] == "draft" ? "draft" : "scheduled", 1, std::nullopt, created,
                        QString::fromStdString(b["caption"].get<std::string>()));
    // Copied as it stands because it may be null: a queued post without a slot or a given time
    // sends null here.
    p["scheduled_at"] = b["scheduled_at"];
    return Response::ofJson(201, p);
}

// The server's post after an edit: the sent caption, one version up.
Response patchedAnswer(const Request &r) {
    const json b = r.jsonBody();
    // The leading slash makes section 0 empty, so in "/api/posts/p1" section 3 is "p1".
    const QString id = r.path.section('/', 3, 3);
    // The client is c1, the status is draft and no time is set, whatever was sent. A test that
    // checks one of these needs an answer of its own.
    return Response::ofJson(200, serverPost(id, "c1", "draft", b["version"].get<int>() + 1, std::nullopt, created,
                                            QString::fromStdString(b["caption"].get<std::string>())));
}

// Without posting times the client has no queue slot to offer, which queueTakesTheNextFreeSlot
// depends on.
Client shop(const QStringList &postingTimes = {}) {
    return Client::fromJson(serverClient("c1", "Shop", false, postingTimes));
}

// The post must be in the cache, as the result of the lookup is dereferenced without a check.
// Tests for a deleted post ask cachedPost instead.
Post cachedAs(fake::RepositoryFixture &f, const QString &id) { return Post::fromJson(*f.cachedPost(id)); }

}  // namespace

// Tests that need a repository build their own fixture, so server, cache, session and recorded
// delays start afresh each time and the tests can run in any order.
class TestRepositoryOutbox : public QObject {
    Q_OBJECT
private slots:
    // Follows one create from start to end: it is shown and queued at once, fails while the server
    // is closed, and goes out unchanged, under the same id, when the retry fires.
    void offlineCreateIsSentWhenTheServerComesUp() {
        fake::RepositoryFixture f;
        // The session stays signed in here, unlike in the tests that call signOut. So the create
        // does start a drain that tries to connect, and it is the connection that fails.
        f.server.close();
        PostTarget target{.accountId = "acc1", .options = json{{"ig_format", "reel"}}};
        PostMedia media{.mediaId = "m1", .position = 0, .crop = QString("1:1")};
        const Post post =
            fake::await(f.repo->createPost("schedule", "Hello", shop(), {media}, {target}, "Europe/Berlin", slotTime));

        // Shown at once, marked pending, with one queued create.
        const json row = *f.cachedPost(post.id);
        QCOMPARE(dump(row["_pending"]), dump(json(true)));
        QCOMPARE(dump(row["status"]), dump(json("scheduled")));
        QCOMPARE(dump(row["version"]), dump(json(1)));
        // Compared as text, so the order of the keys counts too. The media position is not sent as
        // a field; the place in the list is what the server gets.
        const QString body =
            QStringLiteral(
                R"({"id":"%1","client_id":"c1","caption":"Hello","targets":[{"account_id":"acc1","caption_override":null,)"
                R"("options":{"ig_format":"reel"}}],"media":[{"media_id":"m1","crop":"1:1"}],)"
                R"("scheduled_at":"2030-01-02T09:30:00.000Z","timezone":"Europe/Berlin","action":"schedule"})")
                .arg(post.id);
        QList<OutboxData> queued = f.outbox();
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued[0].op, QStringLiteral("create"));
        QCOMPARE(queued[0].postId, post.id);
        // The row wraps the request body together with the version the change was based on. Only
        // the inner body is sent, as the comparison with the received request below shows.
        QCOMPARE(queued[0].payload, QStringLiteral(R"({"base_version":1,"body":%1})").arg(body));

        // The kicked drain finds no server.
        QTRY_VERIFY(!f.repo->online());
        // The repository may report being offline before the drain is done with its row. Wait for
        // it to come to rest before the delay and the attempt count are read.
        f.settle();
        QCOMPARE(f.retries.delays, QList<std::chrono::milliseconds>{2000ms});
        QCOMPARE(f.outbox().size(), 1);
        QCOMPARE(f.outbox()[0].attempts, 1);

        QVERIFY(f.server.relisten());
        f.server.on("POST", "/api/posts", createdAnswer);
        // Nothing is timed for real: the retry recorded above runs now, and fire tells whether
        // there was one to run.
        QVERIFY(f.retries.fire());
        f.settle();

        QCOMPARE(f.server.countOf("POST", "/api/posts"), 1);
        QCOMPARE(QString::fromUtf8(f.server.requestsTo("POST", "/api/posts")[0].body), body);
        QVERIFY(f.outbox().isEmpty());
        QCOMPARE(dump((*f.cachedPost(post.id))["_pending"]), dump(json(false)));
        QVERIFY(f.repo->online());
        // Success also clears the count of failures from which the next delay is worked out.
        QCOMPARE(f.repo->drainBackoff(), 0);
    }

    // Three failures ask for 2, 4 and 8 seconds. The fourth attempt finds the enqueued answers
    // used up, gets the standing one and succeeds, so the next failure starts at 2 seconds again.
    void retryDelaysDoubleAndStartOverAfterSuccess() {
        fake::RepositoryFixture f;
        for (int i = 0; i < 3; ++i)
            f.server.enqueue("POST", "/api/posts", Response::error(503, "down", "Down"));
        f.server.on("POST", "/api/posts", createdAnswer);

        fake::await(f.repo->createPost("draft", "one", shop(), {}, {}, "Europe/Berlin"));
        // createPost starts a drain by itself but returns before it is done. Without settle the
        // retry might be fired before it has been scheduled.
        f.settle();
        QVERIFY(f.retries.fire());
        f.settle();
        QVERIFY(f.retries.fire());
        f.settle();
        QCOMPARE(f.retries.delays, QList<std::chrono::milliseconds>({2000ms, 4000ms, 8000ms}));
        QVERIFY(f.retries.fire());
        f.settle();
        QVERIFY(f.outbox().isEmpty());
        QVERIFY(!f.repo->isDrainScheduled());

        f.server.enqueue("POST", "/api/posts", Response::error(500, "down", "Down"));
        fake::await(f.repo->createPost("draft", "two", shop(), {}, {}, "Europe/Berlin"));
        f.settle();
        QCOMPARE(f.retries.delays, QList<std::chrono::milliseconds>({2000ms, 4000ms, 8000ms, 2000ms}));
        // A 5xx is no sign of being offline.
        QVERIFY(f.repo->online());

        // The delay stops growing at 64 seconds.
        f.server.on("POST", "/api/posts", Response::error(502, "down", "Down"));
        for (int i = 0; i < 6; ++i) {
            QVERIFY(f.retries.fire());
            f.settle();
        }
        // The failure of "two" already asked for 2 seconds, so the six attempts of the loop ask
        // for 4, 8, 16, 32, 64 and once more 64. The first four entries belong to the steps above
        // and are skipped.
        QCOMPARE(f.retries.delays.mid(4),
                 QList<std::chrono::milliseconds>({4000ms, 8000ms, 16000ms, 32000ms, 64000ms, 64000ms}));
        // Seven failures in a row have not cost the row its place: there is no limit on attempts
        // within that range.
        QCOMPARE(f.outbox().size(), 1);
    }

    // dropped says whether the row leaves the outbox, notice whether the repository emits an error
    // about it. A change that is kept for a retry is not reported.
    void drainOutcomes_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("notice");

        QTest::newRow("409 update") << "update" << 409 << true << true;
        QTest::newRow("422 schedule") << "schedule" << 422 << true << true;
        QTest::newRow("403 retry") << "retry" << 403 << true << true;
        QTest::newRow("404 update") << "update" << 404 << true << true;
        // The post is already gone, which is what the change was meant to bring about. The row
        // counts as done and there is nothing to tell.
        QTest::newRow("404 delete is done") << "delete" << 404 << true << false;
        // 429 is a 4xx too, but it only asks for patience: the row is kept and retried as after a
        // server error.
        QTest::newRow("429 update") << "update" << 429 << false << false;
        QTest::newRow("500 delete") << "delete" << 500 << false << false;
        QTest::newRow("503 publish_now") << "publish_now" << 503 << false << false;
    }

    // Queues one change while signed out, has the server refuse it with the given status and
    // checks what becomes of the row, the cached copy and the retry.
    void drainOutcomes() {
        QFETCH(QString, op);
        QFETCH(int, status);
        QFETCH(bool, dropped);
        QFETCH(bool, notice);

        fake::RepositoryFixture f;
        f.cache({serverPost("p1", "c1", "scheduled", 2, slotTime, created)});
        f.signOut();
        const Post p = cachedAs(f, "p1");
        if (op == "update")
            fake::await(f.repo->updatePost(p, "mine", {}, std::nullopt, {}));
        else if (op == "schedule")
            fake::await(f.repo->schedule(p, slotTime.plusSeconds(60)));
        else if (op == "retry")
            fake::await(f.repo->retry(p));
        else if (op == "unschedule")
            fake::await(f.repo->unschedule(p));
        else if (op == "publish_now")
            fake::await(f.repo->publishNow(p));
        else
            fake::await(f.repo->deletePost(p));

        Response failure = Response::error(status, "nope", "The server said no.");
        // Fails the change whatever its method and path, but answers a read with version 4 and
        // another text. That way a reload after a rejection shows up in the cache as "theirs".
        f.server.onPrefix("*", "/api/posts/p1", [&](const Request &r) {
            if (r.method == "GET")
                return Response::ofJson(200, serverPost("p1", "c1", "scheduled", 4, slotTime, created, "theirs"));
            return failure;
        });
        QSignalSpy notices(f.repo.get(), &Repository::notice);
        f.signIn();
        fake::await(f.repo->drainOutbox());

        QCOMPARE(f.outbox().isEmpty(), dropped);
        QCOMPARE(notices.size(), notice ? 1 : 0);
        if (notice) {
            const Notice n = notices[0][0].value<Notice>();
            QVERIFY(n.error);
            QCOMPARE(n.message, QStringLiteral("A change was not saved. The server said no."));
            // Reloaded from the server.
            QCOMPARE(cachedAs(f, "p1").caption, QStringLiteral("theirs"));
            QVERIFY(!cachedAs(f, "p1").pending);
        }
        // A dropped row leaves nothing to send, so no retry is asked for. A kept row asks for
        // exactly one.
        QCOMPARE(f.retries.delays.size(), dropped ? 0 : 1);
        if (!dropped)
            QCOMPARE(f.outbox()[0].attempts, 1);
        // Each status in the table is an answer from the server, so the connection works even
        // where the change fails.
        QVERIFY(f.repo->online());
    }

    // Answers that say nothing about the change: the row is never lost.
    // A redirect stops the drain (nothing behind it is sent, no retry is
    // timed); an answer that is not a post is retried after the usual delay.
    void unclearAnswersKeepTheRow_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("retried");

        for (int status : {301, 302, 307, 308})
            QTest::addRow("%d", status) << status << QByteArray() << false;
        QTest::newRow("200 not JSON") << 200 << QByteArray("<html>proxy</html>") << true;
        QTest::newRow("200 a list") << 200 << QByteArray("[]") << true;
        // Valid JSON with the right id, but with a number where the status text belongs. It fails
        // only when it is read as a post, not when it is parsed.
        QTest::newRow("200 post of wrong types") << 200 << QByteArray(R"({"id":"p1","status":7})") << true;
    }

    void unclearAnswersKeepTheRow() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, retried);

        fake::RepositoryFixture f;
        f.cache({serverPost("p1", "c1", "scheduled", 2, slotTime, created),
                 serverPost("p2", "c1", "scheduled", 2, slotTime, created)});
        f.signOut();
        fake::await(f.repo->updatePost(cachedAs(f, "p1"), "mine", {}, std::nullopt, {}));
        // This row stands behind the first and belongs to another post, so whether it is sent
        // shows if the drain went on after the unclear answer.
        fake::await(f.repo->unschedule(cachedAs(f, "p2")));

        // The content type says JSON for each body, so it gives no hint that the HTML page is
        // something else; that has to come out when the body is read.
        Response answer = Response::ofText(status, body, "application/json");
        if (status >= 300)
            answer.header("Location", "https://elsewhere.example/api/posts/p1");
        f.server.on("PATCH", "/api/posts/p1", answer);
        QSignalSpy notices(f.repo.get(), &Repository::notice);
        f.signIn();
        fake::await(f.repo->drainOutbox());

        // Both rows kept, the second never sent, the local edit still shown.
        QCOMPARE(f.outbox().size(), 2);
        // The attempt is counted in each case, also for a redirect, which asks for no retry.
        QCOMPARE(f.outbox()[0].attempts, 1);
        QCOMPARE(f.server.countOf("PATCH", "/api/posts/p1"), 1);
        QCOMPARE(f.server.countOf("POST", "/api/posts/p2/unschedule"), 0);
        QCOMPARE(notices.size(), 0);
        QCOMPARE(cachedAs(f, "p1").caption, QStringLiteral("mine"));
        QVERIFY(cachedAs(f, "p1").pending);
        QCOMPARE(f.retries.delays.size(), retried ? 1 : 0);

        // Once the server answers properly, both go through in order.
        f.server.on("PATCH", "/api/posts/p1", patchedAnswer);
        f.server.on("POST", "/api/posts/p2/unschedule",
                    Response::ofJson(200, serverPost("p2", "c1", "draft", 3, std::nullopt, created)));
        // A drain started by hand does not need a timed retry, so this works after a redirect too,
        // where none was scheduled.
        fake::await(f.repo->drainOutbox());
        QVERIFY(f.outbox().isEmpty());
        QVERIFY(!cachedAs(f, "p1").pending);
    }

    // The rows are queued in the order A, B, A. The 409 for the first also removes the third,
    // since that edit was made on top of the rejected one. B's row in between is sent as usual,
    // and there is one notice for A, not two.
    void rejectionDropsOnlyThatPostsRows() {
        fake::RepositoryFixture f;
        f.cache({serverPost("A", "c1", "draft", 1, std::nullopt, created),
                 serverPost("B", "c1", "draft", 1, std::nullopt, created)});
        f.signOut();
        fake::await(f.repo->updatePost(cachedAs(f, "A"), "a1", {}, std::nullopt, {}));
        fake::await(f.repo->updatePost(cachedAs(f, "B"), "b1", {}, std::nullopt, {}));
        fake::await(f.repo->updatePost(cachedAs(f, "A"), "a2", {}, std::nullopt, {}));
        QCOMPARE(f.outbox().size(), 3);

        f.server.on("PATCH", "/api/posts/A", Response::error(409, "conflict", "This post was changed elsewhere."));
        // Read after the rejection. Version 6 with the text "theirs" replaces both local edits of
        // A in the cache.
        f.server.on("GET", "/api/posts/A",
                    Response::ofJson(200, serverPost("A", "c1", "draft", 6, std::nullopt, created, "theirs")));
        f.server.on("PATCH", "/api/posts/B", patchedAnswer);
        QSignalSpy notices(f.repo.get(), &Repository::notice);
        f.signIn();
        fake::await(f.repo->drainOutbox());

        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].value<Notice>(),
                 (Notice{"A change was not saved. This post was changed elsewhere.", true}));
        // A count of 2 would mean that "a2" had been sent although "a1" was rejected.
        QCOMPARE(f.server.countOf("PATCH", "/api/posts/A"), 1);
        QCOMPARE(f.server.countOf("PATCH", "/api/posts/B"), 1);
        QVERIFY(f.outbox().isEmpty());
        QCOMPARE(cachedAs(f, "A").caption, QStringLiteral("theirs"));
        QCOMPARE(cachedAs(f, "B").caption, QStringLiteral("b1"));
        QVERIFY(!cachedAs(f, "B").pending);
    }

    // The cache was written directly, so no version is known yet: the first
    // edit goes with its stored base version, as after a restart.
    void secondOfflineEditCarriesTheReturnedVersion() {
        fake::RepositoryFixture f;
        f.cache({serverPost("p1", "c1", "draft", 3, std::nullopt, created, "server")});
        f.signOut();
        const Post shown = cachedAs(f, "p1");
        fake::await(f.repo->updatePost(shown, "one", {}, std::nullopt, {}));
        fake::await(f.repo->updatePost(cachedAs(f, "p1"), "two", {}, slotTime, {}));
        QCOMPARE(cachedAs(f, "p1").caption, QStringLiteral("two"));
        // The base is still 3 although another edit is queued before it: a local edit does not
        // raise the version. The body has a scheduled_at because a time was given; the first edit
        // gave none, and its request below has no such key.
        QCOMPARE(f.outbox()[1].payload,
                 QStringLiteral(R"({"base_version":3,"body":{"caption":"two","targets":[],"media":[],)"
                                R"("scheduled_at":"2030-01-02T09:30:00.000Z"}})"));

        f.server.on("PATCH", "/api/posts/p1", patchedAnswer);
        f.signIn();
        fake::await(f.repo->drainOutbox());

        const QList<Request> sent = f.server.requestsTo("PATCH", "/api/posts/p1");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(QString::fromUtf8(sent[0].body),
                 QStringLiteral(R"({"caption":"one","targets":[],"media":[],"version":3})"));
        // The stored 3 gives way to 4, the version the first edit was answered with. Sent with 3,
        // the second edit would look to the server like a change to an outdated post. Its own
        // answer then brings the cached post to 5.
        QCOMPARE(dump(sent[1].jsonBody()["version"]), dump(json(4)));
        const Post p = cachedAs(f, "p1");
        QCOMPARE(p.version, 5);
        QCOMPARE(p.caption, QStringLiteral("two"));
        QVERIFY(!p.pending);
    }

    // A server copy read while a change is queued (newer or older) keeps the
    // cached copy's version from going back, but is no base for the change:
    // only answers to this device's own changes move that forward.
    void olderServerCopyDoesNotSetBackAQueuedVersion() {
        fake::RepositoryFixture f;
        f.cache({serverPost("p1", "c1", "draft", 3, std::nullopt, created, "server")});
        f.signOut();
        fake::await(f.repo->updatePost(cachedAs(f, "p1"), "two", {}, std::nullopt, {}));
        // Two reads follow each other: first a newer version 4, then an older 3, as if a late
        // answer had come in. Both arrive while the edit is still queued.
        f.server.enqueue("GET", "/api/posts/p1",
                         Response::ofJson(200, serverPost("p1", "c1", "draft", 4, std::nullopt, created, "one")));
        f.server.enqueue("GET", "/api/posts/p1",
                         Response::ofJson(200, serverPost("p1", "c1", "draft", 3, std::nullopt, created, "server")));
        fake::await(f.repo->refreshPost("p1"));
        fake::await(f.repo->refreshPost("p1"));
        // The 3 read last does not replace the 4 read before it. The text stays the local one in
        // both reads, as the edit has yet to be sent.
        QCOMPARE(f.repo->knownVersions().value("p1"), 4);
        QCOMPARE(cachedAs(f, "p1").version, 4);
        QCOMPARE(cachedAs(f, "p1").caption, QStringLiteral("two"));

        f.server.on("PATCH", "/api/posts/p1", patchedAnswer);
        f.signIn();
        fake::await(f.repo->drainOutbox());
        const QList<Request> sent = f.server.requestsTo("PATCH", "/api/posts/p1");
        QCOMPARE(sent.size(), 1);
        // The change goes with 3, the version its author saw, and not with the 4 read since.
        // Sending 4 would claim that the text of version 4 had been seen and could overwrite it
        // unnoticed.
        QCOMPARE(dump(sent[0].jsonBody()["version"]), dump(json(3)));
        QVERIFY(f.outbox().isEmpty());

        // Without queued changes the server's copy is taken as it comes.
        f.server.enqueue("GET", "/api/posts/p1",
                         Response::ofJson(200, serverPost("p1", "c1", "draft", 2, std::nullopt, created, "restored")));
        fake::await(f.repo->refreshPost("p1"));
        // The drain left the post at version 4 and the outbox empty. With nothing queued the lower
        // version is accepted, and the known version goes from 4 back to 2.
        QCOMPARE(f.repo->knownVersions().value("p1"), 2);
        QCOMPARE(cachedAs(f, "p1").caption, QStringLiteral("restored"));
    }

    // A change queued on version 4 meets a colleague's edit, version 5. The
    // sync before the drain reads 5, but the change still goes with 4: the
    // server turns it down, and the colleague's text stays and is shown.
    // Two changes of this device in a row still chain (the second goes with
    // the version the first was answered with).
    void queuedChangeIsSentWithItsOwnBase_data() {
        QTest::addColumn<bool>("colleague");
        QTest::addColumn<QList<int>>("versionsSent");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("notices");
        // The first edit goes with 4 and is answered with 5; the second then carries that 5.
        QTest::newRow("own edits chain") << false << QList<int>{4, 5} << "two" << 0;
        // Sent once with 4 against the server's 5: one conflict, one notice and no second try with
        // the newer version.
        QTest::newRow("colleague's newer version") << true << QList<int>{4} << "theirs" << 1;
    }
    void queuedChangeIsSentWithItsOwnBase() {
        QFETCH(bool, colleague);
        QFETCH(QList<int>, versionsSent);
        QFETCH(QString, caption);
        QFETCH(int, notices);

        fake::RepositoryFixture f;
        f.cache({serverPost("p1", "c1", "draft", 4, std::nullopt, created, "server")});
        f.signOut();
        fake::await(f.repo->updatePost(cachedAs(f, "p1"), "one", {}, std::nullopt, {}));
        if (!colleague)
            fake::await(f.repo->updatePost(cachedAs(f, "p1"), "two", {}, std::nullopt, {}));
        // The kicks find no session: the drain waits for the sync.
        f.settle();

        // The server as it checks versions: it holds the colleague's 5, or our 4.
        int current = colleague ? 5 : 4;
        QString text = colleague ? "theirs" : "server";
        // Gives the sync the answers it needs besides the posts. It comes before the handlers for
        // the posts, which hand out the page with p1 on it.
        f.serveEmptySync();
        f.server.on("GET", "/api/posts", [&](const Request &) {
            return Response::ofJson(
                200, fake::page(json::array({serverPost("p1", "c1", "draft", current, std::nullopt, created, text)})));
        });
        f.server.on("GET", "/api/posts/p1", [&](const Request &) {
            return Response::ofJson(200, serverPost("p1", "c1", "draft", current, std::nullopt, created, text));
        });
        // Accepts a change only if it names the current version, then raises the version and keeps
        // the text. The handlers above share both variables, so the list and the single read show
        // each accepted edit at once.
        f.server.on("PATCH", "/api/posts/p1", [&](const Request &r) {
            const json b = r.jsonBody();
            if (b["version"].get<int>() != current)
                return Response::error(409, "conflict", "This post was changed elsewhere.");
            ++current;
            text = QString::fromStdString(b["caption"].get<std::string>());
            return Response::ofJson(200, serverPost("p1", "c1", "draft", current, std::nullopt, created, text));
        });
        QSignalSpy noticeSpy(f.repo.get(), &Repository::notice);
        f.signIn();
        // The sync reads the post list first and then starts the drain. It does not wait for the
        // sending, which is why settle follows.
        fake::await(f.repo->syncAll());
        f.settle();

        // Collected in the order received, as the chain 4, 5 is about order and not just about
        // which versions were sent.
        QList<int> sent;
        for (const Request &r : f.server.requestsTo("PATCH", "/api/posts/p1"))
            sent.append(r.jsonBody()["version"].get<int>());
        QCOMPARE(sent, versionsSent);
        QCOMPARE(noticeSpy.size(), notices);
        if (notices)
            QCOMPARE(noticeSpy[0][0].value<Notice>(),
                     (Notice{"A change was not saved. This post was changed elsewhere.", true}));
        QVERIFY(f.outbox().isEmpty());
        const Post p = cachedAs(f, "p1");
        QCOMPARE(p.caption, caption);
        QVERIFY(!p.pending);
    }

    // Two changes of this device, the first answered and the second still
    // queued when the app quits: after the restart the second goes with the
    // version the first was answered with, not the one it was queued on.
    void ownChainSurvivesARestart() {
        fake::RepositoryFixture f;
        f.cache({serverPost("p1", "c1", "draft", 4, std::nullopt, created, "server")});
        f.signOut();
        fake::await(f.repo->updatePost(cachedAs(f, "p1"), "one", {}, std::nullopt, {}));
        fake::await(f.repo->updatePost(cachedAs(f, "p1"), "two", {}, std::nullopt, {}));
        f.settle();

        int current = 4;
        // Checks versions as the server would, but is reached only by the PATCH after the restart:
        // the two enqueued answers below take the first two.
        f.server.on("PATCH", "/api/posts/p1", [&](const Request &r) {
            const json b = r.jsonBody();
            if (b["version"].get<int>() != current)
                return Response::error(409, "conflict", "This post was changed elsewhere.");
            ++current;
            return Response::ofJson(200, serverPost("p1", "c1", "draft", current, std::nullopt, created,
                                                    QString::fromStdString(b["caption"].get<std::string>())));
        });
        // Accepts "one" as version 5. The 503 after it keeps "two" in the outbox, so the drain
        // ends with just that row left.
        f.server.enqueue("PATCH", "/api/posts/p1",
                         Response::ofJson(200, serverPost("p1", "c1", "draft", 5, std::nullopt, created, "one")));
        f.server.enqueue("PATCH", "/api/posts/p1", Response::error(503, "unavailable", "Try later."));
        f.signIn();
        fake::await(f.repo->drainOutbox());
        // The enqueued answer went past the handler, whose version is therefore still 4. Bring it
        // to the 5 that answer gave.
        current = 5;
        QCOMPARE(f.outbox().size(), 1);

        // The app quits and starts again on the same cache.
        f.repo->dispose();
        // The new repository gets the same database, but none of what the old one held in memory.
        // That "two" now belongs on version 5 has to come from what was stored. The old one is
        // disposed of first so that it has stopped before the new one takes over the row.
        f.repo = std::make_unique<Repository>(f.db.get(), &f.api, &f.live);
        // The scheduler is set on each repository and is not part of the cache. Without this the
        // new one would time its retries for real instead of having them recorded.
        f.repo->setScheduler(f.retries.scheduler());
        QSignalSpy noticeSpy(f.repo.get(), &Repository::notice);
        fake::await(f.repo->drainOutbox());

        const QList<Request> sent = f.server.requestsTo("PATCH", "/api/posts/p1");
        // One PATCH was accepted, one was answered with 503 and one was sent after the restart.
        QCOMPARE(sent.size(), 3);
        // With the 4 it was queued on, the handler would have answered 409, the row would have
        // been dropped and a notice emitted.
        QCOMPARE(sent[2].jsonBody()["version"].get<int>(), 5);
        QCOMPARE(noticeSpy.size(), 0);
        QVERIFY(f.outbox().isEmpty());
        QCOMPARE(cachedAs(f, "p1").caption, QStringLiteral("two"));
    }

    // A rejected change is no longer waiting to be sent, even when the
    // reload after it fails too: the cached copy drops its pending mark.
    void rejectedChangeIsNotLeftPendingWhenTheReloadFails_data() {
        QTest::addColumn<int>("reloadStatus");
        QTest::newRow("reload answered 500") << 500;
        // 0 is no HTTP status: it stands for a connection closed without an answer.
        QTest::newRow("reload dropped") << 0;
    }
    // The change is turned down with 409 and the read that should fetch the server's copy fails as
    // well. The row is gone by then, so no later answer to it could clear a pending mark left
    // behind.
    void rejectedChangeIsNotLeftPendingWhenTheReloadFails() {
        QFETCH(int, reloadStatus);
        fake::RepositoryFixture f;
        f.cache({serverPost("p1", "c1", "draft", 2, std::nullopt, created, "server")});
        f.signOut();
        fake::await(f.repo->updatePost(cachedAs(f, "p1"), "mine", {}, std::nullopt, {}));
        QVERIFY(cachedAs(f, "p1").pending);

        f.server.on("PATCH", "/api/posts/p1", Response::error(409, "conflict", "This post was changed elsewhere."));
        f.server.on("GET", "/api/posts/p1",
                    reloadStatus ? Response::error(reloadStatus, "down", "Down.") : Response::dropped());
        QSignalSpy notices(f.repo.get(), &Repository::notice);
        f.signIn();
        fake::await(f.repo->drainOutbox());

        // One notice, for the rejected change. The failed reload adds none of its own.
        QCOMPARE(notices.size(), 1);
        QVERIFY(f.outbox().isEmpty());
        // (A dropped connection may be tried once more by the network layer.)
        QVERIFY(f.server.countOf("GET", "/api/posts/p1") >= 1);
        QVERIFY(!cachedAs(f, "p1").pending);
    }

    // Each row names the request expected for an operation and the status shown locally before it
    // is sent. The version is 2 throughout, that of the cached post, as nothing else has been
    // learned about it.
    void operationsSendTheirRequests_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("localStatus");

        QTest::newRow("schedule") << "schedule" << QByteArray("POST") << "/api/posts/p1/schedule"
                                  << R"({"scheduled_at":"2030-01-02T09:30:00.000Z","version":2})"
                                  << "scheduled";
        QTest::newRow("unschedule") << "unschedule" << QByteArray("POST") << "/api/posts/p1/unschedule"
                                    << R"({"version":2})"
                                    << "draft";
        QTest::newRow("publish_now") << "publish_now" << QByteArray("POST") << "/api/posts/p1/publish-now"
                                     << R"({"version":2})"
                                     << "scheduled";
        QTest::newRow("retry") << "retry" << QByteArray("POST") << "/api/posts/p1/retry"
                               << R"({"version":2})"
                               << "scheduled";
        // A delete carries its version in the query and sends no body. The local status is empty
        // because no cached copy remains to have one.
        QTest::newRow("delete") << "delete" << QByteArray("DELETE") << "/api/posts/p1?version=2"
                                << ""
                                << "";
    }

    // Runs each operation on a failed post in two stages: first what is queued and shown while
    // signed out, then the one request that is sent after signing in and what its answer leaves in
    // the cache.
    void operationsSendTheirRequests() {
        QFETCH(QString, op);
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(QString, body);
        QFETCH(QString, localStatus);

        fake::RepositoryFixture f;
        // An hour before slotTime, so that the new time set by schedule can be told from the old
        // one. The status failed differs from each expected local status, so a change is visible
        // for them all.
        json failed = serverPost("p1", "c1", "failed", 2, slotTime.plusSeconds(-3600), created);
        failed["last_error"] = "boom";
        f.cache({failed});
        f.signOut();
        const Post p = cachedAs(f, "p1");
        // Taken before the change is made, so the time that publish_now sets must not be earlier.
        const Instant before = Instant::now();
        if (op == "schedule")
            fake::await(f.repo->schedule(p, slotTime));
        else if (op == "unschedule")
            fake::await(f.repo->unschedule(p));
        else if (op == "publish_now")
            fake::await(f.repo->publishNow(p));
        else if (op == "retry")
            fake::await(f.repo->retry(p));
        else
            fake::await(f.repo->deletePost(p));

        const QList<OutboxData> queued = f.outbox();
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued[0].op, op);
        if (op == "delete") {
            // There is no body to keep for a delete, only the version that later goes into the
            // query.
            QCOMPARE(queued[0].payload, QStringLiteral(R"({"base_version":2})"));
            QVERIFY(!f.cachedPost("p1"));
        } else {
            const Post local = cachedAs(f, "p1");
            QCOMPARE(local.status, localStatus);
            QVERIFY(local.pending);
            // The error belongs to the failed attempt and is cleared as soon as a new one is asked
            // for, before the server has answered.
            if (op == "retry")
                QCOMPARE(local.lastError, QString());
            if (op == "publish_now")
                QVERIFY(*local.scheduledAt >= before);
            if (op == "schedule")
                QCOMPARE(*local.scheduledAt, slotTime);
        }

        f.server.onPrefix("*", "/api/posts/p1", [&](const Request &r) {
            if (r.method == "DELETE")
                return Response::empty(204);
            return Response::ofJson(200, serverPost("p1", "c1", localStatus, 3, slotTime, created));
        });
        f.signIn();
        fake::await(f.repo->drainOutbox());

        // One request in all: a change that goes through needs no read of the post afterwards.
        QCOMPARE(f.server.requests().size(), 1);
        const Request sent = f.server.requests()[0];
        QCOMPARE(sent.method, method);
        QCOMPARE(QString::fromLatin1(sent.target), target);
        QCOMPARE(QString::fromUtf8(sent.body), body);
        QVERIFY(f.outbox().isEmpty());
        if (op == "delete") {
            QVERIFY(!f.cachedPost("p1"));
            // The known version goes with the post, so nothing about it is left once the server
            // has confirmed the delete.
            QVERIFY(!f.repo->knownVersions().contains("p1"));
        } else {
            QCOMPARE(cachedAs(f, "p1").version, 3);
            QVERIFY(!cachedAs(f, "p1").pending);
        }
    }

    // Neither a sync page, a live event nor the create's own answer may bring
    // back a post deleted here before the server heard of it.
    void locallyDeletedPostStaysGone() {
        fake::RepositoryFixture f;
        f.signOut();
        const Post post = fake::await(f.repo->createPost("draft", "short-lived", shop(), {}, {}, "Europe/Berlin"));
        fake::await(f.repo->deletePost(post));
        QVERIFY(!f.cachedPost(post.id));
        // The two rows do not cancel each other out. The create is still sent, and the delete
        // follows it.
        QCOMPARE(f.outbox().size(), 2);

        const json serverCopy = serverPost(post.id, "c1", "draft", 1, std::nullopt, Instant::now(), "short-lived");
        f.serveEmptySync();
        f.server.on("GET", "/api/posts", [&](const Request &r) {
            json items = json::array();
            // The post is on the draft page and on pages asked for with from, so the sync is
            // offered the deleted post; other lists are empty.
            if (r.queryValue("status") == QLatin1String("draft") || r.hasQuery("from"))
                items.push_back(serverCopy);
            return Response::ofJson(200, fake::page(items));
        });
        f.server.on("GET", "/api/posts/" + post.id, Response::ofJson(200, serverCopy));
        f.server.on("POST", "/api/posts", createdAnswer);
        f.server.on("DELETE", "/api/posts/" + post.id, Response::empty(204));

        emit f.live.event(LiveEvent{"post.updated", json{{"id", post.id.toStdString()}}});
        // The live event makes the repository read the post by its id. The count only shows that
        // the request came in, so settle then waits until the answer has been dealt with. Without
        // it the next check could pass before the copy had a chance to be stored.
        QTRY_COMPARE(f.server.countOf("GET", "/api/posts/" + post.id), 1);
        f.settle();
        QVERIFY(!f.cachedPost(post.id));

        f.signIn();
        fake::await(f.repo->syncAll());  // stores nothing of it, then starts the drain
        f.settle();
        fake::await(f.repo->drainOutbox());

        QCOMPARE(f.server.countOf("POST", "/api/posts"), 1);
        const QList<Request> deletes = f.server.requestsTo("DELETE", "/api/posts/" + post.id);
        QCOMPARE(deletes.size(), 1);
        // Version 1 is both what the new post had locally and what the create was answered with.
        QCOMPARE(deletes[0].queryValue("version"), QStringLiteral("1"));
        QVERIFY(f.outbox().isEmpty());
        QVERIFY(!f.cachedPost(post.id));
    }

    void unauthorisedKeepsTheRow_data() {
        QTest::addColumn<int>("refreshStatus");
        QTest::addColumn<bool>("signedOut");
        // The refresh itself is refused, which ends the session and removes the refresh token.
        QTest::newRow("refresh rejected") << 401 << true;
        // The refresh could not be carried out, which says nothing about the token. The session is
        // kept and the drain tries again later.
        QTest::newRow("refresh unavailable") << 503 << false;
    }

    // A 401 says nothing about the operation: a remote sign-out must not
    // empty the outbox it keeps for the next sign-in.
    void unauthorisedKeepsTheRow() {
        QFETCH(int, refreshStatus);
        QFETCH(bool, signedOut);

        fake::RepositoryFixture f;
        f.cache({serverPost("p1", "c1", "draft", 1, std::nullopt, created)});
        f.signOut();
        fake::await(f.repo->updatePost(cachedAs(f, "p1"), "mine", {}, std::nullopt, {}));
        f.server.on("PATCH", "/api/posts/p1", Response::error(401, "unauthorized", "Sign in again."));
        f.server.on("POST", "/api/auth/refresh", Response::error(refreshStatus, "refresh", "No."));
        f.server.on("GET", "/api/posts/p1",
                    Response::ofJson(200, serverPost("p1", "c1", "draft", 1, std::nullopt, created)));
        QSignalSpy notices(f.repo.get(), &Repository::notice);
        f.signIn();
        fake::await(f.repo->drainOutbox());

        // One refresh is tried for the 401. When it fails, the row stays without a notice, and the
        // local text stays on show and marked as pending.
        QCOMPARE(f.server.countOf("POST", "/api/auth/refresh"), 1);
        QCOMPARE(f.outbox().size(), 1);
        QCOMPARE(notices.size(), 0);
        QCOMPARE(cachedAs(f, "p1").caption, QStringLiteral("mine"));
        QVERIFY(cachedAs(f, "p1").pending);
        QCOMPARE(!f.tokens.refreshToken().has_value(), signedOut);
        // A retry is scheduled only if there is still a session to send with. After a sign-out the
        // row waits for the next sign-in instead.
        QCOMPARE(f.repo->isDrainScheduled(), !signedOut);

        f.server.on("PATCH", "/api/posts/p1", patchedAnswer);
        if (signedOut) {
            // Nothing is sent while no one is signed in...
            fake::await(f.repo->drainOutbox());
            QCOMPARE(f.server.countOf("PATCH", "/api/posts/p1"), 1);
            // ...and the sync after the next sign-in sends it.
            f.signIn();
            f.serveEmptySync();
            fake::await(f.repo->syncAll());
        } else {
            QVERIFY(f.retries.fire());
        }
        f.settle();
        // The first PATCH got the 401, the second went through. Both ways of going on send the
        // change just once more.
        QCOMPARE(f.server.countOf("PATCH", "/api/posts/p1"), 2);
        QVERIFY(f.outbox().isEmpty());
        QCOMPARE(cachedAs(f, "p1").caption, QStringLiteral("mine"));
        QVERIFY(!cachedAs(f, "p1").pending);
    }

    void queueTakesTheNextFreeSlot() {
        fake::RepositoryFixture f;
        f.signOut();
        const Client withTimes = shop({"09:00", "17:00"});
        // Asked for before the post is created, because the new post then occupies this slot
        // itself.
        const std::optional<Instant> slot = fake::await(f.repo->nextFreeSlot(withTimes));
        QVERIFY(slot);
        // This client has a free slot, so the slotTime passed along is not used.
        const Post queued = fake::await(f.repo->createPost("queue", "q", withTimes, {}, {}, "Europe/Berlin", slotTime));
        QCOMPARE(queued.scheduledAt, slot);
        QCOMPARE(queued.status, QStringLiteral("scheduled"));

        // No free slot: the given time stays and the server decides.
        const Post kept = fake::await(f.repo->createPost("queue", "k", shop(), {}, {}, "Europe/Berlin", slotTime));
        QCOMPARE(kept.scheduledAt, std::optional(slotTime));
        // With neither a slot nor a given time, the post is shown as scheduled but without a time,
        // and null goes into the request.
        const Post none = fake::await(f.repo->createPost("queue", "n", shop(), {}, {}, "Europe/Berlin"));
        QVERIFY(!none.scheduledAt);
        QCOMPARE(none.status, QStringLiteral("scheduled"));

        const QList<OutboxData> rows = f.outbox();
        QCOMPARE(rows.size(), 3);
        // "queue" is resolved on this device: each of the three rows asks the server for
        // "schedule", with the slot found, the given time or null.
        for (const OutboxData &row : rows)
            QCOMPARE(dump(json::parse(row.payload.toStdString())["body"]["action"]), dump(json("schedule")));
        QCOMPARE(dump(json::parse(rows[0].payload.toStdString())["body"]["scheduled_at"]),
                 dump(json(models::formatInstant(*slot).toStdString())));
        QCOMPARE(dump(json::parse(rows[2].payload.toStdString())["body"]["scheduled_at"]), dump(json(nullptr)));

        const Instant before = Instant::now();
        // The post gets the current time although none was passed in.
        const Post now = fake::await(f.repo->createPost("publish_now", "n", shop(), {}, {}, "Europe/Berlin"));
        QVERIFY(now.scheduledAt && *now.scheduledAt >= before);
    }

    // A copy keeps the content of a published post but nothing of its history. The session is
    // signed out, so the new draft stays in the outbox and can be counted at the end.
    void duplicateMakesANewDraft() {
        fake::RepositoryFixture f;
        f.signOut();
        // The copy is made for the client of the original, which is looked up in the cache. The
        // post with the unknown client further down shows what happens without this entry.
        fake::await(f.db->upsertAll(
            {CachedEntity{"client", "c1", std::nullopt, std::nullopt, std::nullopt, serverClient("c1", "Shop")}}));
        json original = serverPost("p1", "c1", "published", 4, slotTime, created, "again");
        json target = json::object();
        target["id"] = "t1";
        target["account_id"] = "acc1";
        target["caption_override"] = "short";
        target["options"] = json{{"thread", json::array({"a", "b"})}};
        target["status"] = "published";
        target["platform_post_id"] = "x1";
        original["targets"] = json::array({target});
        f.cache({original});
        QSignalSpy notices(f.repo.get(), &Repository::notice);

        fake::await(f.repo->duplicate(cachedAs(f, "p1")));

        const QList<json> posts = fake::await(f.db->readPosts(PostFilter{.clientId = "c1", .limit = 10}));
        QCOMPARE(posts.size(), 2);
        // The order in which the posts are read is not relied on; the copy is the one that is not
        // p1.
        const Post copy = Post::fromJson(posts[0]["id"] == "p1" ? posts[1] : posts[0]);
        QVERIFY(copy.id != "p1");
        QCOMPARE(copy.status, QStringLiteral("draft"));
        QVERIFY(!copy.scheduledAt);
        QCOMPARE(copy.caption, QStringLiteral("again"));
        QCOMPARE(copy.targets.size(), 1);
        // The target starts anew: it has no id and no post on the platform, and its status is
        // pending instead of published. The caption override and the options are content and are
        // carried over.
        QCOMPARE(copy.targets[0].id, QString());
        QCOMPARE(copy.targets[0].status, QStringLiteral("pending"));
        QCOMPARE(copy.targets[0].captionOverride, std::optional<QString>("short"));
        QVERIFY(!copy.targets[0].platformPostId);
        QCOMPARE(dump(copy.targets[0].options), QStringLiteral(R"({"thread":["a","b"]})"));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].value<Notice>(), (Notice{"Duplicated as a new draft", false}));

        json stray = original;
        stray["id"] = "p2";
        stray["client_id"] = "unknown";
        f.cache({stray});
        // The client "unknown" is not in the cache, so the copy cannot be made and the call
        // throws. It does so before anything is queued or announced: the one row and the one
        // notice are those of the first duplicate.
        QVERIFY_THROWS_EXCEPTION(RepositoryError, fake::await(f.repo->duplicate(cachedAs(f, "p2"))));
        QCOMPARE(f.outbox().size(), 1);
        QCOMPARE(notices.size(), 1);
    }

    // The id is made on this device and sent with the create, so it needs a fixed form: lower-case
    // hex digits, with leading zeros kept.
    void newIdsAreSixteenHexDigits() {
        const QRegularExpression hex(QStringLiteral("^[0-9a-f]{16}$"));
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString id = repository::newId();
            QVERIFY2(hex.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        // The set keeps each value once, so 200 entries mean that no id came twice.
        QCOMPARE(seen.size(), 200);
    }

    // A composer draft is stored as JSON text in the key-value table, under "composer:" followed
    // by its name. Saving again replaces the whole text and merges nothing, clearing removes the
    // entry, and loading a missing draft gives an empty result and no error.
    void composerDraftsLiveInKv() {
        fake::RepositoryFixture f;
        QVERIFY(!fake::await(f.repo->loadComposerDraft("new")));
        fake::await(f.repo->saveComposerDraft("new", json{{"caption", "first"}}));
        fake::await(f.repo->saveComposerDraft("new", json{{"caption", "second"}, {"targets", json::array()}}));
        QCOMPARE(fake::await(f.db->getKv("composer:new")),
                 std::optional<QString>(R"({"caption":"second","targets":[]})"));
        QCOMPARE(dump(*fake::await(f.repo->loadComposerDraft("new"))),
                 QStringLiteral(R"({"caption":"second","targets":[]})"));
        fake::await(f.repo->clearComposerDraft("new"));
        QVERIFY(!fake::await(f.db->getKv("composer:new")));
        QVERIFY(!fake::await(f.repo->loadComposerDraft("new")));
    }
};

// Runs the tests with an event loop but without a GUI. The class with Q_OBJECT is defined in this
// source file, so moc's output has to be included below it.
QTEST_GUILESS_MAIN(TestRepositoryOutbox)
#include "tst_repository_outbox.moc"
