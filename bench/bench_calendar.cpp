// Time from making the calendar screen to its first frame with the month's
// posts drawn, for a month whose window holds 2,000 cached posts beside an
// empty one. The median of a few runs each; the goal is at most twice the
// empty month.
//
//   QT_QPA_PLATFORM=offscreen TZ=Europe/Berlin ./bench/bench_calendar [runs]

#include "bench_support.h"
#include "core/format.h"
#include "core/theme/theme.h"
#include "data/api/token_store.h"
#include "data/cache/app_db.h"
#include "features/calendar/calendar_state.h"
#include "state/providers.h"
#include "support/await.h"
#include "support/memory_messenger.h"
#include "support/repository_fixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Fills the cache with `count` posts spread over the shown month's window.
void seed(AppDb &db, int count) {
    QList<CachedEntity> rows;
    QList<json> clients;
    for (int c = 0; c < 6; ++c) {
        json client = fake::serverClient(QStringLiteral("c%1").arg(c), QStringLiteral("Client %1").arg(c));
        rows.append(CachedEntity{QStringLiteral("client"), QStringLiteral("c%1").arg(c), std::nullopt, std::nullopt,
                                 std::nullopt, client});
    }
    const QDate today = QDate::currentDate();
    const Instant start = format::fromZone(QString(), today.year(), today.month(), 1, 0, 0).plusSeconds(-10 * 86400);
    const std::int64_t span = 50LL * 86400;
    for (int i = 0; i < count; ++i) {
        const Instant at = start.plusSeconds(span * i / std::max(1, count));
        const QString status = i % 9 == 0 ? QStringLiteral("failed") : QStringLiteral("scheduled");
        const Post post =
            Post::fromJson(fake::serverPost(QStringLiteral("p%1").arg(i), QStringLiteral("c%1").arg(i % 6), status, 1,
                                            at, at, QStringLiteral("Post number %1").arg(i)));
        rows.append(CachedEntity{QStringLiteral("post"), post.id, post.clientId, post.status,
                                 post.scheduledAt.value_or(post.createdAt), post.toJson()});
    }
    fake::await(db.upsertAll(rows));
}

// Milliseconds from creating the screen to the first frame after its
// window's posts arrived.
double timeFirstFrame(int posts) {
    QTemporaryDir dir;
    fake::MemoryMessenger messenger;
    TokenStore tokens(&messenger);
    AppDb db(dir.filePath(QStringLiteral("cache.sqlite")));
    seed(db, posts);
    AppState state(&db, &tokens, AppSettings{}, &messenger);
    // The clients' list is read before the screen, as the signed-in app has it.
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(1400, 1000);
    window.show();

    QElapsedTimer clock;
    clock.start();
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Marrowby.Calendar\nCalendarScreen {}", QUrl(QStringLiteral("bench.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return -1;
    }
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1400, 1000));
    auto *calendar = root->property("calendar").value<CalendarState *>();
    PostListModel *shown = state.postsProvider(calendar->query());

    double at = -1;
    QEventLoop loop;
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &loop,
        [&] {
            const bool drawn = shown->hasValue() && (posts == 0 || !calendar->postsByDay().isEmpty());
            if (at < 0 && drawn) {
                at = double(clock.nsecsElapsed()) / 1e6;
                loop.quit();
            }
        },
        Qt::QueuedConnection);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    window.requestUpdate();
    // Frames come as the scene changes; keep asking until the posts are in.
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout, &window, &QQuickWindow::requestUpdate);
    ask.start(5);
    loop.exec();
    root.reset();
    return at;
}

}  // namespace

int main(int argc, char **argv) {
    QGuiApplication application(argc, argv);
    theme::loadFonts();
    const int runs = argc >= 2 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    std::vector<double> empty, full;
    for (int i = 0; i < runs; ++i) {
        empty.push_back(timeFirstFrame(0));
        full.push_back(timeFirstFrame(2000));
        if (empty.back() < 0 || full.back() < 0) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 1;
        }
    }
    const double emptyMs = bench::median(empty), fullMs = bench::median(full);
    std::printf("calendar screen to first frame with its posts, median of %d runs\n", runs);
    std::printf("  month without posts   : %8.1f ms\n", emptyMs);
    std::printf("  month with 2,000 posts: %8.1f ms\n", fullMs);
    std::printf("  ratio                 : %8.2f\n", fullMs / emptyMs);
    return 0;
}
