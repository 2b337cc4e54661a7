/*
 * Gives a test a wired AppState plus direct hold of everything beneath it: database, token store,
 * keychain and server. A test seeds those first (routes, kv entries, cached rows, tokens) and then
 * calls start or startSignedIn, whose result is fixed by what is stored at that moment.
 * StateFixture owns the collaborators and lends AppState raw pointers to them, so the state has to
 * go before they do. The free functions build JSON in the shape the server answers with.
 */
#pragma once

// One application state as start-up builds it, over a cache file in a
// temporary folder, the loopback fake server and an in-memory keychain.

#include "data/api/api_client.h"
#include "data/api/live_events.h"
#include "data/api/token_store.h"
#include "data/cache/app_db.h"
#include "data/models.h"
#include "state/providers.h"
#include "support/await.h"
#include "support/fake_server.h"
#include "support/memory_messenger.h"
#include "support/repository_fixture.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace fake {

// The access token expires 36000 seconds (ten hours) ahead, far beyond any test run. Callers vary
// the refresh token to tell a newly stored one from the default "r1".
inline json tokensJson(const QString &refresh = QStringLiteral("r1")) {
    json t = json::object();
    t["access_token"] = "a1";
    t["access_expires_at"] = models::formatInstant(Instant::now().plusSeconds(36000)).toStdString();
    t["refresh_token"] = refresh.toStdString();
    t["session_id"] = "s1";
    return t;
}

// Only the role "client" gets a client_id; other roles carry JSON null. is_platform is false, so a
// loaded person differs from the empty one after sign-out, which reports true.
inline json meJson(const QString &name, const QString &role = QStringLiteral("owner")) {
    json m = json::object();
    m["role"] = role.toStdString();
    m["client_id"] = role == QLatin1String("client") ? json("c1") : json(nullptr);
    m["name"] = name.toStdString();
    m["email"] = "ann@example.com";
    m["workspace_name"] = "North";
    m["is_platform"] = false;
    return m;
}

// Runs the event loop until `done` holds or the time is up.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000) {
    // Returns false when the time runs out, so callers wrap it in QVERIFY; quiesce is the
    // exception and carries on.
    return QTest::qWaitFor(done, timeoutMs);
}

// Members are destroyed in reverse order: state, db, tokens, messenger, server, folder. Keep the
// declaration order, so that each outlives what points to it.
struct StateFixture {
    QTemporaryDir dir;
    FakeServer server;
    MemoryMessenger messenger;
    TokenStore tokens{&messenger};
    std::unique_ptr<AppDb> db;
    std::unique_ptr<AppState> state;

    StateFixture() {
        server.listen();
        db = std::make_unique<AppDb>(dir.filePath(QStringLiteral("cache.sqlite")));
    }
    ~StateFixture() {
        // Work is drained while the state still lives; events posted by its destruction are then
        // handled while the database is still open.
        quiesce();
        state.reset();
        QCoreApplication::processEvents();
        db.reset();
    }

    // Lets the work that the state started run out (syncs, drains, the
    // person's load), so that nothing resumes into a destroyed state.
    void quiesce() {
        if (!state)
            return;
        // The event stream stops first, so that it brings in no new work during the wait below.
        state->liveProvider()->stop();
        Repository *repo = state->repoProvider();
        waitUntil([&] { return !repo->syncing() && !repo->isDraining() && !state->meProvider()->loading(); });
        QTest::qWait(20);
    }

    void storeTokens() { fake::await(tokens.save(tokensJson())); }

    // The old state is destroyed before the new one is built, so two never overlap on
    // AppState::instance(). A reference from an earlier start dangles afterwards; the cache and
    // the tokens carry over.
    AppState &start(const QString &serverUrl, ThemeMode mode = ThemeMode::system) {
        quiesce();
        state.reset();
        state = std::make_unique<AppState>(db.get(), &tokens, AppSettings{serverUrl, mode}, &messenger);
        return *state;
    }
    // Signed in at start against the fake server.
    AppState &startSignedIn() {
        storeTokens();
        return start(server.url());
    }

    // The sync's lists, the person and the event stream.
    void serveServer(const json &clients = json::array(), const json &accounts = json::array(),
                     const json &me = meJson(QStringLiteral("Ann"))) {
        // A later on() for the same method and path takes over, which is how tests swap in an
        // error or a delay.
        server.on("GET", QStringLiteral("/api/clients"), Response::ofJson(200, clients));
        server.on("GET", QStringLiteral("/api/clients/-/accounts"), Response::ofJson(200, accounts));
        server.on("GET", QStringLiteral("/api/posts"), Response::ofJson(200, page(json::array())));
        server.on("GET", QStringLiteral("/api/auth/me"), Response::ofJson(200, me));
        server.on("GET", QStringLiteral("/api/events"), Response::stream());
        server.on("POST", QStringLiteral("/api/auth/logout"), Response::ofJson(200, json::object()));
    }

    std::optional<QString> kv(const QString &key) { return fake::await(db->getKv(key)); }
    void setKv(const QString &key, const QString &value) { fake::await(db->setKv(key, value)); }

    // The three empty columns are client id, status and time, which a client row does not use. An
    // id already cached is overwritten.
    void cacheClients(const QList<json> &clients) {
        QList<CachedEntity> rows;
        for (const json &c : clients)
            rows.append(CachedEntity{QStringLiteral("client"), QString::fromStdString(c["id"].get<std::string>()),
                                     std::nullopt, std::nullopt, std::nullopt, c});
        fake::await(db->upsertAll(rows));
    }
    void cacheAccounts(const QList<json> &accounts) {
        QList<CachedEntity> rows;
        for (const json &a : accounts)
            rows.append(CachedEntity{QStringLiteral("account"), QString::fromStdString(a["id"].get<std::string>()),
                                     QString::fromStdString(a["client_id"].get<std::string>()), std::nullopt,
                                     std::nullopt, a});
        fake::await(db->upsertAll(rows));
    }
    // Columns come from the parsed post, so they agree with its payload. The time is scheduledAt,
    // or createdAt for a post without one.
    void cachePosts(const QList<json> &posts) {
        QList<CachedEntity> rows;
        for (const json &j : posts) {
            const Post p = Post::fromJson(j);
            rows.append(CachedEntity{QStringLiteral("post"), p.id, p.clientId, p.status,
                                     p.scheduledAt.value_or(p.createdAt), p.toJson()});
        }
        fake::await(db->upsertAll(rows));
    }

    // Lets queued work (the start of the services, kv reads, replies) run.
    void settle(int ms = 50) { QTest::qWait(ms); }
};

inline json account(const QString &id, const QString &clientId, const QString &platform, const QString &handle) {
    json a = serverAccount(id, clientId);
    a["platform"] = platform.toStdString();
    a["handle"] = handle.toStdString();
    return a;
}

}  // namespace fake
