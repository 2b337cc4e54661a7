/*
 * Exercises the fake HTTP server over real loopback connections and the in-memory secure storage
 * on its own. The first test runs one server through queued and standing answers, its request log,
 * a pushed stream and a restart on the same port; its steps build on each other, so their order
 * matters. The second writes and reads a secret, then makes reads fail.
 */
#include "support/fake_server.h"
#include "support/memory_messenger.h"

#include "support/await.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using fake::FakeServer;
using fake::Response;

class TestFakeServer : public QObject {
    Q_OBJECT
private slots:
    void recordsAndAnswersOverLoopback() {
        FakeServer server;
        QVERIFY(server.listen());
        QVERIFY(server.url().startsWith("http://127.0.0.1:"));
        server.on("POST", "/api/echo", [](const fake::Request &r) {
            return Response::ofJson(201,
                                    json{{"got", r.jsonBody()}, {"q", r.queryValues("tag").join(',').toStdString()}});
        });
        // A queued answer is used once and goes before the standing handler, so the first send
        // gets 429 and the second reaches the echo with 201.
        server.enqueue("POST", "/api/echo", Response::error(429, "slow_down", "Later."));

        QNetworkAccessManager nam;
        auto send = [&] {
            // Tests query decoding: a+b must arrive as "a b" and c%2Bd as "c+d".
            QNetworkRequest req(QUrl(server.url() + "/api/echo?tag=a+b&tag=c%2Bd"));
            req.setRawHeader("X-First", "1");
            req.setRawHeader("Content-Type", "application/json");
            QNetworkReply *reply = nam.post(req, QByteArray(R"({"k":1})"));
            QSignalSpy done(reply, &QNetworkReply::finished);
            // QVERIFY leaves with a bare return, which does not compile in a lambda that returns a
            // value, hence the inner void lambda.
            [&] { QVERIFY(done.wait(5000)); }();
            // The reply is only deleted once the event loop runs again, so reading it on the next
            // line still works.
            reply->deleteLater();
            return std::pair(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll());
        };

        const auto [s1, b1] = send();
        QCOMPARE(s1, 429);
        QVERIFY(json::parse(b1.toStdString())["error"]["code"] == "slow_down");
        const auto [s2, b2] = send();
        QCOMPARE(s2, 201);
        QCOMPARE(QByteArray::fromStdString(json::parse(b2.toStdString()).dump()),
                 QByteArray(R"({"got":{"k":1},"q":"a b,c+d"})"));

        // The log counts both sends, whichever way they were answered; index 1 is the echoed one.
        QCOMPARE(server.requests().size(), 2);
        const auto &r = server.requests()[1];
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QString("/api/echo"));
        QCOMPARE(r.header("x-first"), QByteArray("1"));
        QCOMPARE(r.header("CONTENT-TYPE"), QByteArray("application/json"));
        QCOMPARE(r.query.size(), 2);
        // Keep-alive: both requests came over one connection.
        QCOMPARE(server.connectionCount(), 1);

        // Streams: held open, pushed in pieces.
        server.on("GET", "/api/events", Response::stream());
        QNetworkReply *stream = nam.get(QNetworkRequest(QUrl(server.url() + "/api/events")));
        QByteArray got;
        connect(stream, &QNetworkReply::readyRead, this, [&] { got += stream->readAll(); });
        QVERIFY(server.waitForStreams(1));
        // The cut falls inside the word "data", so the client must see raw bytes as they are
        // pushed, not whole events.
        server.push("event: a\nda");
        QVERIFY(QTest::qWaitFor([&] { return got == "event: a\nda"; }, 5000));
        server.push("ta: {}\n\n");
        QVERIFY(QTest::qWaitFor([&] { return got.endsWith("\n\n"); }, 5000));
        QSignalSpy ended(stream, &QNetworkReply::finished);
        server.endStreams();
        QVERIFY(ended.wait(5000));
        QCOMPARE(stream->error(), QNetworkReply::NoError);
        stream->deleteLater();

        // Down and up again on the same port.
        const quint16 port = server.port();
        server.close();
        // url() still names the old address after close(), so this connection must be refused.
        QNetworkReply *refused = nam.get(QNetworkRequest(QUrl(server.url() + "/x")));
        QSignalSpy refusedDone(refused, &QNetworkReply::finished);
        QVERIFY(refusedDone.wait(5000));
        QCOMPARE(refused->error(), QNetworkReply::ConnectionRefusedError);
        refused->deleteLater();
        QVERIFY(server.relisten());
        QCOMPARE(server.port(), port);
        // Empties the request log, so the count below sees the one request made after the restart.
        server.clear();
        QNetworkReply *back = nam.get(QNetworkRequest(QUrl(server.url() + "/api/missing")));
        QSignalSpy backDone(back, &QNetworkReply::finished);
        QVERIFY(backDone.wait(5000));
        QCOMPARE(back->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        QCOMPARE(server.requests().size(), 1);
        back->deleteLater();
    }

    void memoryMessengerStoresSecrets() {
        fake::MemoryMessenger messenger;
        fake::await(messenger.invoke(channels::secureStorage, "write", QVariantMap{{"key", "k"}, {"value", "v"}}));
        QCOMPARE(fake::await(messenger.invoke(channels::secureStorage, "read", QVariantMap{{"key", "k"}})).toString(),
                 QString("v"));
        QVERIFY(fake::await(messenger.invoke(channels::secureStorage, "read", QVariantMap{{"key", "none"}})).isNull());
        messenger.failReads = true;
        QVERIFY_THROWS_EXCEPTION(PlatformException, fake::await(messenger.invoke(channels::secureStorage, "read",
                                                                                 QVariantMap{{"key", "k"}})));
        // One write and three reads: the read that failed is recorded too.
        QCOMPARE(messenger.callsOn(channels::secureStorage).size(), 4);
    }
};

QTEST_GUILESS_MAIN(TestFakeServer)
#include "tst_fake_server.moc"
