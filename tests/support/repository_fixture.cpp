/*
 * Builds a signed-in Repository over a cache in a temporary folder, a loopback server and an
 * in-memory keychain, and makes the JSON objects that server answers with. The token and cache
 * helpers await their asynchronous calls, so their work is done when they return. Retry timers
 * never run on the clock here: they wait in the single slot of ManualScheduler until a test fires
 * them. Teardown lets running work settle before anything is freed.
 */
#include "support/repository_fixture.h"

#include <QCoreApplication>
#include <QTest>

namespace fake {

Repository::Scheduler ManualScheduler::scheduler() {
    // The returned function keeps a pointer to this scheduler, so the scheduler must outlive the
    // repository that holds it. A second request replaces a timer that has not fired, while delays
    // still lists both.
    return [this](std::chrono::milliseconds delay, std::function<void()> fire) {
        delays.append(delay);
        pending = std::move(fire);
    };
}

bool ManualScheduler::fire() {
    if (!pending)
        return false;
    // The slot is emptied before the call because the callback may ask for another retry. Clearing
    // it afterwards would throw that new timer away.
    auto f = std::move(pending);
    pending = nullptr;
    f();
    return true;
}

json serverPost(const QString &id, const QString &clientId, const QString &status, int version,
                std::optional<Instant> scheduledAt, Instant createdAt, const QString &caption) {
    json p = json::object();
    p["id"] = id.toStdString();
    p["client_id"] = clientId.toStdString();
    p["status"] = status.toStdString();
    p["caption"] = caption.toStdString();
    p["timezone"] = "Europe/Berlin";
    p["version"] = version;
    p["created_at"] = models::formatInstant(createdAt).toStdString();
    p["updated_at"] = models::formatInstant(createdAt).toStdString();
    p["scheduled_at"] = scheduledAt ? json(models::formatInstant(*scheduledAt).toStdString()) : json(nullptr);
    p["published_at"] = nullptr;
    p["last_error"] = "";
    p["targets"] = json::array();
    p["media"] = json::array();
    return p;
}

json serverClient(const QString &id, const QString &name, bool archived, const QStringList &postingTimes,
                  const QString &zone) {
    json c = json::object();
    c["id"] = id.toStdString();
    c["name"] = name.toStdString();
    c["color"] = "#FF5A36";
    c["timezone"] = zone.toStdString();
    json times = json::array();
    for (const QString &t : postingTimes)
        times.push_back(t.toStdString());
    c["posting_times"] = times;
    c["archived"] = archived;
    return c;
}

json serverAccount(const QString &id, const QString &clientId) {
    json a = json::object();
    a["id"] = id.toStdString();
    a["client_id"] = clientId.toStdString();
    a["platform"] = "instagram";
    a["handle"] = "shop";
    a["status"] = "connected";
    return a;
}

json page(const json &posts, const QString &cursor) {
    json p = json::object();
    p["items"] = posts;
    if (!cursor.isEmpty())
        p["next_cursor"] = cursor.toStdString();
    return p;
}

RepositoryFixture::RepositoryFixture() {
    server.listen();
    api.setBaseUrl(server.url());
    db = std::make_unique<AppDb>(dir.filePath(QStringLiteral("cache.sqlite")));
    repo = std::make_unique<Repository>(db.get(), &api, &live);
    repo->setScheduler(retries.scheduler());
    signIn();
}

RepositoryFixture::~RepositoryFixture() {
    settle();
    // The repository holds raw pointers to db, api and live, so it goes before the database. Left
    // to the members' own destruction order, retries would also be gone before repo.
    repo->dispose();
    repo.reset();
    db.reset();
}

void RepositoryFixture::signIn() {
    json t = json::object();
    t["access_token"] = "a1";
    t["access_expires_at"] = models::formatInstant(Instant::now().plusSeconds(36000)).toStdString();
    t["refresh_token"] = "r1";
    t["session_id"] = "s1";
    fake::await(tokens.save(t));
}

void RepositoryFixture::signOut() { fake::await(tokens.clear()); }

void RepositoryFixture::serveEmptySync() {
    server.on("GET", QStringLiteral("/api/clients"), Response::ofJson(200, json::array()));
    server.on("GET", QStringLiteral("/api/clients/-/accounts"), Response::ofJson(200, json::array()));
    server.on("GET", QStringLiteral("/api/posts"), Response::ofJson(200, page(json::array())));
}

void RepositoryFixture::cache(const QList<json> &posts) {
    QList<CachedEntity> rows;
    for (const json &j : posts) {
        const Post p = Post::fromJson(j);
        // The row's time is the scheduled time, or the creation time for a post without one.
        rows.append(CachedEntity{QStringLiteral("post"), p.id, p.clientId, p.status,
                                 p.scheduledAt.value_or(p.createdAt), p.toJson()});
    }
    fake::await(db->upsertAll(rows));
}

std::optional<json> RepositoryFixture::cachedPost(const QString &id) { return fake::await(db->getEntity(id)); }

QList<OutboxData> RepositoryFixture::outbox() { return fake::await(db->pendingOps()); }

void RepositoryFixture::settle() {
    // Queued kicks first, then whatever drain they started.
    QCoreApplication::processEvents();
    QTest::qWait(0);
    // Gives up after 200 waits of 5 ms, about a second, so a drain that never ends can't hang the
    // test.
    for (int i = 0; i < 200 && repo && repo->isDraining(); ++i)
        QTest::qWait(5);
}

}  // namespace fake
