// Time from process start to the first frame of the sign-in screen, and of
// a signed-in start from a cache of 5,000 posts (the tab shell with the
// calendar), each beside the same for a bare Qt Quick window, so the ratio
// shows what our start-up costs. The signed-in start counts its first frame
// that shows the month's posts, and then the time until a click on a day is
// answered (the frame with the day selected), beside that first frame. A
// frame is timed when it is swapped onto the screen. Each run is a fresh
// process; the median of a few runs is printed.
//
//   QT_QPA_PLATFORM=offscreen ./bench/bench_startup [runs]
//   (or under Xvfb with QT_QPA_PLATFORM=xcb)

#include "app.h"
#include "base/async.h"
#include "base/format.h"
#include "bench_support.h"
#include "data/api/token_store.h"
#include "data/cache/app_db.h"
#include "data/models.h"
#include "state/navigation/router.h"
#include "state/navigation/router_provider.h"
#include "support/await.h"
#include "support/fake_server.h"
#include "support/memory_messenger.h"
#include "support/repository_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr auto frameLine = "first-frame";
constexpr auto inputLine = "input-answered";
constexpr auto emptyLine = "drawn-without-posts";
constexpr int cachedPosts = 5000;

// The clients and `count` posts over the days around this month, as a
// previous session left them in the cache.
void seedCache(AppDb &db, int count) {
    QList<CachedEntity> rows;
    for (int c = 0; c < 6; ++c) {
        const QString id = QStringLiteral("c%1").arg(c);
        rows.append(CachedEntity{QStringLiteral("client"), id, std::nullopt, std::nullopt, std::nullopt,
                                 fake::serverClient(id, QStringLiteral("Client %1").arg(c))});
    }
    const QDate today = QDate::currentDate();
    const Instant start = format::fromZone(QString(), today.year(), today.month(), 1, 0, 0).plusSeconds(-10 * 86400);
    const std::int64_t span = std::int64_t(50) * 86400;
    for (int i = 0; i < count; ++i) {
        const Instant at = start.plusSeconds(span * i / std::max(1, count));
        const Post post = Post::fromJson(fake::serverPost(QStringLiteral("p%1").arg(i),
                                                          QStringLiteral("c%1").arg(i % 6), QStringLiteral("scheduled"),
                                                          1, at, at, QStringLiteral("Post number %1").arg(i)));
        rows.append(CachedEntity{QStringLiteral("post"), post.id, post.clientId, post.status,
                                 post.scheduledAt.value_or(post.createdAt), post.toJson()});
    }
    fake::await(db.upsertAll(rows));
}

// The visible items of that name in the visual tree (a repeater's rows are
// not its parent's QObject children), up to `most` of them.
void collectShown(QQuickItem *item, const QString &name, QRectF area, QList<QQuickItem *> &found, qsizetype most) {
    if (!item->isVisible() || found.size() >= most)
        return;
    if (item->clip())
        area &= item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (item->objectName() == name && area.contains(item->mapToScene(QPointF(item->width() / 2, item->height() / 2))))
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collectShown(child, name, area, found, most);
}

// Those whose middle is in view: the pager's neighbour pages lie beside
// it, clipped.
QList<QQuickItem *> shownItems(QQuickWindow &window, const QString &name,
                               qsizetype most = std::numeric_limits<qsizetype>::max()) {
    QList<QQuickItem *> found;
    collectShown(window.contentItem(), name, QRectF(0, 0, window.width(), window.height()), found, most);
    return found;
}

// The calendar's state, read from the day cells that show it.
QObject *findCalendar(QQuickWindow &window) {
    const QList<QQuickItem *> cells = shownItems(window, QStringLiteral("dayCell"));
    return cells.isEmpty() ? nullptr : cells.first()->property("calendar").value<QObject *>();
}

// The monotonic clock, which parent and child share, in milliseconds.
double monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One child line: what happened and when, on the monotonic clock.
void report(const char *line, double at) {
    std::printf("%s %.3f\n", line, at);
    std::fflush(stdout);
}

// Calls `frame` on the interface thread for each frame the window puts on
// the screen, with what `read` saw of the scene as that frame was
// synchronized and when it was swapped. Both are taken as they happen, on
// the window's render thread if it has one (where `read` runs while the
// interface thread waits), not when the event loop next gets round to
// them: what ran between the swap and then is not the frame's.
template <typename Snapshot>
void watchFrames(QQuickWindow &window, std::function<Snapshot()> read,
                 std::function<void(const Snapshot &, double)> frame) {
    auto synced = std::make_shared<std::optional<Snapshot>>();
    QObject::connect(
        &window, &QQuickWindow::afterSynchronizing, &window, [synced, read] { *synced = read(); },
        Qt::DirectConnection);
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [synced, frame] {
            const double at = monotonicMs();
            if (!*synced)
                return;
            Snapshot shown = std::move(**synced);
            synced->reset();
            QMetaObject::invokeMethod(
                qApp, [frame, shown, at] { frame(shown, at); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

// The child: the start-up routine up to its first frame, signed out (the
// sign-in screen) or signed in from the given cache against the parent's
// loopback server (the tab shell with the calendar).
int runApp(int argc, char **argv, const QString &cachePath) {
    QGuiApplication application(argc, argv);
    QTemporaryDir dir;
    const bool signedIn = !cachePath.isEmpty();
    const QString path = signedIn ? cachePath : dir.filePath(QStringLiteral("cache.sqlite"));
    fake::MemoryMessenger messenger;
    if (signedIn) {
        messenger.secrets[QString::fromLatin1(TokenStore::refreshEntry)] = QStringLiteral("r1");
        messenger.secrets[QString::fromLatin1(TokenStore::sessionEntry)] = QStringLiteral("s1");
    }
    const QString expected = signedIn ? QStringLiteral("/calendar") : QStringLiteral("/signin");
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1200, 800);
    app::installUncaughtGuard();
    app::App start(&view, &messenger, path);
    // Signed in: the first frame counts once it shows the month's posts;
    // then one day is clicked, and the frame that shows it selected ends
    // the run.
    enum class Stage { starting, clicked } stage = Stage::starting;
    QObject *calendar = nullptr;
    int clickedDay = -1;
    auto click = [&] {
        const QList<QQuickItem *> cells = shownItems(view, QStringLiteral("dayCell"));
        calendar = findCalendar(view);
        if (cells.size() < 42 || !calendar) {
            std::fprintf(stderr, "no month grid in the first frame\n");
            application.exit(1);
            return;
        }
        // Any day but the selected one.
        QQuickItem *cell = cells.first();
        for (QQuickItem *each : cells) {
            if (each->property("dayKey") != calendar->property("selected")) {
                cell = each;
                break;
            }
        }
        clickedDay = cell->property("dayKey").toInt();
        const QPointF at = cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2));
        // Delivered when the event loop next comes round, as a click from
        // the window system would be.
        QTimer::singleShot(0, &view, [&view, at] { QTest::mouseClick(&view, Qt::LeftButton, {}, at.toPoint()); });
        stage = Stage::clicked;
    };
    struct Shown {
        bool started = false;
        QString location;
        bool chips = false;
        int selected = -1;
    };
    watchFrames<Shown>(
        view,
        [&] {
            Shown shown;
            shown.started = start.started();
            if (!shown.started)
                return shown;
            if (Router *router = RouterProvider::router(start.state()))
                shown.location = router->location();
            // Read as the frame is synchronized, before it is drawn: one
            // chip is enough, and a walk of the whole scene would be timed
            // as the start's own.
            shown.chips = !shownItems(view, QStringLiteral("miniChip"), 1).isEmpty();
            if (calendar)
                shown.selected = calendar->property("selected").toInt();
            return shown;
        },
        [&](const Shown &shown, double swappedAt) {
            if (!shown.started)
                return;
            if (shown.location != expected) {
                std::fprintf(stderr, "the first screen is not %s\n", qPrintable(expected));
                application.exit(1);
                return;
            }
            if (!signedIn) {
                report(frameLine, swappedAt);
                application.quit();
                return;
            }
            if (stage == Stage::starting) {
                if (!shown.chips) {
                    report(emptyLine, swappedAt);
                    return;
                }
                report(frameLine, swappedAt);
                // BENCH_STARTUP_SHOT=file.png saves what that frame showed.
                if (const QString shot = qEnvironmentVariable("BENCH_STARTUP_SHOT"); !shot.isEmpty())
                    view.grabWindow().save(shot);
                click();
            } else if (shown.selected == clickedDay) {
                report(inputLine, swappedAt);
                application.quit();
            }
        });
    async::spawn(start.start());
    view.show();
    const int result = application.exec();
    view.setSource(QUrl());
    return result;
}

// The child: a bare window with one rectangle.
int runBare(int argc, char **argv) {
    QGuiApplication application(argc, argv);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nRectangle { color: \"white\" }", QUrl(QStringLiteral("bare.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    QQuickWindow window;
    window.resize(1200, 800);
    if (root) {
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(1200, 800));
    }
    watchFrames<bool>(
        window, [] { return true; },
        [&](bool, double swappedAt) {
            report(frameLine, swappedAt);
            application.quit();
        });
    window.show();
    return application.exec();
}

struct ChildTimes {
    double frame = -1;
    double input = -1;
    bool drawnEmpty = false;  // a frame came before the posts
};

// Milliseconds from starting the child until it reports its first frame,
// and until it reports the click answered (signed-in starts only).
ChildTimes timeChild(const QString &program, const QStringList &arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ChildTimes times;
    QByteArray output;
    QEventLoop loop;
    double startedAt = 0;
    // "<what> <monotonic ms>", from the moment the child was started.
    auto timeOf = [&](const char *what) {
        const qsizetype at = output.indexOf(QByteArray(what) + ' ');
        if (at < 0)
            return -1.0;
        const qsizetype end = output.indexOf('\n', at);
        if (end < 0)
            return -1.0;
        const qsizetype from = at + qsizetype(qstrlen(what)) + 1;
        return output.mid(from, end - from).toDouble() - startedAt;
    };
    QObject::connect(&child, &QProcess::readyReadStandardOutput, [&] {
        output += child.readAllStandardOutput();
        if (times.frame < 0)
            times.frame = timeOf(frameLine);
        if (times.input < 0)
            times.input = timeOf(inputLine);
        times.drawnEmpty = output.contains(emptyLine);
    });
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    startedAt = monotonicMs();
    child.start(program, QStringList{QStringLiteral("--child")} + arguments);
    loop.exec();
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
        return {};
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 ? times : ChildTimes{};
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && QByteArray(argv[1]) == "--child")
        return QByteArray(argv[2]) == "bare"
                   ? runBare(argc, argv)
                   : runApp(argc, argv, argc >= 4 ? QString::fromLocal8Bit(argv[3]) : QString());

    QCoreApplication application(argc, argv);
    const int runs = argc >= 2 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    const QString program = QCoreApplication::applicationFilePath();

    // The server answers nothing while the window starts, so what shows is
    // the cache's; each signed-in run starts from a fresh copy of one seeded
    // cache, made before the clock starts.
    using fake::Response;
    fake::FakeServer server;
    server.listen();
    server.on("GET", QStringLiteral("/api/events"), Response::stream());
    server.setFallback([](const fake::Request &) { return Response::stalled(); });
    QTemporaryDir dir;
    const QString seeded = dir.filePath(QStringLiteral("seeded.sqlite"));
    {
        AppDb db(seeded);
        fake::await(db.setKv(QStringLiteral("server_url"), server.url()));
        seedCache(db, cachedPosts);
    }

    std::vector<double> bare, signIn, shell, input;
    int postsFirst = 0;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(timeChild(program, {QStringLiteral("bare")}).frame);
        signIn.push_back(timeChild(program, {QStringLiteral("app")}).frame);
        const QString cache = dir.filePath(QStringLiteral("run%1.sqlite").arg(i));
        QFile::copy(seeded, cache);
        const ChildTimes cached = timeChild(program, {QStringLiteral("shell"), cache});
        shell.push_back(cached.frame);
        input.push_back(cached.input);
        postsFirst += cached.drawnEmpty ? 0 : 1;
        if (bare.back() < 0 || signIn.back() < 0 || shell.back() < 0 || input.back() < 0) {
            std::fprintf(stderr, "run %d failed (bare %.1f, sign-in %.1f, shell %.1f, click %.1f)\n", i + 1,
                         bare.back(), signIn.back(), shell.back(), input.back());
            return 1;
        }
    }
    const double bareMs = bench::median(bare), signInMs = bench::median(signIn), shellMs = bench::median(shell),
                 inputMs = bench::median(input);
    std::printf("process start to first frame, median of %d runs; baseline: a bare Qt Quick window, %.1f ms\n", runs,
                bareMs);
    std::printf("sign-in screen            %8.1f ms  baseline %8.1f ms  ratio %.2f\n", signInMs, bareMs,
                signInMs / bareMs);
    std::printf("the month's posts were in the very first frame in %d of %d runs\n", postsFirst, runs);
    // The click's baseline is the first frame it followed.
    std::printf("cached shell, click on a day %5.1f ms  baseline %8.1f ms  ratio %.2f\n", inputMs, shellMs,
                inputMs / shellMs);
    std::printf("cached shell, month's posts %6.1f ms  baseline %8.1f ms  ratio %.2f\n", shellMs, bareMs,
                shellMs / bareMs);
    return 0;
}
