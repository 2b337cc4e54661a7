/*
 * Runs the state notifiers against a fake server and a key-value cache, then checks what each
 * notifier shows, which requests arrived and what the cache holds. Every test builds its own
 * StateFixture, so no answers or rows carry over. Server answers and cached rows are put in place
 * before the state starts, so that the first load meets them. Results arrive asynchronously:
 * waitUntil is used where a change must come, settle where the test has to show that nothing more
 * happens.
 */
#include "state/state_fixture.h"

#include <QtTest>

using namespace fake;

class TestNotifiers : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function. The timeout is static and so shared by all
    // clients; setting it again stops a changed value from reaching the next test. The delayed
    // answers below (150 and 200 ms) stay well under it.
    void init() { ApiClient::requestTimeout = std::chrono::milliseconds(3000); }

    void meIsTheSignedOutPersonWhileSignedOut();
    void meIsFetchedAndStoredWhenNoneIsStored();
    void storedMeIsShownAtOnceThenRefreshed();
    void failedFirstFetchIsTheErrorState();
    void failedRefreshKeepsTheStoredPerson();
    void meIsRebuiltOnSignInAndNothingIsStoredAfterSignOut();
    void setServerNormalisesUsesAndStoresTheAddress();
    void setThemeStoresTheModeName();
    void selectionIsRestoredAndStored();
    void aChoiceBeatsALateRestore();
    void selectedPostIsSetDirectly();
    void failingWipeLeavesTheStateSignedIn();
};

void TestNotifiers::meIsTheSignedOutPersonWhileSignedOut() {
    StateFixture f;
    AppState &s = f.start(f.server.url());
    MeNotifier *me = s.meProvider();
    QVERIFY(!me->loading());
    QVERIFY(me->hasValue());
    // Signed out is neither loading nor an error: there is a value, with the role "owner" and
    // empty text fields, which makes isPlatform() true.
    QCOMPARE(me->role(), QStringLiteral("owner"));
    QCOMPARE(me->clientId(), QString());
    QCOMPARE(me->name(), QString());
    QCOMPARE(me->email(), QString());
    QCOMPARE(me->workspaceName(), QString());
    QVERIFY(me->isPlatform());
    QVERIFY(!s.isClientProvider());
    // Gives a stray request time to arrive. Without the pause, a count of zero would also pass
    // while a request was still on its way.
    f.settle();
    QCOMPARE(f.server.countOf("GET", QStringLiteral("/api/auth/me")), 0);
}

void TestNotifiers::meIsFetchedAndStoredWhenNoneIsStored() {
    StateFixture f;
    f.serveServer(json::array(), json::array(), meJson(QStringLiteral("Cleo"), QStringLiteral("client")));
    AppState &s = f.startSignedIn();
    MeNotifier *me = s.meProvider();
    // With no stored person there is nothing to show, so the notifier has to report loading
    // without a value until the server answers.
    QVERIFY(me->loading());
    QVERIFY(!me->hasValue());
    QVERIFY(waitUntil([&] { return !me->loading(); }));
    QCOMPARE(me->error(), QString());
    QCOMPARE(me->name(), QStringLiteral("Cleo"));
    QCOMPARE(me->clientId(), QStringLiteral("c1"));
    QVERIFY(me->isClient());
    QVERIFY(s.isClientProvider());
    // Both sides are compared as parsed JSON, so key order and spacing do not matter. A missing
    // row becomes empty text, which the parser rejects with an exception.
    const json stored = json::parse(f.kv(QStringLiteral("me")).value_or(QString()).toStdString());
    QCOMPARE(stored, me->value()->toJson());
    QCOMPARE(f.server.countOf("GET", QStringLiteral("/api/auth/me")), 1);
}

void TestNotifiers::storedMeIsShownAtOnceThenRefreshed() {
    StateFixture f;
    f.serveServer();
    // Replaces the answer that serveServer() registered, so it has to come after that call. The
    // delay keeps "Old" visible long enough to be checked; an immediate answer could overwrite it
    // first.
    f.server.on("GET", QStringLiteral("/api/auth/me"),
                Response::ofJson(200, meJson(QStringLiteral("New"))).delayed(150));
    f.setKv(QStringLiteral("me"), QString::fromStdString(meJson(QStringLiteral("Old")).dump()));
    AppState &s = f.startSignedIn();
    MeNotifier *me = s.meProvider();
    QVERIFY(waitUntil([&] { return me->hasValue(); }));
    // Shown from the cache before the server has answered.
    QCOMPARE(me->name(), QStringLiteral("Old"));
    // A refresh behind a stored person does not count as loading.
    QVERIFY(!me->loading());
    QVERIFY(waitUntil([&] { return me->name() == QLatin1String("New"); }));
    // Read without a further wait, so the row has to be written by the time the new name can be
    // seen.
    QVERIFY(f.kv(QStringLiteral("me"))->contains(QLatin1String("New")));
    QCOMPARE(f.server.countOf("GET", QStringLiteral("/api/auth/me")), 1);
}

void TestNotifiers::failedFirstFetchIsTheErrorState() {
    StateFixture f;
    f.serveServer();
    f.server.on("GET", QStringLiteral("/api/auth/me"),
                Response::error(500, QStringLiteral("boom"), QStringLiteral("The server failed")));
    AppState &s = f.startSignedIn();
    MeNotifier *me = s.meProvider();
    QVERIFY(waitUntil([&] { return !me->loading(); }));
    // The error text is the message from the server's answer, not its code "boom".
    QCOMPARE(me->error(), QStringLiteral("The server failed"));
    QVERIFY(!me->hasValue());
    QVERIFY(!s.isClientProvider());
    // A failed fetch must leave no row, or the next start would take it for a stored person.
    QVERIFY(!f.kv(QStringLiteral("me")));
    // Loading again succeeds once the server answers.
    f.server.on("GET", QStringLiteral("/api/auth/me"), Response::ofJson(200, meJson(QStringLiteral("Ann"))));
    me->invalidate();
    QVERIFY(waitUntil([&] { return me->name() == QLatin1String("Ann"); }));
    QCOMPARE(me->error(), QString());
}

void TestNotifiers::failedRefreshKeepsTheStoredPerson() {
    StateFixture f;
    f.serveServer();
    f.server.on("GET", QStringLiteral("/api/auth/me"), Response::error(503));
    // Kept as exact text so that the end of the test can show the row was not rewritten. The role
    // "client" differs from the signed-out "owner", so isClientProvider() tells the two apart.
    const QString stored = QString::fromStdString(meJson(QStringLiteral("Old"), QStringLiteral("client")).dump());
    f.setKv(QStringLiteral("me"), stored);
    AppState &s = f.startSignedIn();
    MeNotifier *me = s.meProvider();
    // A failed refresh changes nothing visible, so the test waits for the request itself and then
    // settles while the 503 is handled.
    QVERIFY(waitUntil([&] { return f.server.countOf("GET", QStringLiteral("/api/auth/me")) == 1; }));
    f.settle();
    QCOMPARE(me->name(), QStringLiteral("Old"));
    QCOMPARE(me->error(), QString());
    QVERIFY(s.isClientProvider());
    QCOMPARE(f.kv(QStringLiteral("me")), stored);
}

void TestNotifiers::meIsRebuiltOnSignInAndNothingIsStoredAfterSignOut() {
    StateFixture f;
    f.serveServer();
    f.server.on("POST", QStringLiteral("/api/auth/login"), Response::ofJson(200, tokensJson()));
    AppState &s = f.start(QString());
    // Taken while signed out and used through sign-in and sign-out, so the notifier has to rebuild
    // itself in place; callers keep the same pointer.
    MeNotifier *me = s.meProvider();
    QCOMPARE(me->role(), QStringLiteral("owner"));
    await(s.authProvider()->signIn(QString(), QStringLiteral("pw"), f.server.url(), false, QString()));
    QVERIFY(waitUntil([&] { return me->name() == QLatin1String("Ann"); }));

    // A person answer still on its way when the device signs out is dropped.
    f.server.on("GET", QStringLiteral("/api/auth/me"),
                Response::ofJson(200, meJson(QStringLiteral("Late"))).delayed(200));
    me->invalidate();
    // The first request came from signing in, the second from invalidate(). Waiting for it makes
    // sure the answer is really pending when sign-out begins.
    QVERIFY(waitUntil([&] { return f.server.countOf("GET", QStringLiteral("/api/auth/me")) == 2; }));
    await(s.authProvider()->signOut());
    QCOMPARE(me->name(), QString());
    // Longer than the 200 ms delay, so the late answer has had time to arrive and be dropped.
    f.settle(400);
    QCOMPARE(me->name(), QString());
    QCOMPARE(me->role(), QStringLiteral("owner"));
    QVERIFY(!f.kv(QStringLiteral("me")));
}

void TestNotifiers::setServerNormalisesUsesAndStoresTheAddress() {
    StateFixture f;
    AppState &s = f.start(QString());
    SettingsNotifier *settings = s.settingsProvider();
    QSignalSpy changed(settings, &SettingsNotifier::settingsChanged);
    QSignalSpy theme(settings, &SettingsNotifier::themeModeChanged);
    await(settings->setServer(QStringLiteral("  tamber.example.com/ ")));
    QCOMPARE(settings->serverUrl(), QStringLiteral("https://tamber.example.com"));
    QCOMPARE(s.apiProvider()->baseUrl(), QStringLiteral("https://tamber.example.com"));
    QCOMPARE(f.kv(QStringLiteral("server_url")), QStringLiteral("https://tamber.example.com"));
    // One call gives one settingsChanged, and no themeModeChanged because the theme stays as it
    // was.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(theme.count(), 0);
    QCOMPARE(settings->themeMode(), ThemeMode::system);
}

void TestNotifiers::setThemeStoresTheModeName() {
    StateFixture f;
    // Starts from light rather than the default system mode, so the first check shows that the
    // given theme is used.
    AppState &s = f.start(QStringLiteral("https://a.example"), ThemeMode::light);
    SettingsNotifier *settings = s.settingsProvider();
    QCOMPARE(settings->themeModeName(), QStringLiteral("light"));
    QSignalSpy theme(settings, &SettingsNotifier::themeModeChanged);
    await(settings->setTheme(ThemeMode::dark));
    QCOMPARE(settings->themeMode(), ThemeMode::dark);
    QCOMPARE(settings->serverUrl(), QStringLiteral("https://a.example"));
    QCOMPARE(theme.count(), 1);
    QCOMPARE(f.kv(QStringLiteral("theme")), QStringLiteral("dark"));
}

void TestNotifiers::selectionIsRestoredAndStored() {
    StateFixture f;
    {
        // Each block starts the state anew over the same fixture and cache, as a restart would,
        // and takes its notifier from that start.
        AppState &s = f.start(QString());
        SelectedClientNotifier *sel = s.selectedClientIdProvider();
        f.settle();
        QVERIFY(!sel->hasClient());
        sel->select(QStringLiteral("c7"));
        QCOMPARE(sel->clientIdText(), QStringLiteral("c7"));
        // select() changes the notifier at once, but the row may follow later. The next start must
        // not begin before it is written.
        QVERIFY(waitUntil([&] { return f.kv(QStringLiteral("selected_client")) == QStringLiteral("c7"); }));
    }
    {
        AppState &s = f.start(QString());
        SelectedClientNotifier *sel = s.selectedClientIdProvider();
        QVERIFY(waitUntil([&] { return sel->clientIdText() == QLatin1String("c7"); }));
        // All clients: stored as "" and read back as none.
        sel->select(std::nullopt);
        QVERIFY(!sel->hasClient());
        // A missing row would not match, since an empty optional differs from an empty string: the
        // choice of all clients has to be written.
        QVERIFY(waitUntil([&] { return f.kv(QStringLiteral("selected_client")) == QString(""); }));
    }
    {
        AppState &s = f.start(QString());
        SelectedClientNotifier *sel = s.selectedClientIdProvider();
        // Lets the restore finish first; checked straight away, hasClient() could be false merely
        // because the row had not been read.
        f.settle();
        QVERIFY(!sel->hasClient());
    }
}

void TestNotifiers::aChoiceBeatsALateRestore() {
    StateFixture f;
    f.setKv(QStringLiteral("selected_client"), QStringLiteral("old"));
    AppState &s = f.start(QString());
    SelectedClientNotifier *sel = s.selectedClientIdProvider();
    // Chosen right after the start, while the restore of "old" may still be running. Its result
    // must not replace the newer choice.
    sel->select(QStringLiteral("new"));
    f.settle();
    QCOMPARE(sel->clientIdText(), QStringLiteral("new"));
}

void TestNotifiers::selectedPostIsSetDirectly() {
    StateFixture f;
    AppState &s = f.start(QString());
    SelectedPostNotifier *post = s.selectedPostIdProvider();
    QVERIFY(!post->hasPost());
    QSignalSpy changed(post, &SelectedPostNotifier::changed);
    post->setState(QStringLiteral("p1"));
    post->setPostIdText(QStringLiteral("p1"));
    QCOMPARE(post->postIdText(), QStringLiteral("p1"));
    post->setPostIdText(QString());
    QVERIFY(!post->hasPost());
    // Setting "p1" counts once, setting the same id again adds nothing, and clearing it with empty
    // text counts once more: 2 in all.
    QCOMPARE(changed.count(), 2);
}

void TestNotifiers::failingWipeLeavesTheStateSignedIn() {
    // A cache whose file cannot be opened fails every operation, the wipe too.
    StateFixture f;
    f.serveServer();
    QFile blocker(f.dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path treats the plain file "blocker" as a directory, so opening the database fails. It
    // is swapped in before the start so that the state is built over it.
    f.db = std::make_unique<AppDb>(f.dir.filePath(QStringLiteral("blocker/cache.sqlite")));
    AppState &s = f.startSignedIn();
    QVERIFY(s.authProvider()->signedIn());
    QVERIFY_THROWS_EXCEPTION(DbException, await(s.authProvider()->signOut()));
    // The wipe failed, so the caller gets the DbException and the state stays signed in, although
    // the logout request has already reached the server.
    QVERIFY(s.authProvider()->signedIn());
    QCOMPARE(f.server.countOf("POST", QStringLiteral("/api/auth/logout")), 1);
}

// Creates a QCoreApplication, which gives the network and the waits an event loop without needing
// a display.
QTEST_GUILESS_MAIN(TestNotifiers)
#include "tst_notifiers.moc"
