/*
 * Runs ApiClient against a fake server and checks both what it sends and what it makes of the
 * answers. A test sets the answer for a verb and path, makes the call through fake::await() or
 * failureOf(), then looks at the result and at the requests the server recorded. Failures come
 * back as a status, a code and a message for the user, with status 0 when no usable answer
 * arrived. The time limits and the answer cap are static members of ApiClient, so a test that
 * shrinks one changes it for the whole process until it is put back.
 */
#include "data/api/api_client.h"

#include "support/api_fixture.h"
#include "support/tls_server.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using fake::failureOf;
using fake::FakeServer;
using fake::Request;
using fake::Response;
using fake::tokensObject;

namespace {

QString dump(const json &j) { return QString::fromStdString(j.dump()); }

// The token expires an hour from now, so a test's calls go out without a refresh in advance;
// standardHeaders() relies on this when it expects exactly one request.
struct Env : fake::ApiFixture {
    void signIn(const QString &access = "a1") { ApiFixture::signIn(access, Instant::now().plusSeconds(3600)); }
};

}  // namespace

class TestApiClient : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row. Without it, the 150 ms
    // request limit of the stall row would still hold for the tests that follow. The values are
    // long enough that a test which sets no limit of its own doesn't run into one.
    void init() {
        ApiClient::requestTimeout = std::chrono::milliseconds(20000);
        ApiClient::stallTimeout = std::chrono::milliseconds(20000);
        ApiClient::bodyTimeout = std::chrono::milliseconds(120000);
        ApiClient::lowSpeedTime = std::chrono::milliseconds(15000);
    }

    void standardHeaders_data() {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<bool>("withBody");
        QTest::newRow("get") << QByteArray("GET") << false;
        QTest::newRow("post with body") << QByteArray("POST") << true;
        QTest::newRow("post without body") << QByteArray("POST") << false;
        QTest::newRow("patch") << QByteArray("PATCH") << true;
        QTest::newRow("delete") << QByteArray("DELETE") << false;
    }
    void standardHeaders() {
        QFETCH(QByteArray, verb);
        QFETCH(bool, withBody);
        Env env;
        env.signIn("tok");
        env.server.on("*", "/api/thing", Response::ofJson(200, json{{"ok", true}}));

        // The keys are out of alphabetical order and one value is null. The body is compared as
        // text further down, so the insertion order has to survive and the null has to be sent,
        // unlike a null in a query, which is left out.
        const json body = json{{"b", 1}, {"a", nullptr}};
        QCoro::Task<json> call = verb == "GET"     ? env.api.get("/api/thing")
                                 : verb == "PATCH" ? env.api.patch("/api/thing", body)
                                 : verb == "DELETE"
                                     ? env.api.del("/api/thing")
                                     : (withBody ? env.api.post("/api/thing", body) : env.api.post("/api/thing"));
        QCOMPARE(dump(fake::await(std::move(call))), QString(R"({"ok":true})"));

        QCOMPARE(env.server.requests().size(), 1);
        const Request &r = env.server.requests().first();
        QCOMPARE(r.method, verb);
        // Picks out the headers the client sets itself and keeps their order of arrival; the
        // network library adds others, such as Host, that don't matter here.
        QList<QByteArray> ours;
        for (const auto &name : r.headerNames()) {
            if (name == "accept" || name.startsWith("x-tamber-") || name == "authorization")
                ours << name;
        }
        QCOMPARE(ours, (QList<QByteArray>{"accept", "x-tamber-device", "x-tamber-platform", "x-tamber-version",
                                          "authorization"}));
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        QCOMPARE(r.header("X-Tamber-Device"), QByteArray("macOS app"));
        QCOMPARE(r.header("X-Tamber-Platform"), QByteArray("macos"));
        QCOMPARE(r.header("X-Tamber-Version"), QByteArray("0.1.0"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok"));
        // A Content-Type must be there exactly when a body is, so a POST without a body goes out
        // as bare as a GET.
        QCOMPARE(r.hasHeader("Content-Type"), withBody);
        if (withBody) {
            QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
            QCOMPARE(r.body, QByteArray(R"({"b":1,"a":null})"));
        } else {
            QVERIFY(r.body.isEmpty());
        }
    }

    void signedOutSendsNoToken() {
        Env env;
        env.server.on("GET", "/api/clients", Response::ofJson(200, json::array()));
        fake::await(env.api.get("/api/clients"));
        QCOMPARE(env.server.requests().size(), 1);  // no refresh either
        QVERIFY(!env.server.requests().first().hasHeader("Authorization"));
    }

    void addresses_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        // Parsed in addresses(). The text null gives a JSON null, meaning a call without a query;
        // the members of an object become parameters in the order they are written.
        QTest::addColumn<QString>("query");  // JSON text
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "https://h.example"
                               << "/api/x"
                               << "null"
                               << "https://h.example/api/x";
        QTest::newRow("one trailing slash") << "https://h.example/"
                                            << "/api/x"
                                            << "null"
                                            << "https://h.example/api/x";
        // One slash at most is taken off the end of the base, so the second one stays and ends up
        // doubled in front of api.
        QTest::newRow("two trailing slashes") << "https://h.example//"
                                              << "/api/x"
                                              << "null"
                                              << "https://h.example//api/x";
        QTest::newRow("server path kept") << "http://h.example:8080/tamber/"
                                          << "/api/x"
                                          << "null"
                                          << "http://h.example:8080/tamber/api/x";
        // The null cursor disappears and the list repeats its key. A space is written as +, so the
        // real + in c+d has to become %2B to stay distinct from it.
        QTest::newRow("mixed query") << "https://h.example"
                                     << "/api/posts"
                                     << R"({"status":"scheduled","cursor":null,"label":["a b","c+d"],"limit":200})"
                                     << "https://h.example/api/posts?status=scheduled&label=a+b&label=c%2Bd&limit=200";
        QTest::newRow("only nulls") << "https://h.example"
                                    << "/api/posts"
                                    << R"({"a":null,"b":null})"
                                    << "https://h.example/api/posts";
        // The letter é is escaped as its two UTF-8 bytes, ~ stays as it is while * and / are
        // escaped, and a boolean is written as a word.
        QTest::newRow("form encoding") << "https://h.example"
                                       << "/api/q"
                                       << R"({"q":"x&y=z é/~*","on":true})"
                                       << "https://h.example/api/q?q=x%26y%3Dz+%C3%A9%2F~%2A&on=true";
        QTest::newRow("media") << "https://h.example/"
                               << "/media/k/1.jpg"
                               << "null"
                               << "https://h.example/media/k/1.jpg";
    }
    void addresses() {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        // Nothing is sent here, so no server is needed. The client holds a pointer to the token
        // store and the store one to the messenger, so they are declared in this order and
        // destroyed in reverse.
        fake::MemoryMessenger messenger;
        TokenStore tokens(&messenger);
        ApiClient api(base, &tokens);
        // The default form of QUrl::toString() decodes some escapes for display, which would hide
        // the encoding this test is about.
        QCOMPARE(api.uri(path, json::parse(query.toStdString())).toString(QUrl::FullyEncoded), expected);
        // mid(7) takes off "/media/" and leaves k/1.jpg, which mediaUrl() has to place under the
        // same prefix again.
        if (path.startsWith("/media/"))
            QCOMPARE(api.mediaUrl(path.mid(7)), expected);
    }

    void queryArrivesAsEncoded() {
        Env env;
        env.server.on("GET", "/api/posts", Response::ofJson(200, json::object()));
        // The inner pair of "x" and 2 is no list of key and value pairs, so it becomes a JSON
        // array and label is sent twice, the number as text.
        fake::await(env.api.get("/api/posts", json{{"q", "a b+c"}, {"cursor", nullptr}, {"label", {"x", 2}}}));
        const Request &r = env.server.requests().first();
        QCOMPARE(r.rawQuery, QByteArray("q=a+b%2Bc&label=x&label=2"));
        QCOMPARE(r.queryValue("q"), QString("a b+c"));
    }

    void emptyAnswersGiveNull_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("204") << 204;
        QTest::newRow("200 empty") << 200;
    }
    void emptyAnswersGiveNull() {
        QFETCH(int, status);
        Env env;
        env.server.on("DELETE", "/api/posts/p1", Response::empty(status));
        // An empty body counts as JSON null, for 200 as well as 204, where parsing it would fail.
        // The JSON given to del() travels in the query and not in a body.
        QVERIFY(fake::await(env.api.del("/api/posts/p1", json{{"version", 3}})).is_null());
        QCOMPARE(env.server.requests().first().queryValue("version"), QString("3"));
    }

    void errorMapping_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        const QString generic500 = "Something went wrong (500). Try again in a moment.";
        // The redirect isn't followed, and the code and message in the answer itself, x and y,
        // give way to the client's own.
        QTest::newRow("302") << "302" << 302 << "redirect"
                             << "The server address should start with https://. Tap \"Use a different server\" and "
                                "check it.";
        QTest::newRow("500 html") << "500 html" << 500 << "error" << generic500;
        // An error object without fields gives this short message; a body without a usable error
        // object gives the longer one, which names the status.
        QTest::newRow("500 empty error object") << "500 {}" << 500 << "error"
                                                << "Something went wrong.";
        // A code that isn't text makes the error object unusable as a whole: its message, m, isn't
        // shown either.
        QTest::newRow("500 code not text") << "500 bad code" << 500 << "error" << generic500;
        QTest::newRow("422 code and message") << "422" << 422 << "invalid_caption"
                                              << "Caption is too long.";
        QTest::newRow("429") << "429" << 429 << "rate_limited"
                             << "Slow down.";
        // In this row and those below no complete answer arrives, so the status is 0 and the code
        // tells the cases apart. That includes the body cut short, although its headers said 200.
        QTest::newRow("stall before headers") << "stall" << 0 << "timeout"
                                              << "The server took too long to answer. Check your connection.";
        QTest::newRow("closed port") << "closed" << 0 << "offline"
                                     << "Can't reach the server right now.";
        QTest::newRow("dropped") << "drop" << 0 << "offline"
                                 << "Can't reach the server right now.";
        QTest::newRow("body cut short") << "cut" << 0 << "offline"
                                        << "Can't reach the server right now.";
        QTest::newRow("no server address") << "empty address" << 0 << "offline"
                                           << "Can't reach the server right now.";
    }
    void errorMapping() {
        QFETCH(QString, setup);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        Env env;
        const QString path = "/api/clients";
        if (setup == "302")
            env.server.on("GET", path, Response::error(302, "x", "y").header("Location", "https://elsewhere/"));
        else if (setup == "500 html")
            env.server.on("GET", path, Response::ofText(500, "<html>oops</html>", "text/html"));
        else if (setup == "500 {}")
            env.server.on("GET", path, Response::ofJson(500, json{{"error", json::object()}}));
        else if (setup == "500 bad code")
            env.server.on("GET", path, Response::ofJson(500, json{{"error", {{"code", 5}, {"message", "m"}}}}));
        else if (setup == "422")
            env.server.on("GET", path, Response::error(422, "invalid_caption", "Caption is too long."));
        else if (setup == "429")
            env.server.on("GET", path, Response::error(429, "rate_limited", "Slow down."));
        else if (setup == "stall") {
            // Shortened so the row ends quickly; init() puts the usual limit back before the next
            // row.
            ApiClient::requestTimeout = std::chrono::milliseconds(150);
            env.server.on("GET", path, Response::stalled());
        } else if (setup == "closed")
            env.server.close();
        else if (setup == "drop")
            env.server.on("GET", path, Response::dropped());
        else if (setup == "cut")
            env.server.on("GET", path, Response::cut(200, R"({"items":[1,2,3,4,5,6]})"));
        else if (setup == "empty address")
            env.api.setBaseUrl(QString());

        const auto failure = failureOf(env.api.get(path));
        QVERIFY(failure);
        QCOMPARE(failure->status(), status);
        QCOMPARE(failure->code(), code);
        QCOMPARE(failure->message(), message);
        QCOMPARE(failure->toString(), QString("ApiException(%1, %2): %3").arg(status).arg(code, message));
    }

    void timeLimitCoversHeadersOnly() {
        // Headers at once, the body long after the limit: still a success.
        ApiClient::requestTimeout = std::chrono::milliseconds(100);
        Env env;
        env.server.on("GET", "/api/slow", Response::stream());
        // The call starts when it is made and not when it is awaited. The test can therefore see
        // the stream open at the server, let 250 ms pass, well over the 100 ms limit, and then
        // send the body in two pieces.
        auto call = env.api.get("/api/slow");
        QVERIFY(env.server.waitForStreams(1));
        QTest::qWait(250);
        env.server.push(R"({"late":)");
        env.server.push("true}");
        env.server.endStreams();
        QCOMPARE(dump(fake::await(std::move(call))), QString(R"({"late":true})"));
    }

    // Every request ends, whatever the server does after its headers: a body
    // that stops fails once it has been still for the stall limit, one that
    // drips a byte now and then at the body deadline. The next call works.
    void bodiesThatNeverEndFail_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("dripMs");
        // With 60,000 ms between bytes the body is silent for the whole test, so the 300 ms stall
        // limit has to end the call. A byte every 40 ms starts that limit anew each time, which
        // leaves the end to the 600 ms body deadline.
        QTest::newRow("get, body stalls") << "get" << 60000;
        QTest::newRow("get, body drips") << "get" << 40;
        QTest::newRow("refresh, body drips") << "refresh" << 40;
        QTest::newRow("claim, body stalls") << "claim" << 60000;
        QTest::newRow("download, body stalls") << "download" << 60000;
    }
    void bodiesThatNeverEndFail() {
        QFETCH(QString, call);
        QFETCH(int, dripMs);
        // lowSpeedTime keeps the 15 seconds from init(), so the speed rule can't be what ends
        // these calls within the time allowed below.
        ApiClient::stallTimeout = std::chrono::milliseconds(300);
        ApiClient::bodyTimeout = std::chrono::milliseconds(600);
        ApiClient::requestTimeout = std::chrono::milliseconds(600);
        Env env;
        env.signIn();
        const QString path = call == "refresh" ? "/api/auth/refresh"
                             : call == "claim" ? "/api/auth/handoff/h1/claim"
                                               : "/api/thing";
        env.server.on("*", path, Response::drip(dripMs));
        SignInHandoff handoff{"h1", "ABCD", "v", QUrl()};

        QElapsedTimer clock;
        clock.start();
        // A failed refresh is reported as false, while the other calls throw.
        if (call == "refresh") {
            QVERIFY(!fake::await(env.api._doRefresh()));
        } else if (call == "download") {
            QVERIFY_THROWS_EXCEPTION(ApiException, fake::await(env.api.download(path)));
        } else {
            const auto failure =
                call == "claim" ? failureOf(env.api.claimHandoff(handoff)) : failureOf(env.api.get(path));
            QVERIFY(failure);
            QCOMPARE(failure->status(), 0);
            QCOMPARE(failure->code(), QString("timeout"));
        }
        // Well above the 600 ms limits, to allow for a slow machine, and well below the 20 s stall
        // limit of init(), so a call that ignored the short limits would be caught.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));

        // The path now gives a proper answer, and get() has to succeed on the same client: a call
        // that timed out must leave nothing behind that holds up the next.
        env.server.on("*", path, Response::ofJson(200, json{{"ok", true}}));
        if (call == "get")
            QCOMPARE(dump(fake::await(env.api.get(path))), QString(R"({"ok":true})"));
    }

    // A body that still moves, but by a byte now and then, holds nothing for
    // long: under ApiClient::lowSpeedBytes in one lowSpeedTime it has
    // stalled, long before the body's own deadline.
    void bodiesBelowTheSpeedFloorFail_data() {
        QTest::addColumn<QString>("call");
        QTest::newRow("get") << "get";
        QTest::newRow("sign-in") << "signIn";
        QTest::newRow("download") << "download";
    }
    void bodiesBelowTheSpeedFloorFail() {
        QFETCH(QString, call);
        // The stall limit is still the 20 s from init() and the body deadline is set to a minute,
        // so neither can end the call within the 3 seconds checked below. A window of 300 ms at
        // one byte per 40 ms sees about seven bytes.
        ApiClient::lowSpeedTime = std::chrono::milliseconds(300);
        ApiClient::bodyTimeout = std::chrono::milliseconds(60000);
        Env env;
        env.signIn();
        const QString path = call == "signIn" ? "/api/auth/login" : "/api/thing";
        // 25 bytes a second: never silent for the stall rule.
        env.server.on("*", path, Response::drip(40));

        QElapsedTimer clock;
        clock.start();
        std::optional<ApiException> failure;
        if (call == "download") {
            QVERIFY_THROWS_EXCEPTION(ApiException, fake::await(env.api.download(path)));
        } else {
            failure =
                call == "signIn" ? failureOf(env.api.signIn("pw", "", false, "UTC")) : failureOf(env.api.get(path));
            QVERIFY(failure);
            QCOMPARE(failure->code(), QString("timeout"));
        }
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }

    // A server whose certificate is not trusted is refused, and the failure
    // says so, naming the host and the problem, not that it can't be reached.
    void untrustedCertificateIsNamed() {
        fake::UntrustedTlsServer tls;
        QVERIFY(tls.listen());
        Env env;
        env.api.setBaseUrl(tls.url());
        const auto failure = failureOf(env.api.authStatus());
        QVERIFY(failure);
        QCOMPARE(failure->status(), 0);
        QCOMPARE(failure->code(), QString("certificate"));
        // The host and the opening words are compared exactly. The reason after the colon is
        // searched for one word in either case, so the rest of its wording may differ.
        QVERIFY2(failure->message().startsWith("The certificate of 127.0.0.1 isn't trusted: "),
                 qPrintable(failure->message()));
        QVERIFY2(failure->message().contains("self-signed", Qt::CaseInsensitive), qPrintable(failure->message()));
    }

    // An answer past the cap is dropped and reported, not held: an endless
    // body stops being read within a few chunks of the cap, and one that
    // announces more than the cap is refused before it is read.
    void answersPastTheCapAreDropped_data() {
        QTest::addColumn<bool>("announced");
        QTest::newRow("endless body") << false;
        QTest::newRow("announced length") << true;
    }
    void answersPastTheCapAreDropped() {
        QFETCH(bool, announced);
        // init() doesn't reset this limit, so the old value is kept here and put back at the end
        // of the test.
        const qint64 cap = ApiClient::maxAnswerBytes;
        ApiClient::maxAnswerBytes = 1024 * 1024;
        Env env;
        Response big = Response::endlessBody("[1,2,3,");
        // The real body is two bytes long and would fit. The length of 2 MiB announced against a
        // cap of 1 MiB has to be enough to refuse the answer.
        if (announced) {
            big = Response::ofText(200, "[]", "application/json");
            big.announcedLength = 2 * ApiClient::maxAnswerBytes;
        }
        env.server.on("GET", "/api/big", big);
        const auto failure = failureOf(env.api.get("/api/big"));
        QVERIFY(failure);
        QCOMPARE(failure->code(), QString("too_large"));
        // An answer that is too large keeps the server's status, unlike a timeout in the body,
        // which reports 0.
        QCOMPARE(failure->status(), 200);
        // Gives the server time to notice that the client hung up. Data already on its way in
        // buffers can take the server's count past the cap, so the bound is eight times the cap
        // and not the cap itself.
        QTest::qWait(100);
        // What the server managed to send before the client hung up.
        QVERIFY2(env.server.bytesStreamed() < 8 * ApiClient::maxAnswerBytes,
                 qPrintable(QString::number(env.server.bytesStreamed())));
        env.server.on("GET", "/api/big", Response::ofJson(200, json::array()));
        QCOMPARE(dump(fake::await(env.api.get("/api/big"))), QString("[]"));
        ApiClient::maxAnswerBytes = cap;
    }

    void badJsonOnSuccessIsADecodingError() {
        Env env;
        env.server.on("GET", "/api/x", Response::ofText(200, "not json"));
        // A success that can't be parsed throws the JSON library's own error instead of an
        // ApiException, so a caller has to expect both.
        QVERIFY_THROWS_EXCEPTION(json::parse_error, fake::await(env.api.get("/api/x")));
        // The quotes are in place, but the bytes FF and FE don't occur in UTF-8: the encoding has
        // to be checked as well as the syntax.
        env.server.on("GET", "/api/x", Response::ofText(200, "\"\xff\xfe\"", "application/json"));
        QVERIFY_THROWS_EXCEPTION(json::parse_error, fake::await(env.api.get("/api/x")));
    }

    void unauthorisedRefreshesOnceAndResends() {
        Env env;
        env.signIn("old");
        // This queued answer serves the first GET. The standing handler accepts the new token
        // alone, so the second GET succeeds only if it was resent with the token that the refresh
        // brought.
        env.server.enqueue("GET", "/api/posts", Response::error(401, "expired", "Expired."));
        env.server.on("GET", "/api/posts", [](const Request &r) {
            return r.header("Authorization") == "Bearer new" ? Response::ofJson(200, json{{"items", json::array()}})
                                                             : Response::error(401, "expired", "Expired.");
        });
        env.server.on("POST", "/api/auth/refresh",
                      Response::ofJson(200, tokensObject("new", "r2", Instant::now().plusSeconds(3600))));
        QCOMPARE(dump(fake::await(env.api.get("/api/posts"))), QString(R"({"items":[]})"));
        QCOMPARE(env.server.countOf("POST", "/api/auth/refresh"), 1);
        QCOMPARE(env.server.countOf("GET", "/api/posts"), 2);

        // A second 401 on the resend is mapped without another refresh.
        env.server.clear();
        env.server.on("GET", "/api/posts", Response::error(401, "nope", "No."));
        const auto failure = failureOf(env.api.get("/api/posts"));
        QVERIFY(failure);
        QCOMPARE(failure->status(), 401);
        QCOMPARE(failure->code(), QString("nope"));
        QCOMPARE(env.server.countOf("POST", "/api/auth/refresh"), 1);
        QCOMPARE(env.server.countOf("GET", "/api/posts"), 2);
    }

    void signedOutCodeOnAuthPath() {
        Env env;
        env.signIn("a1");
        // The end of the session is announced once through the signal and once through the
        // callback. This 401 must not start a refresh, which the server's count shows.
        QSignalSpy signedOut(&env.api, &ApiClient::signedOut);
        int callbacks = 0;
        env.api.onSignedOut = [&] { ++callbacks; };
        env.server.on("GET", "/api/auth/me", Response::error(401, "signed_out", "Signed out."));
        const auto failure = failureOf(env.api.get("/api/auth/me"));
        QVERIFY(failure);
        QCOMPARE(failure->code(), QString("signed_out"));
        QCOMPARE(signedOut.count(), 1);
        QCOMPARE(callbacks, 1);
        QCOMPARE(env.server.countOf("POST", "/api/auth/refresh"), 0);
        // The tokens stay, but none is sent from now on.
        QVERIFY(env.tokens.refreshToken());
        env.server.on("GET", "/api/clients", Response::ofJson(200, json::array()));
        fake::await(env.api.get("/api/clients"));
        QVERIFY(!env.server.requestsTo("GET", "/api/clients").first().hasHeader("Authorization"));
    }

    void largeAnswersDecodeOffTheLoop() {
        // 65,534 letters and two quotes make 65,536 characters, the longest text still decoded
        // before decodeJson() returns. The space added further down makes it 65,537, and that task
        // isn't ready at first.
        const QByteArray atLimit = '"' + QByteArray(65534, 'a') + '"';
        auto small = ApiClient::decodeJson(atLimit);
        QVERIFY(small.isReady());
        QCOMPARE(fake::await(std::move(small)).get<std::string>().size(), size_t(65534));

        // Characters, not bytes: 65,536 characters of two bytes each stay on the loop.
        const QByteArray wide = '"' + QString(65534, QChar(0xE9)).toUtf8() + '"';
        QVERIFY(ApiClient::decodeJson(wide).isReady());

        auto large = ApiClient::decodeJson(atLimit + ' ');
        QVERIFY(!large.isReady());
        QCOMPARE(fake::await(std::move(large)).get<std::string>().size(), size_t(65534));

        // Over the limit and missing its closing bracket: the error arises away from the event
        // loop and still has to reach whoever awaits the task.
        auto broken = ApiClient::decodeJson('[' + QByteArray(70000, ' '));
        QVERIFY_THROWS_EXCEPTION(json::parse_error, fake::await(std::move(broken)));
        QVERIFY(fake::await(ApiClient::decodeJson(QByteArray())).is_null());
    }

    void downloads() {
        Env env;
        env.signIn("a1");
        // The length is given because the data begins with a zero byte, at which a plain C string
        // would end.
        const QByteArray bytes("\x00\x01\xffPK", 5);
        env.server.on("GET", "/api/export", Response::ofText(200, bytes, "application/octet-stream"));
        env.server.on("GET", "/api/missing", Response::error(404, "not_found", "Gone."));
        QCOMPARE(fake::await(env.api.download("/api/export", json{{"days", 7}})), bytes);
        QCOMPARE(env.server.requests().first().header("Authorization"), QByteArray("Bearer a1"));
        QCOMPARE(env.server.requests().first().queryValue("days"), QString("7"));

        // Although download() returns raw bytes, an error answer is still read as JSON for its
        // code.
        const auto failure = failureOf(env.api.download("/api/missing"));
        QVERIFY(failure);
        QCOMPARE(failure->code(), QString("not_found"));

        env.server.close();
        // With the server gone, download() throws a NetworkException, where get() reports a
        // failure with the code offline.
        QVERIFY_THROWS_EXCEPTION(NetworkException, fake::await(env.api.download("/api/export")));
    }
};

QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
