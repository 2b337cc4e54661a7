/*
 * Runs LiveEvents over a real ApiClient against a fake server and checks which events come out,
 * and when it reconnects. Each test builds its own Fixture, starts the client, waits for the
 * opening "resync", then pushes raw bytes or breaks the stream. What was seen is compared as a
 * list of strings, and the wait before a reconnect as whole seconds. A reconnect goes ahead only
 * when the test fires it, so no test sits through the real delays. The limits silenceLimit and
 * maxEventBytes are static and outlive a Fixture, so a test that lowers one sets it again at its
 * end.
 */
#include "base/async.h"
#include "data/api/api_client.h"
#include "data/api/live_events.h"
#include "data/api/token_store.h"

#include "support/await.h"
#include "support/fake_server.h"
#include "support/memory_messenger.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using fake::FakeServer;
using fake::Response;
using namespace std::chrono_literals;

namespace {

// Stands in for the reconnect timer: records each delay and fires only when
// the test says so.
struct ManualScheduler {
    // Held by both the list and the cancel function, so cancelling still reaches the right entry
    // after the list has grown.
    struct Pending {
        std::chrono::milliseconds delay;
        std::function<void()> fire;
        // Only a note for the test: setting it does not stop fire from being called.
        bool cancelled = false;
    };
    // Entries are never removed, so sizes and indexes count from the start of the test, fired and
    // cancelled ones included.
    std::vector<std::shared_ptr<Pending>> scheduled;

    // The returned function keeps a pointer to this object, which must stay in place for as long
    // as LiveEvents may schedule.
    LiveEvents::Scheduler make() {
        return [this](std::chrono::milliseconds delay, std::function<void()> fire) -> LiveEvents::Cancel {
            auto pending = std::make_shared<Pending>(Pending{delay, std::move(fire)});
            scheduled.push_back(pending);
            return [pending] { pending->cancelled = true; };
        };
    }
    // Waits for n entries in total, not n more, and returns at once if they are already there.
    bool waitFor(size_t n) {
        return QTest::qWaitFor([&] { return scheduled.size() >= n; }, 5000);
    }
    // Needs at least one entry, so callers wait for it first. The local pointer keeps the entry
    // alive while fire runs, even if that schedules another and the list moves its storage.
    void fireLast() {
        auto pending = scheduled.back();
        QVERIFY(!pending->cancelled);
        pending->fire();
    }
    // The cast drops fractions: a delay of 2900 ms would be listed as 2.
    QList<qint64> seconds() const {
        QList<qint64> out;
        for (const auto &p : scheduled)
            out << std::chrono::duration_cast<std::chrono::seconds>(p->delay).count();
        return out;
    }
};

// "name {json}" for each event seen, in order.
struct Recorder {
    QStringList seen;
    // With the LiveEvents object as context, the connection ends when it is destroyed. The lambda
    // writes into this Recorder, which therefore has to outlive it.
    void attach(LiveEvents &live) {
        QObject::connect(&live, &LiveEvents::event, &live, [this](const LiveEvent &e) {
            // dump() writes compact JSON, so spacing sent by the server does not show in the
            // expected strings.
            seen << e.name + QLatin1Char(' ') + QString::fromStdString(e.data.dump());
        });
    }
    bool waitFor(qsizetype n) {
        return QTest::qWaitFor([&] { return seen.size() >= n; }, 5000);
    }
};

// Members are built in the order declared: the messenger must exist before the token store that
// points to it, and the token store before the client.
struct Fixture {
    FakeServer server;
    fake::MemoryMessenger messenger;
    TokenStore tokens{&messenger};
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<LiveEvents> live;
    ManualScheduler scheduler;
    Recorder events;

    // Does not call start(), so a test can first close the server or change its answer. The
    // scheduler and recorder are in place by then and miss nothing.
    Fixture() {
        server.listen();
        server.on("GET", "/api/events", Response::stream());
        api = std::make_unique<ApiClient>(server.url(), &tokens);
        live = std::make_unique<LiveEvents>(api.get());
        live->setScheduler(scheduler.make());
        events.attach(*live);
    }
    // LiveEvents holds a pointer to the ApiClient, so it goes first. Left to the default order,
    // the scheduler and recorder, declared later, would be destroyed while LiveEvents could still
    // call into them.
    ~Fixture() {
        live.reset();
        api.reset();
    }
};

// What the recorder notes first on each opened connection, ahead of anything the test pushes.
const QString resync = QStringLiteral("resync {}");

}  // namespace

class TestLiveEvents : public QObject {
    Q_OBJECT
private slots:
    void eventSplitInsideLineBreakArrivesOnceAfterResync() {
        Fixture f;
        f.live->start();
        QVERIFY(f.live->isRunning());
        QVERIFY(f.events.waitFor(1));
        QVERIFY(f.live->isConnected());
        QCOMPARE(f.events.seen, QStringList{resync});

        const auto request = f.server.requestsTo("GET", "/api/events").value(0);
        QCOMPARE(request.header("accept"), QByteArray("text/event-stream"));
        QList<QByteArray> names = request.headerNames();
        // The remaining names are compared by position, so the host header is taken out to keep it
        // from shifting them.
        names.removeAll("host");
        QCOMPARE(names.mid(0, 4),
                 (QList<QByteArray>{"accept", "x-tamber-device", "x-tamber-platform", "x-tamber-version"}));

        // Each push is its own write; the first event of each proves the piece
        // was read before the next is sent.
        f.server.push("event: first\r\ndata: {\"n\":1}\r\n\r\nevent: post.updated\r");
        QVERIFY(f.events.waitFor(2));
        // The leading \n completes the \r that ended the previous push. Taken as a line break of
        // its own, it would make a blank line and end post.updated before its data came. The push
        // also stops after the first byte of a two-byte character, which has to be kept until the
        // next one.
        f.server.push("\ndata: {\"id\":\"p1\"}\r\n\r\nevent: mid\ndata: {}\n\nevent: end\ndata: {\"v\":\"\xc3");
        // Four are resync, first, post.updated and mid; "end" still lacks the rest of its data.
        QVERIFY(f.events.waitFor(4));
        f.server.push("\xa9\"}\n\n");
        QVERIFY(f.events.waitFor(5));
        QCOMPARE(f.events.seen, (QStringList{resync, "first {\"n\":1}", "post.updated {\"id\":\"p1\"}", "mid {}",
                                             QString::fromUtf8("end {\"v\":\"\xc3\xa9\"}")}));
    }

    // Most rows put a valid event after the odd frame, to show that reading goes on with the next
    // event.
    void malformedFramesAreDropped_data() {
        QTest::addColumn<QByteArray>("frames");
        QTest::addColumn<QStringList>("expected");
        const QByteArray valid = "event: ok\ndata: {\"v\":1}\n\n";
        const QString ok = QStringLiteral("ok {\"v\":1}");
        QTest::newRow("no name") << QByteArray("data: {\"a\":1}\n\n") + valid << QStringList{ok};
        QTest::newRow("empty name") << QByteArray("event:\ndata: {\"a\":1}\n\n") + valid << QStringList{ok};
        QTest::newRow("no data") << QByteArray("event: x\n\n") + valid << QStringList{ok};
        QTest::newRow("list data") << QByteArray("event: x\ndata: [1,2]\n\n") + valid << QStringList{ok};
        QTest::newRow("number data") << QByteArray("event: x\ndata: 5\n\n") + valid << QStringList{ok};
        QTest::newRow("invalid JSON") << QByteArray("event: x\ndata: {nope\n\n") + valid << QStringList{ok};
        QTest::newRow("trailing text after JSON") << QByteArray("event: x\ndata: {} {}\n\n") + valid << QStringList{ok};
        QTest::newRow("comment lines") << QByteArray(": keep-alive\n:\n\n") + valid << QStringList{ok};
        // The first frame has neither name nor data and gives no event; in the second, the extra
        // fields and the comment leave the event intact.
        QTest::newRow("id and retry fields")
            << QByteArray("id: 7\nretry: 100\n\nevent: ok\nid: 8\n: note\nretry: 5\ndata: {\"v\":1}\n\n")
            << QStringList{ok};
        QTest::newRow("unknown field keeps the event")
            << QByteArray("event: ok\nfoo: bar\ndata: {\"v\":1}\n\n") << QStringList{ok};
        // Neither data line is JSON by itself; together they read as {"v":1}.
        QTest::newRow("data joined without separator")
            << QByteArray("event: ok\ndata: {\"v\":\ndata:   1}\n\n") << QStringList{ok};
        // Also covers the spaces around the name: "  ok " is reported as "ok".
        QTest::newRow("later name replaces earlier")
            << QByteArray("event: x\nevent:  ok \ndata: {\"v\":1}\n\n") << QStringList{ok};
        // The first event is dropped because "[" is not complete JSON. The second has no space
        // after "data:", which is allowed.
        QTest::newRow("carriage returns only")
            << QByteArray("event: x\rdata: [\r\revent: ok\rdata:{\"v\":1}\r\r") << QStringList{ok};
        // A resync sent by the server is passed on like other events, so it is seen twice: once
        // from opening and once from this frame.
        QTest::newRow("server resync") << QByteArray("event: resync\ndata: {}\n\n") + valid << QStringList{resync, ok};
    }

    void malformedFramesAreDropped() {
        QFETCH(QByteArray, frames);
        QFETCH(QStringList, expected);
        Fixture f;
        f.live->start();
        QVERIFY(f.events.waitFor(1));
        f.server.push(frames);
        // A closing marker: once "end" is seen, the frames before it have been handled, so an
        // event wrongly let through would already be in the list.
        f.server.push("event: end\ndata: {}\n\n");
        // The two extra are the opening resync and "end"; the "server resync" row, with two
        // expected events, waits for four.
        QVERIFY(f.events.waitFor(expected.size() + 2));
        QCOMPARE(f.events.seen, QStringList{resync} + expected + QStringList{"end {}"});
        QVERIFY(f.live->isConnected());
        // A bad frame costs only itself; the connection is neither dropped nor reopened.
        QVERIFY(f.scheduler.scheduled.empty());
    }

    void malformedUtf8EndsTheConnection() {
        Fixture f;
        f.live->start();
        QVERIFY(f.events.waitFor(1));
        // The byte 0xff never occurs in UTF-8. The event before it in the same push is still
        // delivered, while the bad one and the one after it are lost.
        f.server.push("event: ok\ndata: {}\n\nevent: bad\ndata: {\"x\":\"\xff\"}\n\nevent: after\ndata: {}\n\n");
        QVERIFY(f.scheduler.waitFor(1));
        QCOMPARE(f.scheduler.seconds(), QList<qint64>{2});
        QVERIFY(!f.live->isConnected());
        QTRY_COMPARE(f.server.streamCount(), 0);
        QCOMPARE(f.events.seen, (QStringList{resync, "ok {}"}));

        f.scheduler.fireLast();
        // Three are the first resync, ok, and the resync of the new connection.
        QVERIFY(f.events.waitFor(3));
        QCOMPARE(f.events.seen.last(), resync);
        QVERIFY(f.live->isConnected());
    }

    void reconnectDelaysGrowAndResetOnOpen() {
        Fixture f;
        f.server.close();
        f.live->start();
        for (size_t i = 1; i <= 6; ++i) {
            QVERIFY(f.scheduler.waitFor(i));
            QVERIFY(!f.live->isConnected());
            // The sixth retry is left pending, to be fired once the server listens again.
            if (i < 6)
                f.scheduler.fireLast();
        }
        // The delay doubles from 2 up to 16, then stays at 30 where doubling would give 32.
        QCOMPARE(f.scheduler.seconds(), (QList<qint64>{2, 4, 8, 16, 30, 30}));
        QVERIFY(f.events.seen.isEmpty());

        // A connection that brought an event starts the count again.
        QVERIFY(f.server.relisten());
        f.scheduler.fireLast();
        QVERIFY(f.events.waitFor(1));
        QVERIFY(f.live->isConnected());
        QVERIFY(f.server.waitForStreams(1));
        f.server.pushEvent("post.updated", json{{"id", "p1"}});
        QVERIFY(f.events.waitFor(2));
        f.server.endStreams();
        // Six entries come from the failed connects; the seventh follows the ended stream.
        QVERIFY(f.scheduler.waitFor(7));
        QCOMPARE(f.scheduler.seconds().last(), 2);
        QVERIFY(!f.live->isConnected());
    }

    // A server that accepts the stream and ends it at once (or breaks it on a
    // bad byte) is retried with the growing delays of a failed connect: in 30
    // seconds it is opened 5 times, not 15.
    void streamThatBreaksAtOnceBacksOff_data() {
        QTest::addColumn<bool>("badByte");
        QTest::newRow("ends at once") << false;
        QTest::newRow("bad byte") << true;
    }
    void streamThatBreaksAtOnceBacksOff() {
        QFETCH(bool, badByte);
        Fixture f;
        f.live->start();
        qint64 waited = 0;
        // Adds up the delays instead of waiting: 2 + 4 + 8 + 16 reaches 30 in the fourth round.
        // That last retry is not fired, so the server counts four opens.
        for (size_t round = 1; waited < 30; ++round) {
            QVERIFY(f.server.waitForStreams(1));
            if (badByte)
                f.server.push("data: \xff\n");
            else
                f.server.endStreams();
            QVERIFY(f.scheduler.waitFor(round));
            // The old stream must be gone before the retry, or the next round's waitForStreams(1)
            // could be met by it.
            QTRY_COMPARE(f.server.streamCount(), 0);
            waited += f.scheduler.seconds().last();
            if (waited < 30)
                f.scheduler.fireLast();
        }
        QCOMPARE(f.scheduler.seconds(), (QList<qint64>{2, 4, 8, 16}));
        QCOMPARE(f.server.countOf("GET", "/api/events"), 4);
    }

    // A stream that stays open but sends nothing for longer than the
    // keep-alive rhythm is dead: it is closed and opened again.
    void silentStreamIsReopened() {
        LiveEvents::silenceLimit = std::chrono::milliseconds(200);
        Fixture f;
        f.live->start();
        QVERIFY(f.server.waitForStreams(1));
        // Four rounds of 100 ms last twice the 200 ms limit, yet no single gap reaches it, so
        // comment lines alone must count as a sign of life.
        for (int i = 0; i < 4; ++i) {  // keep-alive comments hold it open
            QTest::qWait(100);
            f.server.push(": keep-alive\n");
        }
        QVERIFY(f.scheduler.scheduled.empty());
        QVERIFY(f.scheduler.waitFor(1));
        QTRY_COMPARE(f.server.streamCount(), 0);
        QVERIFY(!f.live->isConnected());
        LiveEvents::silenceLimit = std::chrono::milliseconds(75000);
    }

    // An event line that never ends, or data lines that never reach a blank
    // line, are cut off at the cap: the connection is dropped, the bytes are
    // not held, and the stream is opened again.
    void endlessEventIsCutOff_data() {
        QTest::addColumn<QByteArray>("piece");
        QTest::newRow("line without a newline") << QByteArray(1024, 'x');
        QTest::newRow("data lines without a blank line") << QByteArray("data: ") + QByteArray(1000, 'y') + "\n";
    }
    void endlessEventIsCutOff() {
        QFETCH(QByteArray, piece);
        EventStreamParser::maxEventBytes = 64 * 1024;
        Fixture f;
        f.live->start();
        QVERIFY(f.server.waitForStreams(1));
        int pushed = 0;
        // The bound on pushes ends the loop even if the stream is never cut off.
        while (f.server.streamCount() > 0 && pushed < 4096) {
            f.server.push(piece);
            ++pushed;
            // Runs the event loop, so that the client can read the piece and close the stream.
            QTest::qWait(1);
        }
        QVERIFY(f.scheduler.waitFor(1));
        // Cut off within a few pieces of the cap (the rest was in flight).
        QVERIFY2(qint64(pushed) * piece.size() < 4 * EventStreamParser::maxEventBytes,
                 qPrintable(QString::number(pushed)));
        f.scheduler.fireLast();
        // One resync for each of the two connections; the endless event itself is never reported.
        QVERIFY(f.events.waitFor(2));
        EventStreamParser::maxEventBytes = 4 * 1024 * 1024;
    }

    void errorStatusReconnectsWithoutRefresh() {
        Fixture f;
        // Enqueued answers are used up before the standing stream answer: 401 for the direct call,
        // 503 for the first start, then the stream.
        f.server.enqueue("GET", "/api/events", Response::error(401, "expired", "Token expired."));
        try {
            fake::await(f.api->openEvents());
            QFAIL("no exception");
        } catch (const ApiException &e) {
            QCOMPARE(e.status(), 401);
            // The caller gets a fixed code and message, not the "expired" sent by the server.
            QCOMPARE(e.code(), QString("events"));
            QCOMPARE(e.message(), QString("Live updates unavailable."));
        }
        f.server.enqueue("GET", "/api/events", Response::error(503));
        f.live->start();
        QVERIFY(f.scheduler.waitFor(1));
        QCOMPARE(f.server.countOf("POST", "/api/auth/refresh"), 0);
        f.scheduler.fireLast();
        QVERIFY(f.events.waitFor(1));
        QCOMPARE(f.events.seen, QStringList{resync});
    }

    void unreachableServerFailsUnchanged() {
        Fixture f;
        f.server.close();
        // A failed connection keeps its own exception type, unlike an error status, which becomes
        // an ApiException.
        QVERIFY_THROWS_EXCEPTION(NetworkException, fake::await(f.api->openEvents()));
    }

    void stopCancelsPendingReconnectAndStartConnectsAtOnce() {
        Fixture f;
        f.server.close();
        f.live->start();
        QVERIFY(f.scheduler.waitFor(1));
        f.live->stop();
        QVERIFY(!f.live->isRunning());
        QVERIFY(f.scheduler.scheduled[0]->cancelled);

        QVERIFY(f.server.relisten());
        f.live->start();
        QVERIFY(f.events.waitFor(1));
        // Still only the cancelled entry: start() connected without going through the scheduler.
        QCOMPARE(f.scheduler.scheduled.size(), size_t(1));

        // Stopping an open stream closes it and schedules nothing.
        QSignalSpy connected(f.live.get(), &LiveEvents::connectedChanged);
        f.live->stop();
        QCOMPARE(connected.size(), 1);
        QCOMPARE(connected[0][0].toBool(), false);
        QTRY_COMPARE(f.server.streamCount(), 0);
        QCOMPARE(f.scheduler.scheduled.size(), size_t(1));
    }

    void stopWhileOpeningLeavesOneConnection() {
        Fixture f;
        f.server.on("GET", "/api/events", Response::stream().delayed(150));
        f.live->start();
        // Makes sure stop() falls after the request has reached the server and before its delayed
        // answer.
        QVERIFY(f.server.waitForRequests(1));
        f.live->stop();
        f.live->start();
        QVERIFY(f.server.waitForRequests(2));
        QTRY_VERIFY(f.live->isConnected());
        // The first answer came earlier and was closed without a "resync".
        QTRY_COMPARE(f.server.streamCount(), 1);
        QCOMPARE(f.events.seen, QStringList{resync});
        f.server.pushEvent("post.deleted", json{{"id", "p2"}});
        QVERIFY(f.events.waitFor(2));
        QCOMPARE(f.events.seen.last(), QString("post.deleted {\"id\":\"p2\"}"));
    }

    void listenerStoppingMidChunkGetsNothingMore() {
        Fixture f;
        // Connected after the recorder, and Qt calls slots in the order of connection, so "stop"
        // is recorded before the stream is stopped.
        QObject::connect(f.live.get(), &LiveEvents::event, f.live.get(), [&](const LiveEvent &e) {
            if (e.name == "stop")
                f.live->stop();
        });
        f.live->start();
        QVERIFY(f.events.waitFor(1));
        // Both events travel in one push, so "late" can already be with the client when the
        // listener stops it.
        f.server.push("event: stop\ndata: {}\n\nevent: late\ndata: {}\n\n");
        QTRY_COMPARE(f.server.streamCount(), 0);
        QCOMPARE(f.events.seen, (QStringList{resync, "stop {}"}));
        QVERIFY(f.scheduler.scheduled.empty());
    }

    void streamIsNotHeldUpByOrdinaryRequests() {
        Fixture f;
        f.server.on("GET", "/api/slow", Response::stalled());
        int finished = 0;
        const QString slow = QStringLiteral("/api/slow");
        // As many ordinary requests as Qt opens connections to one host.
        for (int i = 0; i < 6; ++i) {
            async::spawn([&]() -> QCoro::Task<> {
                try {
                    co_await f.api->get(slow);
                } catch (const ApiException &) {}
                ++finished;
            });
        }
        QVERIFY(f.server.waitForRequests(6));
        f.live->start();
        QVERIFY(f.events.waitFor(1));
        QCOMPARE(f.events.seen, QStringList{resync});
        f.server.close();
        // The coroutines refer to locals of this test, so it must not return before all six have
        // ended; closing the server ends their stalled requests.
        QTRY_COMPARE(finished, 6);
    }

    void disposeClosesForGood() {
        Fixture f;
        QSignalSpy closed(f.live.get(), &LiveEvents::closed);
        f.live->start();
        QVERIFY(f.events.waitFor(1));
        f.live->dispose();
        // A repeated dispose() has no effect: closed is emitted once.
        f.live->dispose();
        QCOMPARE(closed.size(), 1);
        QVERIFY(!f.live->isConnected());
        f.live->start();
        QVERIFY(!f.live->isRunning());
        QTRY_COMPARE(f.server.streamCount(), 0);
        QCOMPARE(f.server.countOf("GET", "/api/events"), 1);
    }
};

// Sets up a QCoreApplication, whose event loop is enough for sockets and timers, so no display is
// needed.
QTEST_GUILESS_MAIN(TestLiveEvents)
#include "tst_live_events.moc"
