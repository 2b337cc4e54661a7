// How long the event loop is held while a clients answer of about 50 MB is
// synced from the loopback fake server: the longest gap between two turns of
// a 0 ms timer. The baseline reads the same answer into cache rows on the
// event loop, as the sync did before the reading moved to a pool thread.
// Then the same sync while the repository's clients list is watched (its
// re-emission decoded and sorted), and once through the application state
// with its client list models, as the window holds them.

#include "bench_support.h"
#include "base/heap.h"
#include "data/repository.h"
#include "state/state_fixture.h"
#include "support/repository_fixture.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <limits>

using fake::Response;

namespace {

// The count may be given as the first argument, for a quick run.
int clientCount = 350000;
constexpr int runs = 3;

// The earlier way: the answer decoded by get, then read element by element
// on the event loop and stored.
QCoro::Task<> readOnTheLoop(ApiClient *api, AppDb *db) {
    QString path = QString::fromUtf8("/api/clients");
    const json clients = co_await api->get(std::move(path));
    QList<CachedEntity> rows;
    for (const json &c : clients) {
        (void)Client::fromJson(c);
        rows.append(CachedEntity{QString::fromUtf8("client"), QString::fromStdString(c["id"].get<std::string>()),
                                 std::nullopt, std::nullopt, std::nullopt, c});
    }
    co_await db->upsertAll(std::move(rows));
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1)
        clientCount = std::max(1, atoi(argv[1]));
    fake::RepositoryFixture f;
    f.serveEmptySync();

    json clients = json::array();
    for (int i = 0; i < clientCount; ++i)
        clients.push_back(fake::serverClient(QStringLiteral("client-%1").arg(i, 6, 10, QLatin1Char('0')),
                                             QStringLiteral("Client number %1").arg(i), i % 7 == 0,
                                             {QStringLiteral("09:00"), QStringLiteral("17:30")}));
    const QByteArray body = QByteArray::fromStdString(clients.dump());
    clients = nullptr;
    // The answer's millions of small blocks, freed here, would be merged by
    // the allocator at the first sync's first large request: a stall of this
    // set-up, not of the sync.
    heap::releaseFreed();
    f.server.on("GET", QStringLiteral("/api/clients"), Response::ofText(200, body, "application/json"));

    bench::Stalls stalls;
    std::vector<double> synced;
    std::vector<double> baseline;
    for (int run = 0; run < runs; ++run) {
        stalls.start();
        fake::await(f.repo->syncAll(), 600000);
        synced.push_back(stalls.stop());

        stalls.start();
        fake::await(readOnTheLoop(&f.api, f.db.get()), 600000);
        baseline.push_back(stalls.stop());
    }

    // Watched: the sync's write re-emits the list, decoded and sorted; the
    // baseline decodes it on the event loop.
    std::vector<double> watched;
    std::vector<double> watchedOnTheLoop;
    qsizetype delivered = 0;
    for (const qsizetype limit : {Repository::offThreadDecodeRows, std::numeric_limits<qsizetype>::max()}) {
        Repository::offThreadDecodeRows = limit;
        delivered = 0;
        auto watch = f.repo->watchClients([&](const DbResult<QList<Client>> &r) { delivered = r ? r->size() : -1; });
        (void)QTest::qWaitFor([&] { return delivered == clientCount; }, 600000);
        for (int run = 0; run < runs; ++run) {
            delivered = 0;
            stalls.start();
            fake::await(f.repo->syncAll(), 600000);
            (void)QTest::qWaitFor([&] { return delivered == clientCount; }, 600000);
            (limit == std::numeric_limits<qsizetype>::max() ? watchedOnTheLoop : watched).push_back(stalls.stop());
        }
    }
    Repository::offThreadDecodeRows = 2000;

    // The application state's lists over a fresh cache: the sign-in sync,
    // the lists' first rows and every re-emission after it.
    double withModels = 0;
    {
        fake::StateFixture app;
        app.serveServer();
        app.server.on("GET", QStringLiteral("/api/clients"), Response::ofText(200, body, "application/json"));
        app.storeTokens();
        stalls.start();
        AppState &state = app.start(app.server.url());
        ClientListModel *clients = state.clientsProvider();
        (void)state.activeClientsProvider();
        fake::await(state.repoProvider()->syncAll(), 600000);
        if (!QTest::qWaitFor([&] { return clients->count() == clientCount; }, 600000))
            std::printf("the application state's clients list never held them all: %d\n", int(clients->count()));
        QTest::qWait(500);
        withModels = stalls.stop();
    }

    const double now = bench::median(synced);
    const double before = bench::median(baseline);
    std::printf("clients answer of %.1f MB (%d clients), median of %d runs\n", double(body.size()) / 1e6, clientCount,
                runs);
    std::printf("  longest event-loop stall during the sync: %8.1f ms\n", now);
    std::printf("  baseline, read on the event loop:         %8.1f ms\n", before);
    std::printf("  with the clients list watched:            %8.1f ms\n", bench::median(watched));
    std::printf("  baseline, watched list decoded on the loop: %6.1f ms\n", bench::median(watchedOnTheLoop));
    std::printf("  with the app state's client list models:  %8.1f ms (one run)\n", withModels);
    std::printf("ratio %.3f\n", before > 0 ? now / before : 0.0);
    return 0;
}
