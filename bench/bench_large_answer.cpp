// How long the event loop is held while a clients answer of about 50 MB is
// synced from the loopback fake server: the longest gap between two turns of
// a 0 ms timer. The baseline reads the same answer into cache rows on the
// event loop, as the sync did before the reading moved to a pool thread.

#include "bench_support.h"
#include "data/repository.h"
#include "support/repository_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

using fake::Response;

namespace {

constexpr int clientCount = 350000;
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
    fake::RepositoryFixture f;
    f.serveEmptySync();

    json clients = json::array();
    for (int i = 0; i < clientCount; ++i)
        clients.push_back(fake::serverClient(QStringLiteral("client-%1").arg(i, 6, 10, QLatin1Char('0')),
                                             QStringLiteral("Client number %1").arg(i), i % 7 == 0,
                                             {QStringLiteral("09:00"), QStringLiteral("17:30")}));
    const QByteArray body = QByteArray::fromStdString(clients.dump());
    clients = nullptr;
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

    const double now = bench::median(synced);
    const double before = bench::median(baseline);
    std::printf("clients answer of %.1f MB (%d clients), median of %d runs\n", double(body.size()) / 1e6, clientCount,
                runs);
    std::printf("  longest event-loop stall during the sync: %8.1f ms\n", now);
    std::printf("  baseline, read on the event loop:         %8.1f ms\n", before);
    std::printf("ratio %.3f\n", before > 0 ? now / before : 0.0);
    return 0;
}
