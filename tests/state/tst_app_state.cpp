/*
 * Exercises AppState through its providers: what it builds, how it moves between signed in and
 * signed out, and how its models follow the cache. Synced data goes from the fake server through
 * the Repository into the database, which feeds the list models and the entries derived from them;
 * many tests write the cache directly and leave the server out. Effects arrive through the event
 * loop, so tests poll with waitUntil, and let time pass with settle before checking that something
 * did not happen. The timeouts and the decode threshold are static and outlive a single test, so
 * they are set in init or put back by a guard.
 */
#include "state/state_fixture.h"

#include "base/presence_tracker.h"
#include "data/api/live_events.h"
#include "data/uploads.h"

#include <QScopeGuard>
#include <QtTest>

#include <utility>

using namespace fake;

// Qt Test runs init before each test function and each data row. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row with a fixture of its own.
class TestAppState : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Shorter than waitUntil's 5000 ms, so a request that hangs fails before the wait around
        // it gives up.
        ApiClient::requestTimeout = std::chrono::milliseconds(3000);
        // Keeps a delayed resync from using up the time that the waits allow.
        Repository::resyncDelay = std::chrono::milliseconds(1);
    }

    void singleInstancesAreMadeOnceAndGiven();
    void readingAMissingGivenValueFails();
    void startsSignedInOnlyWithTokenAndAddress_data();
    void startsSignedInOnlyWithTokenAndAddress();
    void signInStoresTokensOpensEventsAndSyncs();
    void failedSignInStaysSignedOutAndKeepsTheAddress();
    void signOutWipesTheCacheAndKeepsSettings();
    void remoteSignOutClosesEventsAndKeepsTheCache();
    void equalPostQueriesShareOneModel();
    void postsFollowTheQueryStatuses_data();
    void postsFollowTheQueryStatuses();
    void derivedClientsAreEmptyBeforeTheFirstEmission();
    void derivedClientEntriesFollowTheStream_data();
    void derivedClientEntriesFollowTheStream();
    void selectedClientFollowsStoredSelectionAndStream();
    void accountsForClientAreSortedByPlatformAndHandle_data();
    void accountsForClientAreSortedByPlatformAndHandle();
    void isClientFollowsThePerson();
    void presenceTrackerPostsOnlyWhileSignedIn();
};

// Compares pointers, since callers keep what a provider returns: a second call has to give the
// same object, and for keyed providers the same object per key.
void TestAppState::singleInstancesAreMadeOnceAndGiven() {
    StateFixture f;
    AppState &s = f.start(f.server.url());
    QCOMPARE(AppState::instance(), &s);
    QCOMPARE(s.dbProvider(), f.db.get());
    QCOMPARE(s.tokenStoreProvider(), &f.tokens);
    ApiClient *api = s.apiProvider();
    QCOMPARE(api->baseUrl(), f.server.url());
    QCOMPARE(api->tokens(), &f.tokens);
    Repository *repo = s.repoProvider();
    QCOMPARE(repo->api(), api);
    QCOMPARE(repo->live(), s.liveProvider());
    QCOMPARE(repo->db(), f.db.get());
    // Asked again after the repository exists, to show that building it did not replace the client
    // it was given.
    QCOMPARE(s.apiProvider(), api);
    QCOMPARE(s.repoProvider(), repo);
    QCOMPARE(s.clientsProvider(), s.clientsProvider());
    QCOMPARE(s.postProvider(QStringLiteral("p1")), s.postProvider(QStringLiteral("p1")));
    // Different ids must not share an entry, or one post would show up under another's id.
    QVERIFY(s.postProvider(QStringLiteral("p1")) != s.postProvider(QStringLiteral("p2")));
    QCOMPARE(s.clientByIdProvider(QStringLiteral("c1")), s.clientByIdProvider(QStringLiteral("c1")));
    QCOMPARE(s.accountsForClientProvider(QStringLiteral("c1")), s.accountsForClientProvider(QStringLiteral("c1")));
    QCOMPARE(s.presenceTracker(), s.presenceTracker());
    QCOMPARE(s.uploadsProvider(), s.uploadsProvider());
    // Destroying the state also clears the static instance pointer. The fixture's destructor then
    // finds no state and skips its drain.
    f.state.reset();
    QCOMPARE(AppState::instance(), nullptr);
}

void TestAppState::readingAMissingGivenValueFails() {
    // Construction accepts null for the database and the token store; the failure comes on
    // reading. The API client throws as well, because it is built on the token store, while the
    // settings stay readable.
    AppState s(nullptr, nullptr, AppSettings{});
    QVERIFY_THROWS_EXCEPTION(NotImplementedError, s.dbProvider());
    QVERIFY_THROWS_EXCEPTION(NotImplementedError, s.tokenStoreProvider());
    QVERIFY_THROWS_EXCEPTION(NotImplementedError, s.apiProvider());
    QCOMPARE(s.initialSettingsProvider().serverUrl, QString());
    QCOMPARE(s.initialSettingsProvider().themeMode, ThemeMode::system);
}

// Each half missing on its own must be enough to start signed out.
void TestAppState::startsSignedInOnlyWithTokenAndAddress_data() {
    QTest::addColumn<bool>("token");
    QTest::addColumn<bool>("address");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("token and address") << true << true << true;
    QTest::newRow("token without address") << true << false << false;
    QTest::newRow("address without token") << false << true << false;
}

void TestAppState::startsSignedInOnlyWithTokenAndAddress() {
    QFETCH(bool, token);
    QFETCH(bool, address);
    QFETCH(bool, signedIn);
    StateFixture f;
    f.serveServer();
    if (token)
        f.storeTokens();
    // The tokens are already stored here, because the signed-in status is checked straight after
    // the build with no wait.
    AppState &s = f.start(address ? f.server.url() : QString());
    QCOMPARE(s.authProvider()->signedIn(), signedIn);
    QCOMPARE(s.authProvider()->statusText(),
             signedIn ? QStringLiteral("AuthStatus.signedIn") : QStringLiteral("AuthStatus.signedOut"));
    // The services start right after the build, not during it.
    QCOMPARE(f.server.countOf("GET", QStringLiteral("/api/clients")), 0);
    // Mainly for the signed-out rows: 200 ms in which a stray request would show up before the
    // check that there were none.
    f.settle(200);
    if (signedIn) {
        QVERIFY(waitUntil([&] { return f.server.countOf("GET", QStringLiteral("/api/posts")) > 0; }));
        QVERIFY(f.server.waitForStreams(1));
        // By now the posts were asked for and the stream is open, yet the clients were fetched
        // once: opening the stream did not set off a second sync.
        QCOMPARE(f.server.countOf("GET", QStringLiteral("/api/clients")), 1);
    } else {
        QCOMPARE(f.server.requests().size(), 0);
    }
}

// Starts with neither address nor tokens, so everything checked below has to come from the one
// signIn call.
void TestAppState::signInStoresTokensOpensEventsAndSyncs() {
    StateFixture f;
    f.serveServer(json::array({serverClient(QStringLiteral("c1"), QStringLiteral("Acme"))}));
    // "r9" differs from the default "r1", so finding it in the keychain proves that the login's
    // own token was stored.
    f.server.on("POST", QStringLiteral("/api/auth/login"), Response::ofJson(200, tokensJson(QStringLiteral("r9"))));
    AppState &s = f.start(QString());
    // Taken while signed out, to show that a model handed out earlier fills once the sync has run.
    ClientListModel *clients = s.clientsProvider();
    QVERIFY(!s.authProvider()->signedIn());
    QSignalSpy status(s.authProvider(), &AuthNotifier::statusChanged);

    // The address is given with blanks around it and a slash at the end. The checks below expect
    // the bare server.url() in the settings, the API client and the kv entry alike.
    await(s.authProvider()->signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw"),
                                   QStringLiteral("  ") + f.server.url() + QStringLiteral("/ "), false,
                                   QStringLiteral("Europe/Berlin")));
    QVERIFY(s.authProvider()->signedIn());
    // Listeners hear of the whole sign-in once, not once per step.
    QCOMPARE(status.count(), 1);
    // A loopback "http" address is a local host: it keeps its scheme.
    QCOMPARE(s.settingsProvider()->serverUrl(), f.server.url());
    QCOMPARE(s.apiProvider()->baseUrl(), f.server.url());
    QCOMPARE(f.kv(QStringLiteral("server_url")), f.server.url());
    QCOMPARE(f.messenger.secret(QString::fromLatin1(TokenStore::refreshEntry)), QStringLiteral("r9"));
    const json login = f.server.requestsTo("POST", QStringLiteral("/api/auth/login")).value(0).jsonBody();
    QCOMPARE(login["email"], json("ann@example.com"));

    QVERIFY(f.server.waitForStreams(1));
    QVERIFY(waitUntil([&] { return clients->count() == 1; }));
    QCOMPARE(f.server.countOf("GET", QStringLiteral("/api/clients")), 1);
    QCOMPARE(f.server.countOf("GET", QStringLiteral("/api/clients/-/accounts")), 1);
    QVERIFY(waitUntil([&] { return f.server.countOf("GET", QStringLiteral("/api/posts")) > 0; }));
    // Signed in without a stored person: it is fetched and stored.
    QVERIFY(waitUntil([&] { return s.meProvider()->name() == QLatin1String("Ann"); }));
    QVERIFY(f.kv(QStringLiteral("me")).has_value());
}

// A wrong password should not cost the user the address just typed in: it is stored even though
// the login is refused, while nothing that needs a session starts.
void TestAppState::failedSignInStaysSignedOutAndKeepsTheAddress() {
    StateFixture f;
    f.server.on("POST", QStringLiteral("/api/auth/login"),
                Response::error(401, QStringLiteral("bad_credentials"), QStringLiteral("Wrong password")));
    AppState &s = f.start(QString());
    try {
        await(s.authProvider()->signIn(QString(), QStringLiteral("pw"), f.server.url(), false, QString()));
        // Reached only if signIn returns normally; without it, a sign-in that wrongly succeeded
        // would pass the checks inside the catch block unseen.
        QFAIL("the sign-in did not fail");
    } catch (const ApiException &e) {
        QCOMPARE(e.status(), 401);
        QCOMPARE(e.message(), QStringLiteral("Wrong password"));
    }
    QVERIFY(!s.authProvider()->signedIn());
    QCOMPARE(f.kv(QStringLiteral("server_url")), f.server.url());
    // Gives a stream or sync started by mistake time to reach the server before the zero counts
    // are read.
    f.settle();
    QCOMPARE(f.server.streamCount(), 0);
    QCOMPARE(f.server.countOf("GET", QStringLiteral("/api/clients")), 0);
}

// Signing out by choice removes what belongs to the session and keeps what belongs to the device.
// Compare remoteSignOutClosesEventsAndKeepsTheCache, where the session ends from the server's side
// and the cached data stays.
void TestAppState::signOutWipesTheCacheAndKeepsSettings() {
    StateFixture f;
    f.serveServer(json::array({serverClient(QStringLiteral("c1"), QStringLiteral("Acme"))}));
    // One entry that has to survive, followed by two that have to go, so that a blanket wipe of
    // the kv table fails as surely as no wipe at all.
    f.setKv(QStringLiteral("theme"), QStringLiteral("dark"));
    f.setKv(QStringLiteral("selected_client"), QStringLiteral("c1"));
    f.setKv(QStringLiteral("composer:new"), QStringLiteral("{}"));
    AppState &s = f.startSignedIn();
    // Writes the server_url entry, whose survival is checked after the sign-out.
    await(s.settingsProvider()->setServer(f.server.url()));
    MeNotifier *me = s.meProvider();
    QVERIFY(f.server.waitForStreams(1));
    // The cache and the person must be filled before signing out; otherwise the emptiness checked
    // later would prove nothing.
    QVERIFY(waitUntil([&] { return s.clientsProvider()->count() == 1 && me->name() == QLatin1String("Ann"); }));
    QVERIFY(waitUntil([&] { return s.selectedClientIdProvider()->clientIdText() == QLatin1String("c1"); }));
    s.selectedPostIdProvider()->setPostIdText(QStringLiteral("p1"));
    // A queued change that never reached the server.
    await(f.db->enqueue(QStringLiteral("create"), QStringLiteral("p1"), json::object()));
    // The selected entry resolves its id against the client list, so it has a value only now that
    // both have arrived.
    QCOMPARE(s.selectedClientProvider()->current()->name, QStringLiteral("Acme"));

    await(s.authProvider()->signOut());

    QVERIFY(!s.authProvider()->signedIn());
    QCOMPARE(f.server.countOf("POST", QStringLiteral("/api/auth/logout")), 1);
    QVERIFY(!f.messenger.hasSecret(QString::fromLatin1(TokenStore::refreshEntry)));
    QVERIFY(!f.tokens.refreshToken());
    // The server notices the closed connection later than signOut returns, hence a wait here and
    // plain checks for the local stores.
    QVERIFY(waitUntil([&] { return f.server.streamCount() == 0; }));
    QVERIFY(await(f.db->readKind(QStringLiteral("client"))).isEmpty());
    QVERIFY(await(f.db->pendingOps()).isEmpty());
    QVERIFY(!f.kv(QStringLiteral("me")));
    QVERIFY(!f.kv(QStringLiteral("selected_client")));
    QVERIFY(!f.kv(QStringLiteral("composer:new")));
    QCOMPARE(f.kv(QStringLiteral("server_url")), f.server.url());
    QCOMPARE(f.kv(QStringLiteral("theme")), QStringLiteral("dark"));
    // The selections go with the session, so the next sign-in is unfiltered.
    QVERIFY(!s.selectedClientIdProvider()->hasClient());
    QVERIFY(!s.selectedClientProvider()->exists());
    QVERIFY(!s.selectedPostIdProvider()->hasPost());
    // The list empties through the database's next emission, not within signOut itself, so it is
    // waited for.
    QVERIFY(waitUntil([&] { return s.clientsProvider()->count() == 0; }));
    // The notifier falls back to its defaults. The server had sent is_platform false, so true here
    // shows that nothing of Ann's record is left.
    QCOMPARE(me->role(), QStringLiteral("owner"));
    QCOMPARE(me->name(), QString());
    QVERIFY(me->isPlatform());
}

void TestAppState::remoteSignOutClosesEventsAndKeepsTheCache() {
    StateFixture f;
    f.serveServer(json::array({serverClient(QStringLiteral("c1"), QStringLiteral("Acme"))}));
    f.setKv(QStringLiteral("selected_client"), QStringLiteral("c1"));
    AppState &s = f.startSignedIn();
    // Called for its effect, not its result: the person has to be loaded for the "me" entry
    // awaited below.
    s.meProvider();
    QVERIFY(f.server.waitForStreams(1));
    QVERIFY(waitUntil([&] { return s.clientsProvider()->count() == 1; }));
    QVERIFY(waitUntil([&] { return f.kv(QStringLiteral("me")).has_value(); }));
    // Attached after start-up has settled, so it counts only the change caused by the 401.
    QSignalSpy status(s.authProvider(), &AuthNotifier::statusChanged);

    // Swapped only after the first sync has filled the cache, so there is a client whose survival
    // can be checked.
    f.server.on("GET", QStringLiteral("/api/clients"),
                Response::error(401, QStringLiteral("signed_out"), QStringLiteral("Signed out")));
    // An ordinary call answered 401 does two things: the caller still gets the exception, and the
    // auth notifier has already turned signed out when it arrives, which is why no wait follows.
    QVERIFY_THROWS_EXCEPTION(ApiException, await(s.apiProvider()->get(QStringLiteral("/api/clients"))));

    QVERIFY(!s.authProvider()->signedIn());
    QCOMPARE(status.count(), 1);
    QVERIFY(waitUntil([&] { return f.server.streamCount() == 0; }));
    // Idempotent: a second report changes nothing.
    s.authProvider()->signedOutRemotely();
    QCOMPARE(status.count(), 1);
    // Leaves room for a wrongly triggered wipe to finish before the cache is read.
    f.settle();
    QCOMPARE(await(f.db->readKind(QStringLiteral("client"))).size(), 1);
    QVERIFY(f.kv(QStringLiteral("me")).has_value());
    QCOMPARE(f.kv(QStringLiteral("selected_client")), QStringLiteral("c1"));
    // Only a refresh answered 401 clears the tokens; this answer did not.
    QVERIFY(f.tokens.refreshToken().has_value());
    QCOMPARE(s.clientsProvider()->count(), 1);
    QCOMPARE(s.meProvider()->role(), QStringLiteral("owner"));
}

// A PostQuery works as a key by value. If equal queries made separate models, each view that
// builds its own query would get a list of its own.
void TestAppState::equalPostQueriesShareOneModel() {
    StateFixture f;
    AppState &s = f.start(f.server.url());
    PostQuery a{QStringLiteral("c1"), QStringLiteral("scheduled"), Instant::fromMillis(1000), std::nullopt, true, 50};
    PostQuery b = a;
    QCOMPARE(s.postsProvider(a), s.postsProvider(b));
    // The limit is part of the key: 50 and 51 with all else equal give two models.
    b.limit = 51;
    QVERIFY(s.postsProvider(a) != s.postsProvider(b));
    // The QML form of the same key reaches the same model.
    QVariantMap m{{QStringLiteral("clientId"), QStringLiteral("c1")},
                  {QStringLiteral("statuses"), QStringLiteral("scheduled")},
                  {QStringLiteral("from"), Instant::fromMillis(1000).toDateTime()},
                  {QStringLiteral("descending"), true},
                  {QStringLiteral("limit"), 50}};
    // The map leaves out the one bound that is std::nullopt in `a`, and a missing key has to count
    // as equal to that. The start goes through a QDateTime, which holds milliseconds, so instant
    // 1000 comes back unchanged.
    QCOMPARE(s.postsProvider(m), s.postsProvider(a));
}

// Statuses are one comma-separated text. The ids are listed in the expected order, not as a set,
// so each row checks sorting along with filtering.
void TestAppState::postsFollowTheQueryStatuses_data() {
    QTest::addColumn<QString>("statuses");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("two statuses") << QStringLiteral("scheduled,publishing") << QStringList{"p2", "p3"};
    QTest::newRow("all") << QString() << QStringList{"p1", "p2", "p3", "p4"};
    QTest::newRow("one") << QStringLiteral("draft") << QStringList{"p1"};
}

void TestAppState::postsFollowTheQueryStatuses() {
    QFETCH(QString, statuses);
    QFETCH(QStringList, ids);
    StateFixture f;
    // The posts lie a minute apart, p1 at 09:00 up to p4 at 09:03, so ascending order by time is
    // unambiguous.
    const Instant t0 = Instant::fromUtc(2030, 1, 1, 9, 0, 0);
    f.cachePosts({serverPost("p1", "c1", "draft", 1, t0, t0),
                  serverPost("p2", "c1", "scheduled", 1, t0.plusSeconds(60), t0),
                  serverPost("p3", "c1", "publishing", 1, t0.plusSeconds(120), t0),
                  serverPost("p4", "c1", "published", 1, t0.plusSeconds(180), t0)});
    AppState &s = f.start(f.server.url());
    PostListModel *posts = s.postsProvider(PostQuery{std::nullopt, statuses, std::nullopt, std::nullopt, false, 100});
    // Even with rows already cached, a new model starts out loading, because the database read
    // completes later in the event loop.
    QVERIFY(posts->loading());
    QVERIFY(waitUntil([&] { return posts->hasValue(); }));
    QStringList got;
    for (int i = 0; i < posts->count(); ++i)
        got << posts->idAt(i);
    QCOMPARE(got, ids);
    QCOMPARE(posts->items().size(), ids.size());
}

// Pins the gap between making a model and its first data. The source list reports loading and has
// no value, while the derived list is plainly empty and not loading, so a view cannot tell from
// the derived list that data is still on its way.
void TestAppState::derivedClientsAreEmptyBeforeTheFirstEmission() {
    StateFixture f;
    f.cacheClients({serverClient("c1", "Acme")});
    AppState &s = f.start(f.server.url());
    ClientListModel *active = s.activeClientsProvider();
    ClientEntry *byId = s.clientByIdProvider(QStringLiteral("c1"));
    QVERIFY(s.clientsProvider()->loading());
    QVERIFY(!s.clientsProvider()->current());
    QCOMPARE(active->count(), 0);
    QVERIFY(!active->loading());
    QVERIFY(!byId->exists());
    QVERIFY(!byId->current());
    // The list and the entry are filled by the same emission, so the entry needs no wait of its
    // own.
    QVERIFY(waitUntil([&] { return active->count() == 1; }));
    QVERIFY(byId->exists());
}

// The derived values are made where the list is decoded: here for a short
// list, on a pool thread for a long one.
static void decodedWhereData() {
    // The column holds the threshold itself. The first row keeps the value in force when the table
    // is built; the second lowers it to 1, which the three or four rows cached by these tests
    // exceed.
    QTest::addColumn<qsizetype>("offThreadRows");
    QTest::newRow("short list, decoded here") << Repository::offThreadDecodeRows;
    QTest::newRow("long list, decoded on the pool") << qsizetype(1);
}

// The guard puts the old threshold back on scope exit, also when a failed QVERIFY returns early.
// Callers have to keep the result in a variable, as a discarded guard restores at once; declared
// before the fixture, it outlasts the state that uses the threshold.
static auto decodeOffThreadFrom(qsizetype rows) {
    const qsizetype before = std::exchange(Repository::offThreadDecodeRows, rows);
    return qScopeGuard([before] { Repository::offThreadDecodeRows = before; });
}

void TestAppState::derivedClientEntriesFollowTheStream_data() { decodedWhereData(); }

void TestAppState::derivedClientEntriesFollowTheStream() {
    QFETCH(qsizetype, offThreadRows);
    auto restore = decodeOffThreadFrom(offThreadRows);
    StateFixture f;
    // Cached out of name order and with one archived client, so that both sorting and the active
    // filter have something to do.
    f.cacheClients({serverClient("c2", "Beta"), serverClient("c1", "Acme"), serverClient("c3", "Old", true)});
    AppState &s = f.start(f.server.url());
    ClientListModel *clients = s.clientsProvider();
    ClientListModel *active = s.activeClientsProvider();
    // Entries by id look in the full list, so an archived client is found although the active list
    // omits it.
    ClientEntry *old = s.clientByIdProvider(QStringLiteral("c3"));
    ClientEntry *missing = s.clientByIdProvider(QStringLiteral("nope"));
    QVERIFY(waitUntil([&] { return clients->count() == 3; }));
    QCOMPARE(clients->idAt(0), QStringLiteral("c1"));  // sorted by name
    QCOMPARE(active->count(), 2);
    QCOMPARE(active->idAt(0), QStringLiteral("c1"));
    QCOMPARE(active->idAt(1), QStringLiteral("c2"));
    QVERIFY(old->exists());
    QVERIFY(old->current()->archived);
    QCOMPARE(old->value().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Old"));
    QVERIFY(!missing->exists());

    // A renamed client updates its entry; an archived one leaves the active list.
    QSignalSpy changed(old, &RecordEntry::valueChanged);
    // Client c1 is not touched below and serves as the control: a new emission must not signal
    // entries whose value stayed the same.
    QSignalSpy unchanged(s.clientByIdProvider(QStringLiteral("c1")), &RecordEntry::valueChanged);
    json renamed = serverClient("c3", "Older", true);
    json archived = serverClient("c2", "Beta", true);
    // Both changes go in as one write. Once the active list has dropped from two to one, the
    // renamed entry is already up to date and has signalled once.
    f.cacheClients({renamed, archived});
    QVERIFY(waitUntil([&] { return active->count() == 1; }));
    QCOMPARE(old->current()->name, QStringLiteral("Older"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(unchanged.count(), 0);

    // A failed emission keeps the last list, and the derived values with it.
    // (A row that only fails to decode is left out instead; one that is not
    // an object at all fails the cache's read.)
    fake::await(f.db->upsertAll({CachedEntity{QStringLiteral("client"), QStringLiteral("c9"), std::nullopt,
                                              std::nullopt, std::nullopt, json::array()}}));
    QVERIFY(waitUntil([&] { return !clients->error().isEmpty(); }));
    // The count stays at three: neither the bad row nor an empty list replaces the last good
    // value.
    QCOMPARE(clients->count(), 3);
    QCOMPARE(clients->current()->size(), 3);
    QCOMPARE(active->count(), 1);
    QVERIFY(old->exists());
}

// The selection and the client list arrive separately and in either order. The entry has to follow
// both: it takes its key from the selection and its value from the list.
void TestAppState::selectedClientFollowsStoredSelectionAndStream() {
    StateFixture f;
    f.setKv(QStringLiteral("selected_client"), QStringLiteral("c1"));
    AppState &s = f.start(f.server.url());
    SelectedClientNotifier *sel = s.selectedClientIdProvider();
    ClientEntry *selected = s.selectedClientProvider();
    QVERIFY(!sel->hasClient());  // none until the stored selection is read
    QVERIFY(waitUntil([&] { return sel->clientIdText() == QLatin1String("c1"); }));
    // The key is set as soon as the selection is known, while exists() stays false until a client
    // with that id is in the list.
    QCOMPARE(selected->key(), QStringLiteral("c1"));
    QVERIFY(waitUntil([&] { return s.clientsProvider()->hasValue(); }));
    QVERIFY(!selected->exists());
    // The stream delivers the client after the selection was read.
    f.cacheClients({serverClient("c1", "Acme")});
    QVERIFY(waitUntil([&] { return selected->exists(); }));
    QCOMPARE(selected->current()->name, QStringLiteral("Acme"));
    // Clearing takes effect at once, with no turn of the event loop: the key and the value go
    // together.
    sel->select(std::nullopt);
    QVERIFY(!selected->exists());
    QCOMPARE(selected->key(), QString());
}

void TestAppState::accountsForClientAreSortedByPlatformAndHandle_data() { decodedWhereData(); }

void TestAppState::accountsForClientAreSortedByPlatformAndHandle() {
    QFETCH(qsizetype, offThreadRows);
    auto restore = decodeOffThreadFrom(offThreadRows);
    StateFixture f;
    // Expected order for c1: a3 (instagram, Bob), a2 (instagram, zed), a1 (x, alpha). The platform
    // is compared first, so "alpha" comes last; a4 belongs to c2 and is left out.
    f.cacheAccounts({account("a1", "c1", "x", "alpha"), account("a2", "c1", "instagram", "zed"),
                     account("a3", "c1", "instagram", "Bob"), account("a4", "c2", "instagram", "aaa")});
    AppState &s = f.start(f.server.url());
    AccountListModel *mine = s.accountsForClientProvider(QStringLiteral("c1"));
    AccountEntry *a4 = s.accountByIdProvider(QStringLiteral("a4"));
    QCOMPARE(mine->count(), 0);
    QVERIFY(waitUntil([&] { return mine->count() == 3; }));
    // Character codes: "B" comes before "z", and every "instagram" before "x".
    QCOMPARE(mine->idAt(0), QStringLiteral("a3"));
    QCOMPARE(mine->idAt(1), QStringLiteral("a2"));
    QCOMPARE(mine->idAt(2), QStringLiteral("a1"));
    // Read without a wait: the entry is filled by the emission that filled the list above.
    QCOMPARE(a4->current()->clientId, QStringLiteral("c2"));
    // A client without accounts gets an empty model, not a null pointer, so callers need no check.
    QCOMPARE(s.accountsForClientProvider(QStringLiteral("c3"))->count(), 0);
}

void TestAppState::isClientFollowsThePerson() {
    StateFixture f;
    f.serveServer(json::array(), json::array(), meJson(QStringLiteral("Cleo"), QStringLiteral("client")));
    // Replaces the route that serveServer has just set. The 100 ms delay keeps the person loading
    // long enough for the next two checks to see the state before the answer.
    f.server.on("GET", QStringLiteral("/api/auth/me"),
                Response::ofJson(200, meJson(QStringLiteral("Cleo"), QStringLiteral("client"))).delayed(100));
    AppState &s = f.startSignedIn();
    QVERIFY(s.meProvider()->loading());
    QVERIFY(!s.isClientProvider());
    QSignalSpy changed(&s, &AppState::isClientProviderChanged);
    QVERIFY(waitUntil([&] { return s.isClientProvider(); }));
    // The flag is signalled when its value flips, so loading the person counts as one change.
    QCOMPARE(changed.count(), 1);
    await(s.authProvider()->signOut());
    // With the person gone the role falls back to "owner", so the flag drops by the time signOut
    // is done.
    QVERIFY(!s.isClientProvider());
}

void TestAppState::presenceTrackerPostsOnlyWhileSignedIn() {
    StateFixture f;
    f.serveServer();
    f.server.on("POST", PresenceTracker::heartbeatPath, Response::ofJson(200, json::object()));
    AppState &s = f.start(f.server.url());
    PresenceTracker *tracker = s.presenceTracker();
    // A tick while signed out is dropped, not queued: the count after the later sign-in is exactly
    // one.
    tracker->tick();
    f.settle();
    QCOMPARE(f.server.countOf("POST", PresenceTracker::heartbeatPath), 0);

    // Signs in without a login request: the tokens go into the store first, then the notifier is
    // told that a session exists.
    f.storeTokens();
    s.authProvider()->signedInWithHandoff();
    tracker->tick();
    QVERIFY(waitUntil([&] { return f.server.countOf("POST", PresenceTracker::heartbeatPath) == 1; }));
    const json body = f.server.requestsTo("POST", PresenceTracker::heartbeatPath).value(0).jsonBody();
    QVERIFY(body.is_object());
    // Back to the front: a sync through the repository.
    QVERIFY(waitUntil([&] { return !s.repoProvider()->syncing(); }));
    // Counted only once the sign-in's own sync is over; otherwise its request could pass for the
    // one that the return to the front should cause.
    const int syncs = f.server.countOf("GET", QStringLiteral("/api/clients"));
    // Going inactive first makes the next call a real return to the front.
    tracker->setApplicationState(Qt::ApplicationInactive);
    tracker->setApplicationState(Qt::ApplicationActive);
    QVERIFY(waitUntil([&] { return f.server.countOf("GET", QStringLiteral("/api/clients")) > syncs; }));
}

// The guiless main runs on a QCoreApplication, so no display is needed. The class has Q_OBJECT
// inside a .cpp file, so the .moc has to be included after it.
QTEST_GUILESS_MAIN(TestAppState)
#include "tst_app_state.moc"
