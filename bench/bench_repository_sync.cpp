// A full sync of 10,000 posts from the loopback fake server into a cache
// file, with the time spent decoding, storing and re-emitting shown apart.
// The server pages the window by 400 (it may answer with more than the 200
// asked for), so the 25-page cap still reaches all 10,000 posts.

#include "data/repository.h"
#include "support/repository_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using fake::Request;
using fake::Response;

namespace {

constexpr int postCount = 10000;
constexpr int pageSize = 400;

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

CachedEntity entityOf(const Post &p) {
    return CachedEntity{
        QStringLiteral("post"), p.id, p.clientId, p.status, p.scheduledAt.value_or(p.createdAt), p.toJson()};
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    fake::RepositoryFixture f;

    const Instant now = Instant::now();
    QList<QByteArray> pages;
    for (int first = 0; first < postCount; first += pageSize) {
        json items = json::array();
        for (int i = first; i < first + pageSize; ++i) {
            json p = fake::serverPost(QStringLiteral("post-%1").arg(i, 5, 10, QLatin1Char('0')),
                                      QStringLiteral("c%1").arg(i % 12), "scheduled", 3, now.plusSeconds(600 + i * 900),
                                      now.plusSeconds(-86400),
                                      QStringLiteral("Caption number %1 with a few words #tag").arg(i));
            json target = json::object();
            target["id"] = "t" + std::to_string(i);
            target["account_id"] = "acc1";
            target["status"] = "pending";
            p["targets"] = json::array({target});
            items.push_back(p);
        }
        const bool last = first + pageSize >= postCount;
        pages << QByteArray::fromStdString(
            fake::page(items, last ? QString() : QStringLiteral("%1").arg(first + pageSize)).dump());
    }

    f.serveEmptySync();
    f.server.on("GET", QStringLiteral("/api/posts"), [&](const Request &r) {
        if (!r.hasQuery("from"))
            return Response::ofText(200, R"({"items":[]})", "application/json");
        const int index = r.hasQuery("cursor") ? r.queryValue("cursor").toInt() / pageSize : 0;
        return Response::ofText(200, pages.value(index), "application/json");
    });

    // A screen-sized list watching while the sync runs.
    int emissions = 0;
    auto screen = f.repo->watchPosts(PostFilter{.limit = 200}, [&](const DbResult<QList<Post>> &) { ++emissions; });

    QElapsedTimer total;
    total.start();
    fake::await(f.repo->syncAll(), 600000);
    const double syncMs = ms(total);
    const int stored =
        int(fake::await(f.db->postIdsInWindow(now.plusSeconds(-86400 * 40), now.plusSeconds(86400 * 200))).size());

    // Decoding alone: the page texts to records.
    QElapsedTimer t;
    t.start();
    QList<Post> decoded;
    for (const QByteArray &body : pages) {
        const json page = json::parse(body.toStdString());
        for (const json &item : page["items"])
            decoded.append(Post::fromJson(item));
    }
    const double decodeMs = ms(t);

    // Storing alone: the same rows, page by page, into a fresh cache file.
    QTemporaryDir dir;
    AppDb fresh(dir.filePath(QStringLiteral("bench.sqlite")));
    fake::await(fresh.pendingOps());  // open the file first
    t.restart();
    for (int first = 0; first < decoded.size(); first += pageSize) {
        QList<CachedEntity> rows;
        for (int i = first; i < std::min<int>(first + pageSize, int(decoded.size())); ++i)
            rows.append(entityOf(decoded[i]));
        fake::await(fresh.pendingOps());
        fake::await(fresh.upsertAll(std::move(rows)));
    }
    const double storeMs = ms(t);

    // Re-emitting: one write re-runs a watch over all posts and decodes them.
    int seen = 0;
    auto all = f.repo->watchPosts(PostFilter{.limit = postCount},
                                  [&](const DbResult<QList<Post>> &r) { seen = r ? int(r->size()) : -1; });
    while (seen == 0)
        QCoreApplication::processEvents();
    seen = 0;
    t.restart();
    fake::await(f.db->upsertAll(QList<CachedEntity>(1, entityOf(decoded.first()))));
    while (seen == 0)
        QCoreApplication::processEvents();
    const double reemitMs = ms(t);

    std::printf("full sync of %d posts: %.1f ms (%d stored, screen list re-emitted %d times)\n", postCount, syncMs,
                stored, emissions);
    std::printf("  decoding (JSON text to records):        %8.1f ms\n", decodeMs);
    std::printf("  storing (%d batches of %d rows):       %8.1f ms\n", int(pages.size()), pageSize, storeMs);
    std::printf("  re-emitting (one write, %d posts):   %8.1f ms\n", seen, reemitMs);
    return 0;
}
