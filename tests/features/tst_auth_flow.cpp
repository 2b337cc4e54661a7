/*
 * Drives the sign-in flow end to end against a fake HTTP server, in-memory host channels and a
 * cache in a temporary folder, from typing a server address to holding a session. Rig builds the
 * application state and one AuthFlow over it; AuthView loads the QML screen and hands its flow the
 * same services. A test registers the server's answers, awaits a flow task or polls with QTRY,
 * then checks the flow's step and texts, the requests the server recorded and the secrets that
 * were stored. The poll interval, hand-off deadline and clock are shared statics, so they are set
 * again before each test.
 */
#include "data/api/api_client.h"
#include "data/cache/app_db.h"
#include "features/auth/auth_flow.h"
#include "state/providers.h"
#include "support/await.h"
#include "support/fake_server.h"
#include "support/memory_messenger.h"
#include "support/tls_server.h"

#include "base/view_urls.h"
#include "core/theme/theme.h"
#include "base/view_urls.h"
#include "support/fail_on_warnings.h"

#include <QAccessible>
#include <QCryptographicHash>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using fake::Response;

namespace {

// The suffix tells sign-ins apart once the tokens are stored: "h" gives "refresh-h", which the
// hand-off test later finds among the messenger's secrets.
json tokensJson(const QString &suffix = QStringLiteral("1")) {
    // Taken from the system clock, not from Instant::clock(), so the expiry is an hour ahead of
    // real time even in a test that fakes the time.
    const QString expires = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    return json{{"access_token", ("access-" + suffix).toStdString()},
                {"access_expires_at", expires.toStdString()},
                {"refresh_token", ("refresh-" + suffix).toStdString()},
                {"session_id", ("session-" + suffix).toStdString()}};
}

// Both flags are passed because they interact: passwordStepFollowsTheServer runs all four
// combinations.
json statusJson(bool clerk, bool setup) { return json{{"clerk", clerk}, {"setup_required", setup}}; }

// A port nothing listens on.
quint16 closedPort() {
    // Listening without a port number lets the system pick a free one. It has to be read before
    // close(), after which serverPort() gives 0. Connections to it are then refused as long as no
    // other process takes the port.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// The flow over the application state, a fake server, the in-memory host
// channels and a cache in a temporary folder.
struct Rig {
    // Members are destroyed in reverse order, so the folder, declared first, goes last, after the
    // database file in it has been closed.
    QTemporaryDir dir;
    fake::FakeServer server;
    fake::MemoryMessenger messenger;
    // Holds a pointer to the messenger, which must therefore stay declared above it.
    TokenStore tokens{&messenger};
    // The database, state and flow are pointers because they are built later than the rest and
    // because the destructor has to take them down in an order of its own.
    std::unique_ptr<AppDb> db;
    std::unique_ptr<AppState> state;
    // Raised by the wrapper in services(). Tests wait on it to learn that a hand-off has finished,
    // and compare it with 1 or 0 to show that it signed in once or not at all.
    int handoffSignIns = 0;
    std::unique_ptr<AuthFlow> flow;

    // `stored` "fake": the fake server's address.
    explicit Rig(QString stored = {}, bool withTokens = false) {
        // The server listens before its address is read, so "fake" turns into an address that is
        // already being served.
        server.listen();
        if (stored == QLatin1String("fake"))
            stored = server.url();
        // The signed-in state's first sync finds an empty server, so a sign-in
        // also runs the sync and the outbox drain behind it.
        server.on("GET", "/api/clients", Response::ofJson(200, json::array()));
        server.on("GET", "/api/clients/-/accounts", Response::ofJson(200, json::array()));
        server.on("GET", "/api/posts", Response::ofJson(200, json{{"items", json::array()}}));
        server.on("GET", "/api/events", Response::stream());
        db = std::make_unique<AppDb>(dir.filePath(QStringLiteral("cache.sqlite")));
        // Saved and awaited before the state is built, so the state starts over a store that
        // already holds the "old" tokens.
        if (withTokens)
            fake::await(tokens.save(tokensJson(QStringLiteral("old"))));
        // The state receives plain pointers to the database, tokens and messenger. The rig keeps
        // ownership, and all three must outlive the state.
        state = std::make_unique<AppState>(db.get(), &tokens, AppSettings{stored, ThemeMode::system}, &messenger);
    }
    // Takes things down from the user inward: the flow, then the state it works on, then the
    // database beneath the state. Letting the members go in their default order would skip the
    // wait for the sync and the event round in between.
    ~Rig() {
        // The flow goes first, so no poll or answer of its own can start anything on the state
        // while that is being shut down.
        flow.reset();
        // A sync still running when the state goes would outlive its repository.
        if (state->authProvider()->signedIn())
            (void)QTest::qWaitFor([this] { return !state->repoProvider()->syncing(); }, 5000);
        state.reset();
        // Delivers events still queued from the state's end while the database exists.
        QCoreApplication::processEvents();
        db.reset();
    }

    // Asks the application state, not the flow, so a test sees whether the sign-in really took
    // effect there.
    bool signedIn() const { return state->authProvider()->signedIn(); }
    ApiClient &api() { return *state->apiProvider(); }

    // Gives the real services with one callback wrapped, so hand-off sign-ins are counted and
    // still carried out. The wrapper captures this rig, so whatever holds the services, such as a
    // flow or an AuthView, must not outlive it.
    AuthServices services() {
        AuthServices s = AuthServices::of(state.get());
        // The original is copied out first. The wrapper replaces the member it came from, and
        // calling through that member would make it call itself.
        auto signedIn = s.signedInWithHandoff;
        s.signedInWithHandoff = [this, signedIn] {
            ++handoffSignIns;
            signedIn();
        };
        return s;
    }

    // Replaces the rig's flow. A reference from an earlier call dangles afterwards, because
    // assigning the pointer destroys the flow it held.
    AuthFlow &make() {
        flow = std::make_unique<AuthFlow>(services());
        return *flow;
    }

    // The flow checked against the fake server answering `status`.
    AuthFlow &atPassword(const json &status) {
        // The answer is registered before the check asks for it, and stays in place, so a later
        // check in the same test gets it again. When this returns the check has finished and the
        // step is decided.
        server.on("GET", "/api/auth/status", Response::ofJson(200, status));
        AuthFlow &f = make();
        f.setServer(server.url());
        fake::await(f.checkServerTask());
        return f;
    }
};

// The sign-in screen in a window over the rig's services, against a server
// whose hand-off shows the code "K7QX" and whose claim stays pending.
struct AuthView {
    QQuickView view;
    // Belongs to the object tree of the loaded screen, so it is valid as long as the view is. It
    // stays null if the screen fails to load, which is why the tests verify it before use.
    AuthFlow *flow = nullptr;
    // The server's answers are registered before the screen exists, because the screen checks a
    // stored address on its own after the first frame.
    explicit AuthView(Rig &rig) {
        rig.server.on("GET", "/api/auth/status", Response::ofJson(200, statusJson(true, false)));
        rig.server.on(
            "POST", "/api/auth/handoff",
            Response::ofJson(
                200, json{{"id", "h5"}, {"code", "K7QX"}, {"url", (rig.server.url() + "/signin/h5").toStdString()}}));
        rig.server.on("POST", "/api/auth/handoff/h5/claim", Response::empty(202));
        // Has to come before setSource(), which loads the screen and resolves its imports.
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The root item follows the window's size, so the screen is laid out at 1000 by 760 and
        // not at a size of its own.
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1000, 760);
        view.setSource(views::url(QStringLiteral("Auth"), QStringLiteral("AuthScreen")));
        // A screen that fails to load has no root object to search, so its errors are printed and
        // the flow is left null. Otherwise the flow is created by the QML itself and can be given
        // its services only now, after loading.
        if (view.status() != QQuickView::Ready)
            qWarning() << view.errors();
        else if ((flow = view.rootObject()->findChild<AuthFlow *>(QStringLiteral("authFlow"))))
            flow->setServices(rig.services());
    }
};

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows for its
// namesake, and init() and cleanup() run around every row, so rows share no statics they have
// changed.
class TestAuthFlow : public QObject {
    Q_OBJECT
private slots:
    void init() {
        fake::failOnWarnings();
        // Short enough that several polls fit into the fixed waits below: a wait of 100 ms covers
        // five ticks.
        AuthFlow::pollInterval = std::chrono::milliseconds(20);
        // handoffEnds() moves its fake clock by this same 600 seconds plus a microsecond, so the
        // two values must change together.
        AuthFlow::handoffDeadline = std::chrono::seconds(600);
        Instant::clock() = nullptr;
    }
    // handoffEnds() installs a clock that refers to one of its local variables. It must be gone
    // before other code asks for the time.
    void cleanup() { Instant::clock() = nullptr; }

    void startsAtTheStoredOrTheDefaultAddress() {
        {
            // The inner block ends this rig, with its server and database, before the second one
            // is built.
            Rig withStored(QStringLiteral("fake"));
            QCOMPARE(withStored.make().server(), withStored.server.url());
        }
        Rig withoutStored;
        AuthFlow &f = withoutStored.make();
        QCOMPARE(f.server(), QStringLiteral("https://app.marrowby.app"));
        QCOMPARE(f.step(), AuthFlow::Step::server);
        QCOMPARE(f.title(), QStringLiteral("Welcome to Marrowby"));
        QCOMPARE(f.subtitle(), QStringLiteral("Enter the address of your Marrowby server."));
        QCOMPARE(f.mainButtonLabel(), QStringLiteral("Continue"));
        QCOMPARE(f.timeZone(), QStringLiteral("UTC"));
    }

    // After the first frame a plausible address is checked at once; anything
    // else waits for the user.
    void firstFrameChecksOnlyAnAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("checked");
        // The rig swaps "fake" for its server's address. The other two rows each lack one part: a
        // scheme in the first, a host in the second.
        QTest::newRow("stored") << "fake" << true;
        QTest::newRow("no scheme") << "127.0.0.1:1" << false;
        QTest::newRow("too short") << "https://" << false;
    }
    void firstFrameChecksOnlyAnAddress() {
        QFETCH(QString, address);
        QFETCH(bool, checked);
        Rig rig(address);
        rig.server.on("GET", "/api/auth/status", Response::ofJson(200, statusJson(false, false)));
        AuthFlow &f = rig.make();
        f.firstFrame();
        if (checked) {
            QTRY_COMPARE(f.step(), AuthFlow::Step::password);
            // Exactly one request shows that the first frame starts a single check.
            QCOMPARE(rig.server.countOf("GET", "/api/auth/status"), 1);
        } else {
            // There is no event to wait for when nothing should happen, so the test gives a
            // mistaken check 50 ms to show itself.
            QTest::qWait(50);
            QCOMPARE(f.step(), AuthFlow::Step::server);
            QCOMPARE(rig.server.requests().size(), 0);
        }
        QVERIFY(!f.busy());
    }

    void passwordStepFollowsTheServer_data() {
        QTest::addColumn<bool>("clerk");
        QTest::addColumn<bool>("setup");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");  // "<server>": the address itself
        // True in just one of the four combinations: the server offers the hand-off and needs no
        // setup.
        QTest::addColumn<bool>("browser");
        QTest::addColumn<QString>("mainButton");  // "" when not shown
        QTest::addColumn<QString>("toggle");      // "" when not shown
        QTest::newRow("password server") << false << false << "Sign in"
                                         << "<server>" << false << "Sign in"
                                         << "";
        QTest::newRow("new server") << false << true << "Create your password"
                                    << "This server is new. Choose a password only you know, at least 12 characters."
                                    << false << "Create password"
                                    << "";
        QTest::newRow("hand-off server") << true << false << "Sign in"
                                         << "New here? The same button creates your account." << true << ""
                                         << "Sign in with a password";
        // Setup wins over the hand-off. A new server asks for a password to be created even though
        // it offers the browser sign-in, and there is no toggle to leave that form.
        QTest::newRow("new hand-off server")
            << true << true << "Create your password"
            << "This server is new. Choose a password only you know, at least 12 characters." << false
            << "Create password"
            << "";
    }
    void passwordStepFollowsTheServer() {
        QFETCH(bool, clerk);
        QFETCH(bool, setup);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, browser);
        QFETCH(QString, mainButton);
        QFETCH(QString, toggle);
        Rig rig;
        AuthFlow &f = rig.atPassword(statusJson(clerk, setup));
        QCOMPARE(f.step(), AuthFlow::Step::password);
        QCOMPARE(f.clerk(), clerk);
        QCOMPARE(f.setupRequired(), setup);
        // Follows the hand-off flag alone. On a new hand-off server it is false and yet
        // browserMode() is false too, so one can't be worked out from the other without
        // setupRequired().
        QCOMPARE(f.usePassword(), !clerk);
        QCOMPARE(f.title(), title);
        // The address holds a port that is known only once the rig is listening, so the row can
        // carry just a placeholder.
        QCOMPARE(f.subtitle(), subtitle == QLatin1String("<server>") ? rig.server.url() : subtitle);
        QCOMPARE(f.browserMode(), browser);
        // A hidden button is compared as an empty string, which lets one column check both whether
        // it is shown and what it says.
        QCOMPARE(f.showsMainButton() ? f.mainButtonLabel() : QString(), mainButton);
        QCOMPARE(f.showsToggle() ? f.toggleLabel() : QString(), toggle);
        QVERIFY(!f.hasMessage());
    }

    // The toggle works in both directions, and its label names the way not in use at the moment.
    void toggleShowsThePasswordForm() {
        Rig rig;
        AuthFlow &f = rig.atPassword(statusJson(true, false));
        f.toggleUsePassword();
        QVERIFY(!f.browserMode());
        QVERIFY(f.showsMainButton());
        QCOMPARE(f.mainButtonLabel(), QStringLiteral("Sign in"));
        QCOMPARE(f.toggleLabel(), QStringLiteral("Continue with email or Google instead"));
        f.toggleUsePassword();
        QVERIFY(f.browserMode());

        // The server's answers survive a trip back to the server step.
        f.useDifferentServer();
        QCOMPARE(f.step(), AuthFlow::Step::server);
        QVERIFY(f.clerk());
    }

    // The settings normalise the address; the field shows what is stored.
    void typedAddressComesBackNormalised() {
        // Goes through three corrections at once: the spaces and the trailing slash are dropped
        // and https is added. An explicit check completes an address without a scheme, while
        // firstFrame() leaves one alone.
        Rig rig;
        AuthFlow &f = rig.make();
        // Nothing answers there, so the check fails. The comparisons below therefore show that the
        // address is stored whether or not the server can be reached.
        const quint16 port = closedPort();
        f.setServer(QStringLiteral("  127.0.0.1:%1/ ").arg(port));
        fake::await(f.checkServerTask());
        QCOMPARE(f.server(), QStringLiteral("https://127.0.0.1:%1").arg(port));
        QCOMPARE(rig.state->settingsProvider()->serverUrl(), f.server());
        // Read from the database directly, so the address is known to have been written and not
        // just held in the settings object.
        QCOMPARE(fake::await(rig.db->getKv(QStringLiteral("server_url"))), std::optional<QString>(f.server()));
        QCOMPARE(f.message(), QStringLiteral("Can't reach that server. Check the address and that it's running."));
    }

    void defaultAddressGreetsBack() {
        Rig rig;
        AuthFlow &f = rig.atPassword(statusJson(false, false));
        // Changes the field without a new check. The step stays where it was and the subtitle
        // follows the address: the default one is greeted, another is shown as it is.
        f.setServer(QStringLiteral("https://app.marrowby.app"));
        QCOMPARE(f.subtitle(), QStringLiteral("Welcome back. Your day is ready."));
    }

    void serverCheckFailures_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("closed port") << "closed"
                                     << "Can't reach that server. Check the address and that it's running.";
        // The text inside the server's error body is shown word for word, in place of a general
        // message.
        QTest::newRow("error answer") << "error"
                                      << "Maintenance until noon.";
        QTest::newRow("not JSON") << "html"
                                  << "That doesn't look like a server address. Example: "
                                     "https://scheduler.example.com";
        // Parses as JSON but can't hold the two flags, so it gets the same hint as a web page
        // does.
        QTest::newRow("not an object") << "array"
                                       << "That doesn't look like a server address. Example: "
                                          "https://scheduler.example.com";
    }
    void serverCheckFailures() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Rig rig;
        // The "closed" row registers nothing here, since its address leads to a port without a
        // server.
        if (kind == QLatin1String("error"))
            rig.server.on("GET", "/api/auth/status", Response::error(503, "down", "Maintenance until noon."));
        else if (kind == QLatin1String("html"))
            rig.server.on("GET", "/api/auth/status", Response::ofText(200, "<html></html>", "text/html"));
        else if (kind == QLatin1String("array"))
            rig.server.on("GET", "/api/auth/status", Response::ofJson(200, json::array()));
        AuthFlow &f = rig.make();
        f.setServer(kind == QLatin1String("closed") ? QStringLiteral("http://127.0.0.1:%1").arg(closedPort())
                                                    : rig.server.url());
        // Attached after setServer(), so it counts only the signals sent during the check and not
        // the one for the typed address.
        QSignalSpy changes(&f, &AuthFlow::changed);
        fake::await(f.checkServerTask());
        QCOMPARE(f.step(), AuthFlow::Step::server);
        QCOMPARE(f.message(), message);
        QVERIFY(!f.busy());
        QVERIFY(changes.count() > 0);
    }

    // An https server with an untrusted certificate: the line under the
    // address names the certificate problem and the host.
    void untrustedCertificateIsNamed() {
        fake::UntrustedTlsServer tls;
        QVERIFY(tls.listen());
        Rig rig;
        AuthFlow &f = rig.make();
        f.setServer(tls.url());
        fake::await(f.checkServerTask());
        QCOMPARE(f.step(), AuthFlow::Step::server);
        // Only the start is compared. The reason after the colon is left open, and printed if the
        // comparison fails.
        QVERIFY2(f.message().startsWith("The certificate of 127.0.0.1 isn't trusted: "), qPrintable(f.message()));
        QVERIFY(!f.busy());
    }

    // A sign-in whose answer drips: going back to change the server abandons
    // it (the request is ended, nothing is shown for it), and Continue on the
    // server step works at once.
    void leavingForAnotherServerAbandonsTheSignIn() {
        Rig rig;
        // The answer begins but does not complete, which keeps the sign-in in flight for as long
        // as the test needs.
        rig.server.on("POST", "/api/auth/login", Response::drip(200));
        AuthFlow &f = rig.atPassword(statusJson(false, false));
        QCOMPARE(f.step(), AuthFlow::Step::password);
        f.setPassword(QStringLiteral("secret"));
        // Started without awaiting its task, because that would wait for the answer that doesn't
        // finish.
        f.signIn();
        // The sign-in must have reached the server before it is abandoned; otherwise the test
        // would cover a request that was never sent.
        QTRY_COMPARE(rig.server.countOf("POST", "/api/auth/login"), 1);
        QVERIFY(f.busy());

        f.useDifferentServer();
        QVERIFY(!f.busy());
        QCOMPARE(f.step(), AuthFlow::Step::server);
        fake::await(f.checkServerTask());
        QCOMPARE(f.step(), AuthFlow::Step::password);
        // Time for the abandoned request to report its end. If that were still handled, a message
        // would appear on the new password step or busy would change.
        QTest::qWait(50);
        QVERIFY(!f.hasMessage());
        QVERIFY(!f.busy());
        QVERIFY(!rig.signedIn());
    }

    void setupWithMismatchedPasswordsSendsNothing() {
        Rig rig;
        AuthFlow &f = rig.atPassword(statusJson(false, true));
        // Empties the record of requests, which holds the status check made by atPassword().
        // Without this the count below could not be 0.
        rig.server.clear();
        f.setPassword(QStringLiteral("correct horse battery"));
        // Differs by one trailing space, so the test also shows that passwords are compared
        // without trimming.
        f.setConfirm(QStringLiteral("correct horse battery "));
        fake::await(f.signInTask());
        QCOMPARE(f.message(), QStringLiteral("The passwords don't match."));
        QCOMPARE(rig.server.requests().size(), 0);
        QVERIFY(!rig.signedIn());
        QVERIFY(!f.busy());
    }

    void setupCreatesThePassword() {
        Rig rig;
        AuthFlow &f = rig.atPassword(statusJson(false, true));
        rig.server.on("POST", "/api/auth/setup", Response::ofJson(200, tokensJson()));
        f.setEmail(QStringLiteral("typed@example.com"));  // not sent in setup
        f.setTimeZone(QStringLiteral("America/New_York"));
        // The label shows the zone with a space, while the body sent below keeps the underscore
        // that belongs to the zone's name.
        QCOMPARE(f.timeZoneLabel(), QStringLiteral("My time zone: America/New York"));
        f.setPassword(QStringLiteral("correct horse battery"));
        f.setConfirm(QStringLiteral("correct horse battery"));
        fake::await(f.signInTask());
        QVERIFY2(!f.hasMessage(), qPrintable(f.message()));
        const auto sent = rig.server.requestsTo("POST", "/api/auth/setup");
        QCOMPARE(sent.size(), 1);
        // Comparing the whole body also rejects extra fields, such as the email typed above.
        QCOMPARE(sent[0].jsonBody().dump(),
                 json({{"password", "correct horse battery"}, {"timezone", "America/New_York"}}).dump());
        QVERIFY(rig.signedIn());
        // The refresh token and the session id must both arrive in the host's secret storage, not
        // just in memory.
        QCOMPARE(rig.messenger.secret(QStringLiteral("tamber_refresh")), QStringLiteral("refresh-1"));
        QCOMPARE(rig.messenger.secret(QStringLiteral("tamber_session")), QStringLiteral("session-1"));
    }

    void passwordSignIn_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        // The spaces around the email are part of the test: the request is expected to carry it
        // trimmed.
        QTest::newRow("signed in") << " ana@example.com "
                                   << "tokens"
                                   << "";
        // With no email typed, the field is left out of the request instead of being sent empty.
        QTest::newRow("owner") << ""
                               << "tokens"
                               << "";
        QTest::newRow("refused") << "ana@example.com"
                                 << "401"
                                 << "Wrong email or password.";
        QTest::newRow("tokens not JSON") << "ana@example.com"
                                         << "html"
                                         << "Something went wrong on this device while signing in. Please try again.";
    }
    void passwordSignIn() {
        QFETCH(QString, email);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        Rig rig;
        AuthFlow &f = rig.atPassword(statusJson(false, false));
        // In the "401" row the expected message is also the text the server sends, so what is
        // shown must be the server's own wording. The last case answers 200 with a page that isn't
        // JSON, where the status alone would look like success.
        if (answer == QLatin1String("tokens"))
            rig.server.on("POST", "/api/auth/login", Response::ofJson(200, tokensJson()));
        else if (answer == QLatin1String("401"))
            rig.server.on("POST", "/api/auth/login", Response::error(401, "bad_credentials", message));
        else
            rig.server.on("POST", "/api/auth/login", Response::ofText(200, "<html>", "text/html"));
        f.setEmail(email);
        f.setPassword(QStringLiteral("pw"));
        fake::await(f.signInTask());
        QCOMPARE(f.message(), message);
        QVERIFY(!f.busy());
        // Holds for the successful rows too: signing in changes the application state, and the
        // flow itself stays on its step.
        QCOMPARE(f.step(), AuthFlow::Step::password);
        const auto sent = rig.server.requestsTo("POST", "/api/auth/login");
        QCOMPARE(sent.size(), 1);
        json body{{"password", "pw"}};
        if (!email.trimmed().isEmpty())
            body["email"] = email.trimmed().toStdString();
        QCOMPARE(sent[0].jsonBody().dump(), body.dump());
        // Rows without a message are the ones that sign in, so one flag covers both the session
        // and the stored refresh token.
        const bool ok = message.isEmpty();
        QCOMPARE(rig.signedIn(), ok);
        QCOMPARE(rig.messenger.hasSecret(QStringLiteral("tamber_refresh")), ok);
    }

    // The whole hand-off: started, page opened, two pending claims, then the
    // tokens.
    void handoffSignsInAfterPendingClaims() {
        Rig rig;
        AuthFlow &f = rig.atPassword(statusJson(true, false));
        const QString page = rig.server.url() + QStringLiteral("/signin/h1");
        rig.server.on("POST", "/api/auth/handoff",
                      Response::ofJson(200, json{{"id", "h1"}, {"code", "K7QX"}, {"url", page.toStdString()}}));
        const QString claim = QStringLiteral("/api/auth/handoff/h1/claim");
        // Queued answers are used up in order before the standing one applies. The first two
        // claims get 202, the third gets the tokens, and so at least three claims are expected
        // below.
        rig.server.enqueue("POST", claim, Response::empty(202));
        rig.server.enqueue("POST", claim, Response::empty(202));
        rig.server.on("POST", claim, Response::ofJson(200, tokensJson(QStringLiteral("h"))));

        // Completes once the hand-off has started and its page has opened. Polling carries on by
        // itself afterwards, so its result has to be waited for separately.
        fake::await(f.continueWithClerkTask());
        QCOMPARE(f.step(), AuthFlow::Step::waiting);
        QCOMPARE(f.title(), QStringLiteral("Almost there"));
        QCOMPARE(f.subtitle(), QStringLiteral("One more step in your browser."));
        QVERIFY(!f.showsMainButton());
        QCOMPARE(f.code(), QStringLiteral("K7QX"));
        // The characters are separated by spaces so that a screen reader spells the code and
        // doesn't try to say it as a word.
        QCOMPARE(f.codeAccessibleName(), QStringLiteral("Your code: K 7 Q X"));
        QVERIFY(!f.busy());
        QCOMPARE(rig.messenger.openedUrls, QList<QUrl>{QUrl(page)});
        QVERIFY(f.polling());

        QTRY_COMPARE(rig.handoffSignIns, 1);
        QVERIFY(!f.polling());
        QVERIFY(rig.signedIn());
        QCOMPARE(rig.messenger.secret(QStringLiteral("tamber_refresh")), QStringLiteral("refresh-h"));
        // A claim already on its way when the sign-in landed may still reach
        // the server; only claims started afterwards would be a fault.
        QTest::qWait(50);
        const int sentBySignIn = rig.server.countOf("POST", claim);

        const auto started = rig.server.requestsTo("POST", "/api/auth/handoff");
        QCOMPARE(started.size(), 1);
        // The start sends a challenge and each claim sends a verifier whose SHA-256, in hex, must
        // equal it. The server can thereby tell that a claim comes from whoever started the
        // hand-off, though the verifier itself did not travel with the start.
        const QString challenge = QString::fromStdString(started[0].jsonBody().at("challenge").get<std::string>());
        const auto claims = rig.server.requestsTo("POST", claim);
        QVERIFY(claims.size() >= 3);
        for (const auto &request : claims) {
            const QByteArray verifier = QByteArray::fromStdString(request.jsonBody().at("verifier").get<std::string>());
            QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256).toHex()),
                     challenge);
        }
        QTest::qWait(100);  // no claim after the sign-in
        QCOMPARE(rig.server.countOf("POST", claim), sentBySignIn);
        QCOMPARE(rig.handoffSignIns, 1);
    }

    void handoffEnds_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::newRow("deadline") << "deadline"
                                  << "That took too long. Start again.";
        QTest::newRow("cancel") << "cancel"
                                << "";
        QTest::newRow("claim refused") << "refused"
                                       << "Sign-in expired. Try again.";
        QTest::newRow("claim refused with a reason") << "reason"
                                                     << "Hand-off already used.";
    }
    void handoffEnds() {
        QFETCH(QString, how);
        QFETCH(QString, message);
        // Time in microseconds that the test moves by hand, so the ten-minute deadline passes
        // without waiting for it.
        qint64 nowUs = Instant::fromUtc(2025, 3, 1, 9).micros();
        Instant::clock() = [&nowUs] { return Instant::fromMicros(nowUs); };

        // Declared after nowUs and so destroyed before it, which keeps the fake clock readable
        // during the rig's teardown.
        Rig rig;
        AuthFlow &f = rig.atPassword(statusJson(true, false));
        rig.server.on(
            "POST", "/api/auth/handoff",
            Response::ofJson(
                200, json{{"id", "h2"}, {"code", "ABCD"}, {"url", (rig.server.url() + "/signin/h2").toStdString()}}));
        const QString claim = QStringLiteral("/api/auth/handoff/h2/claim");
        // A queued refusal meets the first claim. Without a body, as with the 410, the flow
        // supplies its own text; the 409 brings a message and that one is shown. The other rows
        // get 202 for every claim and have to be ended some other way.
        if (how == QLatin1String("refused"))
            rig.server.enqueue("POST", claim, Response::empty(410));
        else if (how == QLatin1String("reason"))
            rig.server.enqueue("POST", claim, Response::error(409, "used", "Hand-off already used."));
        rig.server.on("POST", claim, Response::empty(202));

        fake::await(f.continueWithClerkTask());
        QCOMPARE(f.step(), AuthFlow::Step::waiting);
        if (how == QLatin1String("deadline")) {
            // Waits for one request more than recorded so far, which can only be a claim. Polling
            // is then known to be running before the clock jumps.
            QVERIFY(rig.server.waitForRequests(rig.server.requests().size() + 1));
            // 600 s is 600,000,000 microseconds, and one more puts the time just past the
            // deadline.
            nowUs += std::int64_t(600) * 1000000 + 1;
        } else if (how == QLatin1String("cancel")) {
            f.back();
        }
        QTRY_COMPARE(f.step(), AuthFlow::Step::password);
        QCOMPARE(f.message(), message);
        QVERIFY(f.code().isEmpty());
        QVERIFY(!f.polling());
        QTest::qWait(40);  // a claim already on its way may still arrive
        // The count is taken after the late claim has had its chance and compared again five ticks
        // later, so any polling that went on would show.
        const int claims = rig.server.countOf("POST", claim);
        QTest::qWait(100);
        QCOMPARE(rig.server.countOf("POST", claim), claims);
        QCOMPARE(rig.handoffSignIns, 0);
    }

    // The claim that signs in may wait on a slow keychain write for several
    // ticks; no tick meanwhile sends a claim, which the server would refuse
    // (the hand-off is used) and show as an expired sign-in.
    void claimWaitingOnTheKeychainIsNotOverlapped() {
        Rig rig;
        AuthFlow &f = rig.atPassword(statusJson(true, false));
        rig.server.on(
            "POST", "/api/auth/handoff",
            Response::ofJson(
                200, json{{"id", "h4"}, {"code", "SLOW"}, {"url", (rig.server.url() + "/signin/h4").toStdString()}}));
        const QString claim = QStringLiteral("/api/auth/handoff/h4/claim");
        // One claim gets the tokens and any further one gets 410, so an overlapping claim would
        // turn into a visible message instead of passing unnoticed.
        rig.server.enqueue("POST", claim, Response::ofJson(200, tokensJson(QStringLiteral("k"))));
        rig.server.on("POST", claim, Response::empty(410));
        rig.messenger.writeDelayMs = 300;  // fifteen ticks
        // Collects the message at every change. Looking only at the end would miss one that
        // appeared during the slow write and was cleared again.
        QStringList shown;
        QObject::connect(&f, &AuthFlow::changed, &f, [&] {
            if (f.hasMessage())
                shown << f.message();
        });

        fake::await(f.continueWithClerkTask());
        QTRY_COMPARE(rig.handoffSignIns, 1);
        QCOMPARE(rig.server.countOf("POST", claim), 1);
        QCOMPARE(shown, QStringList());
        // The hand-off leaves the flow on the waiting step after success. What follows is up to
        // the signed-in state.
        QCOMPARE(f.step(), AuthFlow::Step::waiting);
        QVERIFY(rig.signedIn());
        QCOMPARE(rig.messenger.secret(QStringLiteral("tamber_refresh")), QStringLiteral("refresh-k"));
    }

    // A claim the server cannot be reached for is asked again.
    void unreachableClaimIsRetried() {
        Rig rig;
        AuthFlow &f = rig.atPassword(statusJson(true, false));
        rig.server.on(
            "POST", "/api/auth/handoff",
            Response::ofJson(
                200, json{{"id", "h3"}, {"code", "WXYZ"}, {"url", (rig.server.url() + "/signin/h3").toStdString()}}));
        const QString claim = QStringLiteral("/api/auth/handoff/h3/claim");
        // The first claim loses its connection and the second gets the tokens. A lost connection
        // keeps the polling going without a message, unlike an answer of 409 or 410, which ends
        // the hand-off.
        rig.server.enqueue("POST", claim, Response::dropped());
        rig.server.on("POST", claim, Response::ofJson(200, tokensJson()));
        fake::await(f.continueWithClerkTask());
        QTRY_COMPARE(rig.handoffSignIns, 1);
        QVERIFY(rig.server.countOf("POST", claim) >= 2);
        QVERIFY(!f.hasMessage());
    }

    void handoffStartFailureStaysOnPassword() {
        Rig rig;
        AuthFlow &f = rig.atPassword(statusJson(true, false));
        rig.server.on("POST", "/api/auth/handoff", Response::error(429, "slow_down", "Too many sign-ins."));
        fake::await(f.continueWithClerkTask());
        QCOMPARE(f.step(), AuthFlow::Step::password);
        QCOMPARE(f.message(), QStringLiteral("Too many sign-ins."));
        QVERIFY(!f.busy());
        // The browser must not open when the server has refused to start a hand-off, as there is
        // no page or code to go with it.
        QVERIFY(rig.messenger.openedUrls.isEmpty());
    }

    // Tokens of an earlier sign-in never travel to the address just typed.
    void signInCallsCarryNoAuthorization() {
        Rig rig({}, true);
        // The token must exist at this point, or a missing header would prove nothing about it
        // being held back.
        QVERIFY(rig.tokens.accessToken().has_value());
        AuthFlow &f = rig.atPassword(statusJson(true, false));
        rig.server.on("POST", "/api/auth/login", Response::ofJson(200, tokensJson()));
        rig.server.on(
            "POST", "/api/auth/handoff",
            Response::ofJson(
                200, json{{"id", "h4"}, {"code", "PQRS"}, {"url", (rig.server.url() + "/signin/h4").toStdString()}}));
        rig.server.on("POST", "/api/auth/handoff/h4/claim", Response::empty(202));
        fake::await(f.continueWithClerkTask());
        // Leaves the flow waiting until a claim has been sent, because the claim's path is among
        // those examined below.
        QVERIFY(rig.server.waitForRequests(rig.server.requests().size() + 1));
        f.back();
        // back() returns to the browser form of the password step, so the password form has to be
        // chosen before signing in with it.
        f.toggleUsePassword();
        f.setPassword(QStringLiteral("pw"));
        fake::await(f.signInTask());
        QVERIFY(rig.signedIn());

        for (const char *path :
             {"/api/auth/status", "/api/auth/handoff", "/api/auth/handoff/h4/claim", "/api/auth/login"}) {
            // The star stands for any method, since the status is fetched with GET and the other
            // paths with POST.
            const auto sent = rig.server.requestsTo("*", QString::fromLatin1(path));
            // Without this, a path that was not called would pass the header check with nothing
            // examined.
            QVERIFY2(!sent.isEmpty(), path);
            for (const auto &request : sent)
                QVERIFY2(!request.hasHeader("Authorization"), path);
        }
        // The new session's own calls do carry it.
        QTRY_VERIFY(!rig.server.requestsTo("GET", "/api/clients").isEmpty());
        QVERIFY(rig.server.requestsTo("GET", "/api/clients")[0].header("Authorization").startsWith("Bearer "));
    }

    // The screen over the fake server through its steps; with
    // MARROWBY_SHOTS set, each step is saved there as a picture.
    void screenShowsEachStep() {
        theme::loadFonts();
        // The stored address lets the first frame move straight to the password step. The pictures
        // are therefore taken in the order 2, 3, 1, 4, 5, with the numbers following the order a
        // user sees.
        Rig rig(QStringLiteral("fake"));
        AuthView screen(rig);
        QQuickView &view = screen.view;
        AuthFlow *f = screen.flow;
        QVERIFY(f);
        const QString shots = qEnvironmentVariable("MARROWBY_SHOTS");
        auto shot = [&](const QString &name) {
            if (shots.isEmpty())
                return;
            QTest::qWait(400);  // the step's entrance
            QVERIFY(view.grabWindow().save(shots + QStringLiteral("/") + name + QStringLiteral(".png")));
        };
        // Looks an item up by its object name each time. An item that doesn't exist yet reads as
        // empty, so QTRY_COMPARE can go on trying while the screen is still building the step.
        auto text = [&](const char *name) {
            auto *item = view.rootObject()->findChild<QObject *>(QString::fromLatin1(name));
            return item ? item->property("text").toString() : QString();
        };

        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The first frame checks the stored address: the hand-off server's step.
        QTRY_COMPARE(f->step(), AuthFlow::Step::password);
        QTRY_COMPARE(text("title"), QStringLiteral("Sign in"));
        QCOMPARE(text("subtitle"), QStringLiteral("New here? The same button creates your account."));
        shot(QStringLiteral("2-browser"));

        f->toggleUsePassword();
        QTRY_VERIFY(view.rootObject()->findChild<QObject *>(QStringLiteral("emailField")));
        shot(QStringLiteral("3-password"));

        f->useDifferentServer();
        // Failing on purpose keeps the flow on the server step and puts a message there for the
        // picture.
        f->setServer(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        fake::await(f->checkServerTask());
        QTRY_COMPARE(text("title"), QStringLiteral("Welcome to Marrowby"));
        QCOMPARE(text("message"), QStringLiteral("Can't reach that server. Check the address and that it's running."));
        shot(QStringLiteral("1-server"));

        // Replaces the answer that AuthView registered, turning the same server into a new one
        // that needs setup.
        rig.server.on("GET", "/api/auth/status", Response::ofJson(200, statusJson(false, true)));
        f->setServer(rig.server.url());
        fake::await(f->checkServerTask());
        f->setTimeZone(QStringLiteral("America/New_York"));
        QTRY_COMPARE(text("title"), QStringLiteral("Create your password"));
        QTRY_COMPARE(text("zoneLabel"), QStringLiteral("My time zone: America/New York"));
        // Two different passwords give the setup form a message without anything being sent, so no
        // setup answer is needed.
        f->setPassword(QStringLiteral("one"));
        f->setConfirm(QStringLiteral("two"));
        fake::await(f->signInTask());
        QTRY_COMPARE(text("message"), QStringLiteral("The passwords don't match."));
        shot(QStringLiteral("4-setup"));

        // Back to the hand-off answer, because the waiting step can be reached only from a server
        // that offers it.
        rig.server.on("GET", "/api/auth/status", Response::ofJson(200, statusJson(true, false)));
        fake::await(f->checkServerTask());
        fake::await(f->continueWithClerkTask());
        QTRY_COMPARE(text("title"), QStringLiteral("Almost there"));
        QCOMPARE(text("code"), QStringLiteral("K7QX"));
        auto *card = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("codeCard"));
        QVERIFY(card);
        shot(QStringLiteral("5-waiting"));
        // Leaves the waiting step, whose claims are answered with 202 and would otherwise go on
        // until teardown.
        f->back();
        QTRY_COMPARE(f->step(), AuthFlow::Step::password);
    }

    // Assistive technology reads the waiting card as the code spelled out,
    // then the instruction line; the code's glyphs and the "Your code" label
    // it replaces are not read a second time.
    void waitingCardReadsTheCodeAndTheInstruction() {
        // Switched on before the screen is created, so its items come up with accessibility
        // active. The setting is shared by the whole process and is turned off again at the end.
        QAccessible::setActive(true);
        theme::loadFonts();
        Rig rig(QStringLiteral("fake"));
        AuthView screen(rig);
        QQuickView &view = screen.view;
        AuthFlow *f = screen.flow;
        QVERIFY(f);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(f->step(), AuthFlow::Step::password);
        fake::await(f->continueWithClerkTask());
        QTRY_VERIFY(view.rootObject()->findChild<QQuickItem *>(QStringLiteral("codeCard")));

        const QString instruction =
            QStringLiteral("Finish signing in in the window that opened. Check it shows this same code.");
        // Every name the accessibility tree under the window offers, with its role.
        QList<std::pair<QAccessible::Role, QString>> read;
        // A std::function because the walk calls itself for each child, which a lambda held in
        // auto can't do by name.
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            if (!node || !node->isValid())
                return;
            // A hidden node is not recorded, but its children are still visited, since they carry
            // a state of their own.
            if (!node->state().invisible)
                read.append({node->role(), node->text(QAccessible::Name)});
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i));
        };
        // The lambda runs anew on each try, as the card may still be appearing. The list is
        // cleared first, or names from earlier tries would pile up and break the count of one
        // below.
        QTRY_VERIFY([&] {
            read.clear();
            walk(QAccessible::queryAccessibleInterface(&view));
            return read.contains(std::pair{QAccessible::StaticText, instruction});
        }());
        QVERIFY(read.contains(std::pair{QAccessible::StaticText, QStringLiteral("Your code: K 7 Q X")}));
        QStringList names;
        for (const auto &[role, name] : read)
            names.append(name);
        QCOMPARE(names.count(instruction), 1);
        // contains() compares whole strings, so the spelled-out "Your code: K 7 Q X" does not
        // count as "Your code" here. Only separate nodes with the bare code or the bare label
        // would be found.
        QVERIFY2(!names.contains(QStringLiteral("K7QX")), qPrintable(names.join(u'|')));
        QVERIFY2(!names.contains(QStringLiteral("Your code")), qPrintable(names.join(u'|')));
        QAccessible::setActive(false);
    }

    void legalLinksOpenInTheBrowser() {
        Rig rig;
        AuthFlow &f = rig.make();
        QStringList labels, urls;
        // Each link reaches QML as a map with a label and a url, so both are read by key here.
        for (const QVariant &link : f.legalLinks()) {
            labels.append(link.toMap().value(QStringLiteral("label")).toString());
            urls.append(link.toMap().value(QStringLiteral("url")).toString());
        }
        QCOMPARE(labels, (QStringList{"marrowby.app", "Privacy", "Terms"}));
        QCOMPARE(urls, (QStringList{"https://marrowby.app/", "https://marrowby.app/privacy/",
                                    "https://marrowby.app/terms/"}));
        f.openExternal(urls[1]);
        // A file address is no web page and must not be handed to the launcher. One opened
        // address, the privacy link, is all that is expected from the two calls.
        f.openExternal(QStringLiteral("file:///etc/passwd"));
        QTRY_COMPARE(rig.messenger.openedUrls.size(), 1);
        QCOMPARE(rig.messenger.openedUrls[0], QUrl(urls[1]));
        // The opened address alone doesn't tell where it was shown, so the raw launcher call is
        // examined for the mode that asks for an external application.
        const auto calls = rig.messenger.callsOn(QString::fromLatin1(channels::urlLauncher));
        QCOMPARE(calls.last().arguments.toMap().value(QStringLiteral("mode")).toString(),
                 QStringLiteral("externalApplication"));
    }
};

// The test class is defined in a source file and not in a header, so its generated meta-object
// code is included here, after the definition it needs.
QTEST_MAIN(TestAuthFlow)
#include "tst_auth_flow.moc"
