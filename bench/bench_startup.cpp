// Time from process start to the first frame of the sign-in screen, and of
// a signed-in start from the cache (the tab shell with the calendar), each
// beside the same for a bare Qt Quick window, so the ratio shows what our
// start-up costs. Each run is a fresh process; the median of a few runs is
// printed.
//
//   QT_QPA_PLATFORM=offscreen ./bench/bench_startup [runs]
//   (or under Xvfb with QT_QPA_PLATFORM=xcb)

#include "app.h"
#include "base/async.h"
#include "bench_support.h"
#include "data/api/token_store.h"
#include "data/cache/app_db.h"
#include "state/navigation/router.h"
#include "state/navigation/router_provider.h"
#include "support/await.h"
#include "support/fake_server.h"
#include "support/memory_messenger.h"
#include "support/repository_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr auto frameLine = "first-frame";

// The child: the start-up routine up to its first frame, signed out (the
// sign-in screen) or signed in from the cache against a loopback server
// (the tab shell with the calendar).
int runApp(int argc, char **argv, bool signedIn) {
    QGuiApplication application(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache.sqlite"));
    fake::MemoryMessenger messenger;
    fake::FakeServer server;
    if (signedIn) {
        using fake::Response;
        server.listen();
        server.on("GET", QStringLiteral("/api/clients"), Response::ofJson(200, json::array()));
        server.on("GET", QStringLiteral("/api/clients/-/accounts"), Response::ofJson(200, json::array()));
        server.on("GET", QStringLiteral("/api/posts"), Response::ofJson(200, fake::page(json::array())));
        server.on("GET", QStringLiteral("/api/events"), Response::stream());
        server.setFallback([](const fake::Request &) { return Response::ofJson(200, json::object()); });
        {
            AppDb db(path);
            fake::await(db.setKv(QStringLiteral("server_url"), server.url()));
        }
        messenger.secrets[QString::fromLatin1(TokenStore::refreshEntry)] = QStringLiteral("r1");
        messenger.secrets[QString::fromLatin1(TokenStore::sessionEntry)] = QStringLiteral("s1");
    }
    const QString expected = signedIn ? QStringLiteral("/calendar") : QStringLiteral("/signin");
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1200, 800);
    app::installUncaughtGuard();
    app::App start(&view, &messenger, path);
    QObject::connect(&start, &app::App::firstFrameShown, &application, [&] {
        Router *router = RouterProvider::router(start.state());
        if (!router || router->location() != expected) {
            std::fprintf(stderr, "the first screen is not %s\n", qPrintable(expected));
            application.exit(1);
            return;
        }
        std::printf("%s\n", frameLine);
        std::fflush(stdout);
        application.quit();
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
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &application,
        [&] {
            std::printf("%s\n", frameLine);
            std::fflush(stdout);
            application.quit();
        },
        Qt::QueuedConnection);
    window.show();
    return application.exec();
}

// Milliseconds from starting the child until it reports its first frame.
double timeChild(const QString &program, const QString &mode) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    double at = -1;
    QEventLoop loop;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, [&] {
        if (at < 0 && child.readAllStandardOutput().contains(frameLine))
            at = double(clock.nsecsElapsed()) / 1e6;
    });
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    clock.start();
    child.start(program, {QStringLiteral("--child"), mode});
    loop.exec();
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 ? at : -1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && QByteArray(argv[1]) == "--child")
        return QByteArray(argv[2]) == "bare" ? runBare(argc, argv) : runApp(argc, argv, QByteArray(argv[2]) == "shell");

    QCoreApplication application(argc, argv);
    const int runs = argc >= 2 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    const QString program = QCoreApplication::applicationFilePath();

    std::vector<double> bare, signIn, shell;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(timeChild(program, QStringLiteral("bare")));
        signIn.push_back(timeChild(program, QStringLiteral("app")));
        shell.push_back(timeChild(program, QStringLiteral("shell")));
        if (bare.back() < 0 || signIn.back() < 0 || shell.back() < 0) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 1;
        }
    }
    const double bareMs = bench::median(bare), signInMs = bench::median(signIn), shellMs = bench::median(shell);
    std::printf("process start to first frame, median of %d runs; baseline: a bare Qt Quick window, %.1f ms\n", runs,
                bareMs);
    std::printf("sign-in screen            %8.1f ms  baseline %8.1f ms  ratio %.2f\n", signInMs, bareMs,
                signInMs / bareMs);
    std::printf("cached shell, calendar    %8.1f ms  baseline %8.1f ms  ratio %.2f\n", shellMs, bareMs,
                shellMs / bareMs);
    return 0;
}
