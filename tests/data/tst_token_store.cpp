/*
 * Drives the token store and the API client against an in-memory keychain and a fake HTTP server,
 * checking what is stored, what is sent and when a refresh happens. A typical test scripts the
 * server's answers, calls the client, waits with fake::await, then compares the recorded requests
 * with the tokens in memory and in the keychain. Time is pinned to t0, so expiry depends on
 * offsets from it, except in the restart test, which drops the pinned clock. The clock and the
 * request timeout are static state shared by the tests and are therefore set again before each
 * run.
 */
#include "data/api/api_client.h"

#include "state/state_fixture.h"
#include "support/api_fixture.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using fake::failureOf;
using fake::FakeServer;
using fake::Request;
using fake::Response;
using fake::tokensObject;

namespace {

// The pinned "now" is 2027-01-15T08:00:00Z. The lambda in init() can use it without a capture
// because it lives at namespace scope.
const Instant t0 = Instant::fromMillis(1'800'000'000'000);

// Each Env brings its own server, keychain, token store and client, so tests share none of these.
// signedIn() starts with access token "a1" and a chosen expiry, whereas storedSession() leaves the
// client needing a refresh before its first authorized request.
struct Env : fake::ApiFixture {
    void signedIn(Instant expires) { signIn("a1", expires); }
};

}  // namespace

// Qt Test runs the private slots in order. A slot ending in _data supplies the rows for the slot
// of the same name, which then runs once per row.
class TestTokenStore : public QObject {
    Q_OBJECT
private slots:
    // Runs before every data row too, so the 100 ms timeout that one row of refreshOutcome sets is
    // back to 20 s for the next.
    void init() {
        Instant::clock() = [] { return t0; };
        ApiClient::requestTimeout = std::chrono::milliseconds(20000);
    }
    // Runs after failed tests as well, so the pinned clock doesn't outlive the test that used it.
    void cleanup() { Instant::clock() = nullptr; }

    // A second store on the same messenger plays the part of a restarted app: it can only know
    // what the first one wrote to the keychain.
    void keychainRoundTrip() {
        fake::MemoryMessenger messenger;
        TokenStore store(&messenger);
        fake::await(store.save(tokensObject("a1", "r1", t0.plusSeconds(900), "s9")));
        QCOMPARE(messenger.secret("tamber_refresh"), QString("r1"));
        QCOMPARE(messenger.secret("tamber_session"), QString("s9"));
        QCOMPARE(messenger.secrets.size(), size_t(2));  // the access token stays in memory
        QCOMPARE(store.accessExpiresAt()->millis(), t0.plusSeconds(900).millis());

        TokenStore restarted(&messenger);
        fake::await(restarted.load());
        QCOMPARE(*restarted.refreshToken(), QString("r1"));
        QCOMPARE(*restarted.sessionId(), QString("s9"));
        // Loading brings back no access token, so after a restart a refresh has to come before the
        // first bearer header.
        QVERIFY(!restarted.accessToken());

        fake::await(restarted.clear());
        QVERIFY(messenger.secrets.empty());
        QVERIFY(!restarted.refreshToken() && !restarted.sessionId());
    }

    // Keychain errors must not reach the caller: fake::await rethrows, so an exception from load()
    // or save() would fail this test. An unreadable keychain looks like an empty one.
    void keychainFailures() {
        fake::MemoryMessenger messenger;
        messenger.secrets = {{"tamber_refresh", "r1"}, {"tamber_session", "s1"}};
        messenger.failReads = true;
        TokenStore store(&messenger);
        fake::await(store.load());
        QVERIFY(!store.refreshToken());

        // A failed write keeps the pair in memory.
        messenger.failWrites = true;
        // Memory now holds r2 while the keychain still holds r1. The running app can go on with
        // the new pair although it was not persisted.
        fake::await(store.save(tokensObject("a2", "r2", t0.plusSeconds(60))));
        QCOMPARE(*store.refreshToken(), QString("r2"));
        QCOMPARE(messenger.secret("tamber_refresh"), QString("r1"));
    }

    // Four keys, each once absent and once the number 42, give eight rows.
    void incompleteTokensAreRejected_data() {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<bool>("notText");
        for (const char *key : {"access_token", "access_expires_at", "refresh_token", "session_id"}) {
            QTest::addRow("%s missing", key) << key << false;
            QTest::addRow("%s not text", key) << key << true;
        }
    }
    void incompleteTokensAreRejected() {
        QFETCH(QString, missing);
        QFETCH(bool, notText);
        fake::MemoryMessenger messenger;
        TokenStore store(&messenger);
        json tokens = tokensObject("a1", "r1", t0.plusSeconds(60));
        if (notText)
            tokens[missing.toStdString()] = 42;
        else
            tokens.erase(missing.toStdString());
        // The error surfaces when the save is awaited. The empty keychain shows that the fields
        // are checked before the first write, so a bad answer can't leave half a pair behind.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, fake::await(store.save(tokens)));
        QVERIFY(messenger.secrets.empty());
    }

    // The expiry is read like every other time of the server's records.
    void expiryForms_data() {
        QTest::addColumn<QString>("text");
        // Kept as an offset in microseconds, so rows that name the same moment in different
        // notations all expect 0.
        QTest::addColumn<qint64>("micros");  // after 2030-01-02T09:30:00Z
        QTest::newRow("basic form") << "20300102T093000Z" << qint64(0);
        // 10:30 at +01:00 is 09:30 UTC, and 04:30 at -0500 in the next row is the same moment.
        QTest::newRow("spaced offset") << "2030-01-02 10:30:00 +01:00" << qint64(0);
        QTest::newRow("offset without colon") << "2030-01-02T04:30:00-0500" << qint64(0);
        QTest::newRow("microseconds") << "2030-01-02T09:30:00.123456Z" << qint64(123456);
        // The fraction is 1999 ns. Digits past the sixth are dropped, giving 1 microsecond, where
        // rounding would give 2.
        QTest::newRow("nanoseconds cut") << "2030-01-02T09:30:00.000001999Z" << qint64(1);
    }
    void expiryForms() {
        QFETCH(QString, text);
        QFETCH(qint64, micros);
        fake::MemoryMessenger messenger;
        TokenStore store(&messenger);
        // The t0 expiry is only a placeholder; the next line overwrites it with the row's text.
        json tokens = tokensObject("a1", "r1", t0);
        tokens["access_expires_at"] = text.toStdString();
        fake::await(store.save(tokens));
        // Compared in microseconds, since milliseconds would reduce the 123456 row to 123 and hide
        // a loss of precision.
        QCOMPARE(store.accessExpiresAt()->micros(), Instant::fromUtc(2030, 1, 2, 9, 30).micros() + micros);
    }

    // Requests that find no usable access token must share one refresh. A second one would send r1
    // again after the server had already replaced it with r2.
    void parallelStartRefreshesOnce() {
        Env env;
        env.storedSession();
        // The 30 ms delay keeps the refresh unanswered while the other two requests arrive, so
        // they have to wait for it.
        env.server.on("POST", "/api/auth/refresh", [](const Request &) {
            return Response::ofJson(200, tokensObject("fresh", "r2", t0.plusSeconds(900), "s2")).delayed(30);
        });
        env.server.on("GET", "/api/clients", Response::ofJson(200, json::array()));

        // All three calls are made before any is awaited. Awaiting each at once would run them one
        // after another, and a single refresh would then prove nothing about sharing.
        auto a = env.api.get("/api/clients");
        auto b = env.api.get("/api/clients");
        auto c = env.api.get("/api/clients");
        fake::await(std::move(a));
        fake::await(std::move(b));
        fake::await(std::move(c));

        QCOMPARE(env.server.countOf("POST", "/api/auth/refresh"), 1);
        const Request refresh = env.server.requestsTo("POST", "/api/auth/refresh").first();
        // The refresh token travels in the body alone, and no bearer header goes with it.
        QVERIFY(!refresh.hasHeader("Authorization"));
        QCOMPARE(refresh.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(refresh.header("X-Tamber-Device"), QByteArray("macOS app"));
        QCOMPARE(refresh.body, QByteArray(R"({"refresh_token":"r1"})"));
        // Every request went after the refresh, with the new token.
        QCOMPARE(env.server.requests().first().path, QString("/api/auth/refresh"));
        const auto gets = env.server.requestsTo("GET", "/api/clients");
        QCOMPARE(gets.size(), 3);
        for (const auto &r : gets)
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer fresh"));
        // The rotated refresh token must replace r1 in the keychain, or the next start would load
        // the old one.
        QCOMPARE(env.messenger.secret("tamber_refresh"), QString("r2"));
        QCOMPARE(*env.tokens.sessionId(), QString("s2"));
    }

    // An access token counts as expired once fewer than 30 seconds remain. The limit itself is
    // still good: 29 refreshes, 30 does not.
    void expiryMargin_data() {
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("29 s left") << 29 << 1;
        QTest::newRow("30 s left") << 30 << 0;
        QTest::newRow("31 s left") << 31 << 0;
        QTest::newRow("expired") << -5 << 1;
    }
    void expiryMargin() {
        QFETCH(int, secondsLeft);
        QFETCH(int, refreshes);
        Env env;
        // The 30 s row relies on the pinned clock; with running time it would drop below the limit
        // before the request was made.
        env.signedIn(t0.plusSeconds(secondsLeft));
        env.server.on("POST", "/api/auth/refresh",
                      Response::ofJson(200, tokensObject("fresh", "r2", t0.plusSeconds(900))));
        env.server.on("GET", "/api/clients", Response::ofJson(200, json::array()));
        fake::await(env.api.get("/api/clients"));
        QCOMPARE(env.server.countOf("POST", "/api/auth/refresh"), refreshes);
    }

    // Only a 401 means the refresh token was refused. A server error or a timeout says nothing
    // about it, so the tokens stay for a later try. Status 0 stands for no answer at all.
    void refreshOutcome_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("401 signs out") << 401 << true;
        QTest::newRow("500 keeps the tokens") << 500 << false;
        QTest::newRow("timeout keeps the tokens") << 0 << false;
    }
    void refreshOutcome() {
        QFETCH(int, status);
        QFETCH(bool, cleared);
        Env env;
        env.storedSession();
        QSignalSpy signedOut(&env.api, &ApiClient::signedOut);
        if (status == 0) {
            // Must be set before the request starts, so the stalled answer is given up after 100
            // ms instead of 20 s.
            ApiClient::requestTimeout = std::chrono::milliseconds(100);
            env.server.on("POST", "/api/auth/refresh", Response::stalled());
        } else {
            env.server.on("POST", "/api/auth/refresh", Response::error(status, "refresh_failed", "No."));
        }
        // The code differs from "refresh_failed", so the checks below can tell that the caller
        // gets the error of its own request and not that of the refresh.
        env.server.on("GET", "/api/posts", Response::error(401, "unauthorized", "Sign in again."));

        // The request that asked for the refresh goes on and is mapped.
        const auto failure = failureOf(env.api.get("/api/posts"));
        QVERIFY(failure);
        QCOMPARE(failure->status(), 401);
        QCOMPARE(failure->code(), QString("unauthorized"));

        // Memory and keychain must agree: both emptied after a 401, both kept otherwise.
        QCOMPARE(bool(env.tokens.refreshToken()), !cleared);
        QCOMPARE(env.messenger.hasSecret("tamber_refresh"), !cleared);
        QCOMPARE(env.messenger.hasSecret("tamber_session"), !cleared);
        QCOMPARE(signedOut.count(), cleared ? 1 : 0);
        // After a failed refresh the request goes out without a bearer header instead of with an
        // outdated token.
        QVERIFY(!env.server.requestsTo("GET", "/api/posts").first().hasHeader("Authorization"));
        // Asking again reports false and doesn't throw, whether the refresh token is gone or the
        // server still fails.
        QCOMPARE(fake::await(env.api.refreshSession()), false);
    }

    // The JSON breaks off inside the token string. Parser messages often quote the text they
    // stopped at, so the error passed on must not contain it, as it could end up in a log or on
    // screen.
    void malformedTokenAnswersQuoteNothing() {
        Env env;
        env.server.on("POST", "/api/auth/login",
                      Response::ofText(200, "{\"refresh_token\":\"SECRET", "application/json"));
        env.server.on("POST", "/api/auth/handoff/h1/claim", Response::ofText(200, "{\"access_token\":\"SECRET"));
        // Sign-in and claim both take tokens from an answer, so both are held to the same rule.
        for (auto *call : {"login", "claim"}) {
            try {
                if (QByteArray(call) == "login")
                    fake::await(env.api.signIn("pw", "", false, ""));
                else
                    fake::await(env.api.claimHandoff({"h1", "C", "v", QUrl()}));
                QFAIL("a malformed answer was accepted");
            } catch (const std::invalid_argument &e) {
                QVERIFY2(!QByteArray(e.what()).contains("SECRET"), e.what());
            }
        }
        QVERIFY(!env.tokens.refreshToken());
    }

    // Only a JSON true switches a flag on. The text "true", the number 1 and a missing key all
    // read as false without an error.
    void authStatusFlags_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("clerk");
        QTest::addColumn<bool>("setup");
        QTest::newRow("both") << R"({"clerk":true,"setup_required":true})" << true << true;
        QTest::newRow("not exactly true") << R"({"clerk":"true","setup_required":1})" << false << false;
        QTest::newRow("absent") << R"({})" << false << false;
    }
    void authStatusFlags() {
        QFETCH(QString, answer);
        QFETCH(bool, clerk);
        QFETCH(bool, setup);
        Env env;
        env.server.on("GET", "/api/auth/status", Response::ofJson(200, json::parse(answer.toStdString())));
        const ServerAuthInfo status = fake::await(env.api.authStatus());
        QCOMPARE(status.clerk, clerk);
        QCOMPARE(status.setupRequired, setup);
    }

    // The email is trimmed and left out when blank, while the password keeps its spaces. Setup
    // sends the time zone in place of the email. Bodies are compared byte for byte, so key order
    // counts too.
    void signInBodies_data() {
        QTest::addColumn<bool>("setup");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("login") << false << "  ann@example.com "
                               << "/api/auth/login" << QByteArray(R"({"password":" pw ","email":"ann@example.com"})");
        QTest::newRow("login blank email") << false << "  "
                                           << "/api/auth/login" << QByteArray(R"({"password":" pw "})");
        QTest::newRow("setup") << true << "ignored"
                               << "/api/auth/setup" << QByteArray(R"({"password":" pw ","timezone":"Europe/Berlin"})");
    }
    void signInBodies() {
        QFETCH(bool, setup);
        QFETCH(QString, email);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        Env env;
        env.server.on("POST", path, Response::ofJson(200, tokensObject("a1", "r1", t0.plusSeconds(900))));
        // The time zone is passed in every row, but only the setup body may carry it.
        fake::await(env.api.signIn(" pw ", email, setup, "Europe/Berlin"));
        QCOMPARE(env.server.requests().size(), 1);
        QCOMPARE(env.server.requests().first().path, path);
        QCOMPARE(env.server.requests().first().body, body);
        QCOMPARE(env.messenger.secret("tamber_refresh"), QString("r1"));
    }

    void signInCallsCarryNoEarlierToken() {
        // A session ended by the server keeps its tokens; a server address
        // typed afterwards must never see them.
        Env env;
        env.signedIn(t0.plusSeconds(900));
        env.server.on("GET", "/api/auth/me", Response::error(401, "signed_out", "Signed out."));
        QVERIFY(failureOf(env.api.get("/api/auth/me")));

        FakeServer other;
        QVERIFY(other.listen());
        other.on("GET", "/api/auth/status", Response::ofJson(200, json{{"clerk", true}}));
        other.on("POST", "/api/auth/handoff", Response::ofJson(200, json{{"id", "h1"}, {"code", "C"}, {"url", "x"}}));
        other.on("POST", "/api/auth/login", Response::error(401, "bad_password", "Wrong password."));
        // Token a1 still has 900 s to run here, so the client has a valid bearer at hand that it
        // must hold back from the new address.
        env.api.setBaseUrl(other.url());
        fake::await(env.api.authStatus());
        fake::await(env.api.startHandoff());
        QVERIFY(failureOf(env.api.signIn("pw", "", false, "")));
        // Checked before the loop, which would otherwise pass on an empty list.
        QCOMPARE(other.requests().size(), 3);
        for (const auto &r : other.requests())
            QVERIFY2(!r.hasHeader("Authorization"), r.path.toUtf8());

        // The same holds for a store with only a stale refresh token.
        Env fresh;
        fresh.storedSession();
        fresh.server.on("GET", "/api/auth/status", Response::ofJson(200, json::object()));
        fake::await(fresh.api.authStatus());
        // Exactly one request means that the status call didn't set off a refresh, which would
        // have sent the stored refresh token.
        QCOMPARE(fresh.server.requests().size(), 1);
        QVERIFY(!fresh.server.requests().first().hasHeader("Authorization"));
    }

    void handoffChallenge() {
        Env env;
        env.server.on("POST", "/api/auth/handoff",
                      Response::ofJson(200, json{{"id", "h1"}, {"code", "ABCD-1234"}, {"url", "https://s/h/h1"}}));
        const SignInHandoff handoff = fake::await(env.api.startHandoff());
        QCOMPARE(handoff.id, QString("h1"));
        QCOMPARE(handoff.code, QString("ABCD-1234"));
        QCOMPARE(handoff.url, QUrl("https://s/h/h1"));
        // 32 characters from a 64-character URL-safe alphabet carry up to 192 bits.
        QVERIFY(QRegularExpression("^[A-Za-z0-9_-]{32}$").match(handoff.verifier).hasMatch());

        const json sent = env.server.requests().first().jsonBody();
        // The server first gets only a hash: SHA-256 over the verifier's text as it stands,
        // written as lowercase hex. Its 32 bytes make 64 digits.
        const QByteArray challenge =
            QCryptographicHash::hash(handoff.verifier.toUtf8(), QCryptographicHash::Sha256).toHex();
        QCOMPARE(QByteArray::fromStdString(sent["challenge"].get<std::string>()), challenge);
        QCOMPARE(challenge.size(), 64);
        QCOMPARE(QString::fromStdString(sent["device"].get<std::string>()), QString("macOS app"));
        // The verifier itself must stay out of the opening request; it is what later proves that
        // the claim comes from the same app.
        QVERIFY(!env.server.requests().first().body.contains(handoff.verifier.toUtf8()));

        // A verifier belongs to one handoff, so starting again must produce a different one.
        const SignInHandoff second = fake::await(env.api.startHandoff());
        QVERIFY(second.verifier != handoff.verifier);
    }

    void handoffClaim() {
        Env env;
        const SignInHandoff handoff{"h1", "C", "v3rifier", QUrl("https://s/h/h1")};
        const QString path = "/api/auth/handoff/h1/claim";
        // Queued answers are used in order: the first claim finds the sign-in still pending (202),
        // the second receives the tokens.
        env.server.enqueue("POST", path, Response::empty(202));
        env.server.enqueue("POST", path, Response::ofJson(200, tokensObject("a1", "r1", t0.plusSeconds(900))));

        // False means "not yet" and is no error. Nothing is stored, and the same handoff can be
        // claimed again.
        QCOMPARE(fake::await(env.api.claimHandoff(handoff)), false);
        QVERIFY(!env.tokens.refreshToken());
        QVERIFY(env.messenger.secrets.empty());

        QCOMPARE(fake::await(env.api.claimHandoff(handoff)), true);
        QCOMPARE(*env.tokens.accessToken(), QString("a1"));
        QCOMPARE(env.messenger.secret("tamber_refresh"), QString("r1"));
        // Both attempts send the same verifier, so polling needs no state beyond the handoff
        // itself.
        for (const auto &r : env.server.requests()) {
            QCOMPARE(r.body, QByteArray(R"({"verifier":"v3rifier"})"));
            QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        }
    }

    // An empty 410 gets the client's own code and message, a 403 passes on those in the server's
    // body, and an unreachable server is reported with status 0.
    void handoffClaimFailures_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("410 empty") << "410" << 410 << "handoff"
                                   << "Sign-in expired. Try again.";
        QTest::newRow("403 with error") << "403" << 403 << "denied"
                                        << "Denied.";
        QTest::newRow("server down") << "down" << 0 << "offline"
                                     << "Can't reach the server right now.";
    }
    void handoffClaimFailures() {
        QFETCH(QString, setup);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        Env env;
        const QString path = "/api/auth/handoff/h1/claim";
        if (setup == "410")
            env.server.on("POST", path, Response::empty(410));
        else if (setup == "403")
            env.server.on("POST", path, Response::error(403, "denied", "Denied."));
        else
            env.server.close();
        const auto failure = failureOf(env.api.claimHandoff({"h1", "C", "v", QUrl()}));
        QVERIFY(failure);
        QCOMPARE(failure->status(), status);
        QCOMPARE(failure->code(), code);
        QCOMPARE(failure->message(), message);
    }

    // Tokens go only to the address that issued them. The user was signed
    // out by the server at A (tokens kept), typed another address B and
    // restarted: B must never see a token, refresh or bearer.
    void tokensStayWithTheirServer_data() {
        QTest::addColumn<bool>("legacy");      // stored before addresses were kept with tokens
        QTest::addColumn<bool>("sameServer");  // the user went back to A instead
        QTest::newRow("other server") << false << false;
        QTest::newRow("other server, tokens of an older version") << true << false;
        QTest::newRow("same server again") << false << true;
    }

    // Plays two app runs over one keychain and database. The first run is signed out by server A
    // and given an address; the second starts from what is left. Server B records its requests all
    // along.
    void tokensStayWithTheirServer() {
        QFETCH(bool, legacy);
        QFETCH(bool, sameServer);
        Instant::clock() = nullptr;

        fake::StateFixture f;
        FakeServer other;
        other.listen();
        for (FakeServer *s : {&f.server, &other}) {
            s->on("POST", "/api/auth/refresh",
                  Response::ofJson(200, tokensObject("a2", "r2", Instant::now().plusSeconds(900))));
            // Anything but a refresh is answered with 401 "signed_out", so whichever call comes
            // first ends the session.
            s->setFallback([](const Request &) { return Response::error(401, "signed_out", "Signed out."); });
        }
        // The legacy row writes straight to the keychain, leaving no address beside the tokens;
        // the other rows save them together with A's address.
        if (legacy)
            f.messenger.secrets = {{"tamber_refresh", "r1"}, {"tamber_session", "s1"}};
        else
            fake::await(f.tokens.save(tokensObject("a1", "r1", Instant::now().plusSeconds(900)), f.server.url()));
        fake::await(f.tokens.load());
        AppState &first = f.start(f.server.url());
        // For the legacy row this also shows that tokens without an address are accepted at the
        // configured server.
        QVERIFY(first.authProvider()->signedIn());
        // The server ends the session; the tokens stay, as a 401 "signed_out" leaves them.
        QVERIFY(failureOf(first.apiProvider()->get("/api/posts/p1")));
        QTRY_VERIFY(!first.authProvider()->signedIn());
        QVERIFY(f.messenger.hasSecret("tamber_refresh"));

        const QString chosen = sameServer ? f.server.url() : other.url();
        // The keychain is cleaned as the address changes, before any restart. Choosing A again
        // keeps the tokens.
        fake::await(first.settingsProvider()->setServer(chosen));
        QCOMPARE(f.messenger.hasSecret("tamber_refresh"), sameServer);

        // Restart: the keychain read afresh, the chosen address stored.
        f.quiesce();
        // The first run is brought to rest and destroyed before the second one opens on the same
        // database and keychain.
        f.state.reset();
        TokenStore restarted(&f.messenger);
        fake::await(restarted.load());
        // Declared after the restarted store, so it is destroyed first and its pointer to that
        // store stays valid throughout.
        AppState second(f.db.get(), &restarted, AppSettings{chosen, ThemeMode::system}, &f.messenger);
        QCOMPARE(second.authProvider()->signedIn(), sameServer);
        (void)failureOf(second.apiProvider()->get("/api/clients"));
        (void)failureOf(second.apiProvider()->_doRefresh());
        // Gives requests sent in the background time to reach a server before they are counted.
        QTest::qWait(50);
        second.liveProvider()->stop();

        // A refresh counts even without an Authorization header, because it carries its token in
        // the body.
        int withToken = 0;
        for (const Request &r : other.requests())
            withToken += r.hasHeader("Authorization") || r.path == "/api/auth/refresh";
        QCOMPARE(withToken, 0);
        // The counterpart for the row that returns to A: the kept tokens must really be used. The
        // exact number of refreshes is left open.
        if (sameServer)
            QVERIFY(f.server.countOf("POST", "/api/auth/refresh") >= 1);
        // Waits for the sync to end while the database and the store it works with still exist.
        QTRY_VERIFY(!second.repoProvider()->syncing());
    }

    // Signing out must work locally whatever the server says: the 500 is not passed on, and memory
    // and keychain are emptied all the same.
    void signOutClearsEvenWhenLogoutFails() {
        Env env;
        env.signedIn(t0.plusSeconds(900));
        env.server.on("POST", "/api/auth/logout", Response::error(500));
        fake::await(env.api.signOut());
        const Request logout = env.server.requestsTo("POST", "/api/auth/logout").first();
        // The logout request still needs the bearer, so the tokens may be cleared only after it
        // has been built.
        QCOMPARE(logout.header("Authorization"), QByteArray("Bearer a1"));
        QVERIFY(!logout.hasHeader("Content-Type"));
        QVERIFY(!env.tokens.refreshToken() && !env.tokens.accessToken());
        QVERIFY(env.messenger.secrets.empty());
    }
};

// Runs with a core application and no GUI, which gives the network code its event loop. The moc
// include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestTokenStore)
#include "tst_token_store.moc"
