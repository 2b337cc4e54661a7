#pragma once

// One Repository as the app builds it, over a cache file in a temporary
// folder, the loopback fake server and an in-memory keychain, with a retry
// scheduler the test fires by hand.

#include "data/api/api_client.h"
#include "data/api/live_events.h"
#include "data/api/token_store.h"
#include "data/cache/app_db.h"
#include "data/repository.h"
#include "support/await.h"
#include "support/fake_server.h"
#include "support/memory_messenger.h"

#include <QList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

namespace fake {

// Stands in for the outbox retry timer: records each delay asked for and
// keeps the latest timer until the test fires it.
struct ManualScheduler {
    QList<std::chrono::milliseconds> delays;
    std::function<void()> pending;

    Repository::Scheduler scheduler();
    // Runs the pending timer; false when none is pending.
    bool fire();
};

// A post object as the server sends it.
json serverPost(const QString &id, const QString &clientId, const QString &status, int version,
                std::optional<Instant> scheduledAt, Instant createdAt, const QString &caption = QStringLiteral("hi"));
json serverClient(const QString &id, const QString &name, bool archived = false, const QStringList &postingTimes = {},
                  const QString &zone = QStringLiteral("Europe/Berlin"));
json serverAccount(const QString &id, const QString &clientId);
// {"items": posts, "next_cursor": cursor} (the cursor left out when empty).
json page(const json &posts, const QString &cursor = {});

struct RepositoryFixture {
    QTemporaryDir dir;
    FakeServer server;
    MemoryMessenger messenger;
    TokenStore tokens{&messenger};
    ApiClient api{QString(), &tokens};
    LiveEvents live{&api};
    std::unique_ptr<AppDb> db;
    std::unique_ptr<Repository> repo;
    ManualScheduler retries;

    // Signed in, server listening, no routes.
    RepositoryFixture();
    ~RepositoryFixture();

    void signIn();
    void signOut();
    // Answers the client and account lists and every post list with nothing.
    void serveEmptySync();

    // Writes server posts straight into the cache, as a sync would.
    void cache(const QList<json> &posts);
    std::optional<json> cachedPost(const QString &id);
    QList<OutboxData> outbox();
    // Runs the event loop until the drain and pending kicks are done.
    void settle();
};

}  // namespace fake
