// Time from process start to the first frame of the sign-in screen, beside
// the same for a bare Qt Quick window, so the ratio shows what our start-up
// costs. Each run is a fresh process; the median of a few runs is printed.
//
//   QT_QPA_PLATFORM=offscreen ./bench/bench_startup [runs]
//   (or under Xvfb with QT_QPA_PLATFORM=xcb)

#include "app.h"
#include "core/async.h"
#include "features/shell/router.h"
#include "features/shell/router_provider.h"
#include "support/memory_messenger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <vector>

namespace {

constexpr auto frameLine = "first-frame";

// The child: shows the sign-in screen through the start-up routine.
int runApp(int argc, char **argv) {
    QGuiApplication application(argc, argv);
    QTemporaryDir dir;
    fake::MemoryMessenger messenger;
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1200, 800);
    app::installUncaughtGuard();
    app::App start(&view, &messenger, dir.filePath(QStringLiteral("cache.sqlite")));
    QObject::connect(&start, &app::App::firstFrameShown, &application, [&] {
        Router *router = RouterProvider::router(start.state());
        if (!router || router->location() != QStringLiteral("/signin")) {
            std::fprintf(stderr, "the first screen is not the sign-in screen\n");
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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && QByteArray(argv[1]) == "--child")
        return QByteArray(argv[2]) == "app" ? runApp(argc, argv) : runBare(argc, argv);

    QCoreApplication application(argc, argv);
    const int runs = argc >= 2 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    const QString program = QCoreApplication::applicationFilePath();

    std::vector<double> bare, app;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(timeChild(program, QStringLiteral("bare")));
        app.push_back(timeChild(program, QStringLiteral("app")));
        if (bare.back() < 0 || app.back() < 0) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 1;
        }
    }
    const double bareMs = median(bare), appMs = median(app);
    std::printf("process start to first frame, median of %d runs\n", runs);
    std::printf("  bare Qt Quick window : %8.1f ms\n", bareMs);
    std::printf("  Marrowby sign-in     : %8.1f ms\n", appMs);
    std::printf("  ratio                : %8.2f\n", appMs / bareMs);
    return 0;
}
