// A flood of live "post.updated" events for ever-new ids, pushed down the
// event stream at full speed by the loopback fake server (which answers 404
// for each of those posts): the longest event-loop stall while the flood is
// read and handled, and the requests it leads to. The baseline is the same
// flood with the backlog cap, the once-per-burst rule for unknown ids and
// the sliced reading turned off (one fetch per id, the stream read whole),
// as the repository handled it before, except that its waiting ids were a
// list searched once per event (quadratic in the backlog), which is not
// reproduced: the baseline's stall is a lower bound.

#include "bench_support.h"
#include "data/repository.h"
#include "support/repository_fixture.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdio>

using fake::Request;
using fake::Response;

namespace {

constexpr int eventCount = 20000;

struct Outcome {
    double stallMs = 0;
    int requests = 0;
    int singleFetches = 0;
};

Outcome flood(int round) {
    fake::RepositoryFixture f;
    f.serveEmptySync();
    f.server.on("GET", QStringLiteral("/api/events"), Response::stream());
    f.server.onPrefix("GET", QStringLiteral("/api/posts/"),
                      [](const Request &) { return Response::error(404, "not_found", "Gone"); });
    f.live.start();
    f.server.waitForStreams(1);
    // The connect's own resync and its sync are not part of the flood.
    QTest::qWait(int(Repository::resyncDelay.count()) + 300);
    (void)QTest::qWaitFor([&] { return !f.repo->syncing(); }, 10000);
    f.server.clear();

    QByteArray bytes;
    for (int i = 0; i < eventCount; ++i)
        bytes += QStringLiteral("event: post.updated\ndata: {\"id\":\"r%1-new%2\"}\n\n").arg(round).arg(i).toUtf8();
    bench::Stalls stalls;
    stalls.start();
    f.server.push(bytes);
    // Until the flood has been handled: no request for a while, no sync.
    int seen = -1;
    for (int quiet = 0; quiet < 40;) {
        QTest::qWait(100);
        const int now = int(f.server.requests().size());
        quiet = now == seen && !f.repo->syncing() ? quiet + 1 : 0;
        seen = now;
    }
    Outcome out;
    out.stallMs = stalls.stop();
    out.requests = int(f.server.requests().size());
    for (const Request &r : f.server.requests())
        out.singleFetches += r.path.startsWith(QStringLiteral("/api/posts/")) ? 1 : 0;
    f.live.stop();
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    Repository::resyncQuiet = std::chrono::milliseconds(0);

    const Outcome now = flood(0);

    const int cap = Repository::maxWaitingRefreshes;
    const auto quiet = Repository::burstQuiet;
    const qint64 slice = LiveEvents::readSliceBytes;
    Repository::maxWaitingRefreshes = std::numeric_limits<int>::max();
    Repository::burstQuiet = std::chrono::milliseconds(0);
    LiveEvents::readSliceBytes = EventStreamParser::maxEventBytes;
    const Outcome before = flood(1);
    Repository::maxWaitingRefreshes = cap;
    Repository::burstQuiet = quiet;
    LiveEvents::readSliceBytes = slice;

    std::printf("%d \"post.updated\" events for new ids, pushed at once\n", eventCount);
    std::printf("  longest event-loop stall: %8.1f ms   (baseline %8.1f ms)\n", now.stallMs, before.stallMs);
    std::printf("  requests sent:            %8d      (baseline %8d)\n", now.requests, before.requests);
    std::printf("  of them single fetches:   %8d      (baseline %8d)\n", now.singleFetches, before.singleFetches);
    std::printf("ratio %.3f\n", before.requests > 0 ? double(now.requests) / double(before.requests) : 0.0);
    return 0;
}
