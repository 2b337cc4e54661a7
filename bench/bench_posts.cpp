// The posts tab over a small cache (40 posts) beside a full one (50,000):
// the time from opening the tab to its first frame with its list loaded,
// each segment switch (from the switch to the first frame of the new list;
// the longest of the four), opening a post's detail (to its first frame
// with the post), and the memory of the process once it is done. Each case
// runs in a fresh process; the median of a few runs is printed. Goal: every
// step with the full cache within 1.5x of the small one (the list makes the
// rows on screen only and swaps them by diff).
//
//   QT_QPA_PLATFORM=offscreen ./bench/bench_posts [runs]

#include "base/view_urls.h"
#include "bench_support.h"
#include "core/theme/theme.h"
#include "data/api/token_store.h"
#include "data/cache/app_db.h"
#include "data/models.h"
#include "features/posts/posts_screen.h"
#include "state/providers.h"
#include "support/await.h"
#include "support/memory_messenger.h"
#include "support/repository_fixture.h"
#include "ui/visual_tree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int smallCache = 40;
constexpr int fullCache = 50000;

void fillCache(AppDb &db, int posts) {
    QList<CachedEntity> rows;
    rows.append(CachedEntity{QStringLiteral("client"), QStringLiteral("c1"), std::nullopt, std::nullopt, std::nullopt,
                             fake::serverClient(QStringLiteral("c1"), QStringLiteral("Acme"))});
    const Instant now = Instant::now();
    static const char *statuses[] = {"scheduled", "draft", "published", "failed"};
    for (int i = 0; i < posts; ++i) {
        const QString status = QString::fromLatin1(statuses[i % 4]);
        const Instant at =
            status == QLatin1String("scheduled") ? now.plusSeconds(3600 + i * 60) : now.plusSeconds(-3600 - i * 60);
        const Post p = Post::fromJson(
            fake::serverPost(QStringLiteral("p%1").arg(i), QStringLiteral("c1"), status, 1,
                             status == QLatin1String("draft") ? std::nullopt : std::optional<Instant>(at), now,
                             QStringLiteral("Post number %1 of the bench").arg(i)));
        rows.append(CachedEntity{QStringLiteral("post"), p.id, p.clientId, p.status,
                                 p.scheduledAt.value_or(p.createdAt), p.toJson()});
    }
    fake::await(db.upsertAll(rows), 120000);
}

// Runs the event loop until a frame is drawn while `ready` holds; the
// milliseconds from now to that frame, or -1 after a minute.
double untilFrame(QQuickWindow &window, const std::function<bool()> &ready) {
    QElapsedTimer clock;
    clock.start();
    double at = -1;
    QEventLoop loop;
    const QMetaObject::Connection c = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (at < 0 && ready()) {
            at = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    window.update();
    loop.exec();
    QObject::disconnect(c);
    return at;
}

// The visible item of that name under `root`; null when none.
QQuickItem *shown(QQuickItem *root, const QString &name) { return visibleItemsNamed(root, name).value(0); }

// The child: fills the cache, then opens the tab, switches through the
// segments and opens a detail; reports "<first frame> <longest switch>
// <detail> <megabytes>".
int runChild(int argc, char **argv, int posts) {
    QGuiApplication application(argc, argv);
    theme::loadFonts();
    QTemporaryDir dir;
    fake::MemoryMessenger messenger;
    TokenStore tokens(&messenger);
    AppDb db(dir.filePath(QStringLiteral("cache.sqlite")));
    fillCache(db, posts);
    AppState state(&db, &tokens, AppSettings{}, &messenger);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(1000, 800);
    window.show();
    // Frames keep coming, so each step ends at the first frame that shows it.
    QTimer frames;
    QObject::connect(&frames, &QTimer::timeout, &window, &QQuickWindow::update);
    frames.start(8);

    QElapsedTimer clock;
    clock.start();
    QQmlComponent component(&engine, views::url(QStringLiteral("Posts"), QStringLiteral("PostsScreen")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1000, 800));
    PostsScreenModel *screen =
        engine.singletonInstance<PostsScreenModel *>(qmlTypeId("Marrowby.Posts", 1, 0, "PostsScreenModel"));
    const auto listShown = [&] { return screen && screen->loaded() && shown(root.get(), QStringLiteral("postRow")); };
    if (untilFrame(window, listShown) < 0)
        return 1;
    const double first = double(clock.nsecsElapsed()) / 1e6;

    // Each segment once (each list's first load), then each again.
    double longestSwitch = 0;
    const QStringList segments{QStringLiteral("drafts"), QStringLiteral("published"), QStringLiteral("failed"),
                               QStringLiteral("upcoming")};
    for (int round = 0; round < 2; ++round)
        for (const QString &segment : segments) {
            QElapsedTimer step;
            step.start();
            screen->setSegmentText(segment);
            const double waited = untilFrame(window, listShown);
            if (waited < 0)
                return 1;
            longestSwitch = std::max(longestSwitch, double(step.nsecsElapsed()) / 1e6);
        }

    // A post's detail, as the inspector makes it.
    const QString id = screen->posts()->idAt(0);
    QElapsedTimer step;
    step.start();
    QQmlComponent detailView(&engine, views::url(QStringLiteral("Posts"), QStringLiteral("PostDetail")));
    QVariantMap props;
    props.insert(QStringLiteral("postId"), id);
    props.insert(QStringLiteral("embedded"), true);
    std::unique_ptr<QQuickItem> detail(qobject_cast<QQuickItem *>(detailView.createWithInitialProperties(props)));
    if (!detail) {
        std::fprintf(stderr, "%s\n", qPrintable(detailView.errorString()));
        return 1;
    }
    root->setVisible(false);
    detail->setParentItem(window.contentItem());
    detail->setSize(QSizeF(440, 800));
    if (untilFrame(window, [&] { return shown(detail.get(), QStringLiteral("detailClient")) != nullptr; }) < 0)
        return 1;
    const double detailMs = double(step.nsecsElapsed()) / 1e6;

    // Let the rows' entrance run out before reading the memory.
    QTimer::singleShot(800, &application, &QCoreApplication::quit);
    application.exec();
    std::printf("%.2f %.2f %.2f %.2f\n", first, longestSwitch, detailMs, bench::residentKb() / 1024.0);
    std::fflush(stdout);
    detail.reset();
    root.reset();
    return 0;
}

struct Result {
    double first = -1;
    double switching = -1;
    double detail = -1;
    double mb = -1;
};

Result timeChild(const QString &program, int posts) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QStringLiteral("--child"), QString::number(posts)});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return {};
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 4)
        return {};
    return {parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble()};
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && QByteArray(argv[1]) == "--child")
        return runChild(argc, argv, QByteArray(argv[2]).toInt());

    QCoreApplication application(argc, argv);
    const int runs = argc >= 2 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
    const QString program = QCoreApplication::applicationFilePath();
    std::vector<double> small[4], full[4];
    for (int i = 0; i < runs; ++i) {
        const Result a = timeChild(program, smallCache);
        const Result b = timeChild(program, fullCache);
        if (a.first < 0 || b.first < 0) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 1;
        }
        const double av[] = {a.first, a.switching, a.detail, a.mb};
        const double bv[] = {b.first, b.switching, b.detail, b.mb};
        for (int k = 0; k < 4; ++k) {
            small[k].push_back(av[k]);
            full[k].push_back(bv[k]);
        }
    }
    static const char *names[] = {"open the tab (ms)", "switch a segment, longest (ms)", "open a post's detail (ms)",
                                  "memory after (MB)"};
    std::printf("posts tab, median of %d runs\n", runs);
    std::printf("                                  %6d posts  %6d posts  ratio\n", smallCache, fullCache);
    double worst = 0;
    for (int k = 0; k < 4; ++k) {
        const double a = bench::median(small[k]), b = bench::median(full[k]);
        std::printf("  %-30s: %11.1f  %12.1f  %5.2f\n", names[k], a, b, b / a);
        if (k < 3)
            worst = std::max(worst, b / a);
    }
    std::printf("  goal: every step with the full cache within 1.5x of the small one (memory is shown, not rated)\n");
    std::printf("  ratio %.2f\n", worst);
    return 0;
}
