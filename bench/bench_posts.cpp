// The posts tab over a full cache (10,000 posts) beside an empty one: the
// time from opening the tab to its first frame with its list loaded, and the
// memory of the process once it is open. Each case runs in a fresh process;
// the median of a few runs is printed. Goal: the full cache costs at most
// twice the empty one (rows are paged and the list is diffed, not rebuilt).
//
//   QT_QPA_PLATFORM=offscreen ./bench/bench_posts [runs]

#include "bench_support.h"
#include "core/theme/theme.h"
#include "core/view_urls.h"
#include "data/api/token_store.h"
#include "data/cache/app_db.h"
#include "data/models.h"
#include "features/posts/posts_screen.h"
#include "state/providers.h"
#include "support/await.h"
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
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int fullCache = 10000;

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

// The child: fills the cache, then opens the tab and reports
// "<milliseconds> <megabytes>".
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
        engine.singletonInstance<PostsScreenModel *>(qmlTypeId("Marrowby", 1, 0, "PostsScreenModel"));
    double at = -1;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &application, [&] {
        if (at < 0 && screen && screen->loaded() && (posts == 0 || screen->count() > 0)) {
            at = double(clock.nsecsElapsed()) / 1e6;
            // Let the rows' entrance run out before reading the memory.
            QTimer::singleShot(800, &application, &QCoreApplication::quit);
        }
    });
    QTimer::singleShot(60000, &application, &QCoreApplication::quit);
    QTimer frames;
    QObject::connect(&frames, &QTimer::timeout, &window, &QQuickWindow::update);
    frames.start(8);
    application.exec();
    if (at < 0)
        return 1;
    std::printf("%.2f %.2f\n", at, bench::residentKb() / 1024.0);
    std::fflush(stdout);
    root.reset();
    return 0;
}

struct Result {
    double ms = -1;
    double mb = -1;
};

Result timeChild(const QString &program, int posts) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QStringLiteral("--child"), QString::number(posts)});
    if (!child.waitForFinished(180000) || child.exitCode() != 0)
        return {};
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 2)
        return {};
    return {parts[0].toDouble(), parts[1].toDouble()};
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && QByteArray(argv[1]) == "--child")
        return runChild(argc, argv, QByteArray(argv[2]).toInt());

    QCoreApplication application(argc, argv);
    const int runs = argc >= 2 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
    const QString program = QCoreApplication::applicationFilePath();
    std::vector<double> emptyMs, fullMs, emptyMb, fullMb;
    for (int i = 0; i < runs; ++i) {
        const Result e = timeChild(program, 0);
        const Result f = timeChild(program, fullCache);
        if (e.ms < 0 || f.ms < 0) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 1;
        }
        emptyMs.push_back(e.ms);
        fullMs.push_back(f.ms);
        emptyMb.push_back(e.mb);
        fullMb.push_back(f.mb);
    }
    const double e = bench::median(emptyMs), f = bench::median(fullMs);
    std::printf("posts tab: open to first frame with its list, median of %d runs\n", runs);
    std::printf("                        empty cache   %d posts\n", fullCache);
    std::printf("  first frame (ms)    : %11.1f  %11.1f\n", e, f);
    std::printf("  memory after (MB)   : %11.1f  %11.1f\n", bench::median(emptyMb), bench::median(fullMb));
    std::printf("  goal: full at most 2x empty\n");
    std::printf("  ratio %.2f\n", f / e);
    return 0;
}
