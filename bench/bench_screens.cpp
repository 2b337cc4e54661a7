// The real screens at a small and a large cache: the app's start-up routine,
// root view, tab shell and router in an offscreen window, signed in against
// the seeded fake server (its own process on loopback), driven through the
// steps a user takes. Each figure of the large cache is printed beside the
// same step with the small one, each in a fresh process. The two sides run
// in turn, twice (BENCH_SCREENS_ROUNDS), and each figure is a side's lowest:
// this machine has slow spells of a minute or so, and one that lands on one
// side alone made a ratio on its own.
//
//   QT_QPA_PLATFORM=offscreen ./bench/bench_screens [small [large]]   (default 40 50000)
//   (or under Xvfb with QT_QPA_PLATFORM=xcb, where the render thread draws)
//   BENCH_SCREENS_ONLY=open-a-post's-detail ./bench/bench_screens    (that step alone)
//
// A step's figures: its longest stall of the interface thread (the longest
// gap between the ticks of a 4 ms timer) and the processor time that thread
// spent, from the step until the window has been quiet for a while. A stall
// or a time under one frame counts as one frame in the ratios, so that noise
// below what anybody sees does not make one. The frames drawn while nobody
// touches the window and nothing changes have the goal none, not a ratio: the
// server is a still one (it publishes no due post and finishes no publishing
// of its own), since a post it publishes changes the screen (its badge
// cross-fades) and those frames are no idle ones; for the same reason the
// calendar is left alone away from the turn of a minute, when the time its
// now line shows changes, and the presence strip's minute tick (which asks
// the server again and moves its "Today 12 min" on) is held off for the
// run. The last line is the worst ratio of the steps and the memory.

#include "app.h"
#include "base/async.h"
#include "bench_support.h"
#include "data/api/api_client.h"
#include "data/api/token_store.h"
#include "data/cache/app_db.h"
#include "data/repository.h"
#include "features/activity/presence_data.h"
#include "features/posts/post_row.h"
#include "features/posts/posts_screen.h"
#include "state/list_models.h"
#include "state/navigation/router.h"
#include "state/navigation/router_provider.h"
#include "state/providers.h"
#include "support/await.h"
#include "support/memory_messenger.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr double frameMs = 16.0;
constexpr int idleSeconds = 5;
const char *const tabNames[Router::BranchCount] = {"calendar", "posts", "inbox", "activity", "settings"};

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The interface thread's longest stall while it runs, and its processor time.
class StallProbe {
public:
    StallProbe() {
        _tick.setTimerType(Qt::PreciseTimer);
        _tick.setInterval(4);
        QObject::connect(&_tick, &QTimer::timeout, [this] {
            const double now = double(_clock.nsecsElapsed()) / 1e6;
            _longest = std::max(_longest, now - _last - _tick.interval());
            if (now - _last - _tick.interval() > 20)
                _lastStallAt = now;
            _last = now;
        });
    }
    void start() {
        _clock.start();
        _last = 0;
        _longest = 0;
        _lastStallAt = 0;
        _cpu = threadCpuMs();
        _tick.start();
    }
    // Runs the event loop until nothing has stalled for `quietMs` (at least
    // `minMs` in all); gives the longest stall and the processor time.
    std::pair<double, double> settle(double minMs = 800, double quietMs = 500, double maxMs = 60000) {
        while (true) {
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
            const double now = double(_clock.nsecsElapsed()) / 1e6;
            if ((now >= minMs && now - _lastStallAt >= quietMs) || now >= maxMs)
                break;
        }
        _tick.stop();
        return {std::max(0.0, _longest), threadCpuMs() - _cpu};
    }

private:
    QTimer _tick;
    QElapsedTimer _clock;
    double _last = 0, _longest = 0, _lastStallAt = 0, _cpu = 0;
};

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The calendar's now line shows the time to the minute and reads it every
// 20 s, so it changes within 20 s after a minute begins: a window that starts
// later than that and ends before the next minute sees it unchanged.
void awayFromMinuteTurn() {
    constexpr int earliest = 21000, latest = 59500 - idleSeconds * 1000;
    const QTime now = QTime::currentTime();
    const int into = now.second() * 1000 + now.msec();
    if (into < earliest)
        runFor(earliest - into);
    else if (into > latest)
        runFor(60000 - into + earliest);
}

bool waitFor(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        runFor(20);
    }
    return true;
}

// One child line: "step <name> <stall ms> <cpu ms>" or "value <name> <number>".
void report(const char *kind, const QString &name, double a, double b = 0) {
    std::printf("%s %s %.3f %.3f\n", kind, qPrintable(name), a, b);
    std::fflush(stdout);
}

// Every object of the scene below `root`: QObject children and child items.
QList<QObject *> objectsBelow(QObject *root) {
    QList<QObject *> out;
    QSet<QObject *> seen;
    std::function<void(QObject *)> visit = [&](QObject *o) {
        if (!o || seen.contains(o))
            return;
        seen.insert(o);
        out.append(o);
        for (QObject *c : o->children())
            visit(c);
        if (auto *item = qobject_cast<QQuickItem *>(o))
            for (QQuickItem *c : item->childItems())
                visit(c);
    };
    visit(root);
    return out;
}

// The calendar screen: the object with a `calendar` and showPage(target, duration).
QObject *calendarScreenIn(QQuickView &view) {
    for (QObject *o : objectsBelow(view.contentItem()))
        if (o->metaObject()->indexOfProperty("calendar") >= 0 &&
            o->metaObject()->indexOfMethod("showPage(QVariant,QVariant)") >= 0)
            return o;
    return nullptr;
}

// Whether a step or figure is measured: all of them, or the one named in
// BENCH_SCREENS_ONLY, for a quicker look at one step.
bool wanted(const QString &name) {
    const QString only = qEnvironmentVariable("BENCH_SCREENS_ONLY");
    return only.isEmpty() || only == name;
}

// The median step of `runs` of `step`, measured each from its start until quiet.
void measure(const QString &name, int runs, const std::function<void(int)> &step) {
    if (!wanted(name))
        return;
    std::vector<double> stalls, cpus;
    StallProbe probe;
    // BENCH_SCREENS_MARKS prints each run's span on the monotonic clock, to
    // cut a profile (perf -k CLOCK_MONOTONIC, --time) to the step.
    const bool marks = qEnvironmentVariableIsSet("BENCH_SCREENS_MARKS");
    auto mark = [] {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    for (int r = 0; r < runs; ++r) {
        const double from = mark();
        probe.start();
        step(r);
        auto [stall, cpu] = probe.settle();
        if (marks)
            std::fprintf(stderr, "mark %s %d %.6f,%.6f\n", qPrintable(name), r, from, mark());
        stalls.push_back(stall);
        cpus.push_back(cpu);
    }
    report("step", name, bench::median(stalls), bench::median(cpus));
}

int runChild(int argc, char **argv, int posts) {
    QGuiApplication application(argc, argv);
    LiveTick::intervalMs = 3600 * 1000;
    bench::ServerProcess server(posts, true);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache.sqlite"));
    fake::MemoryMessenger messenger;
    {
        // Signed in before start-up, as a returning user is.
        TokenStore tokens(&messenger);
        ApiClient api(server.url, &tokens);
        fake::await(
            api.signIn(QStringLiteral("marrowby"), QStringLiteral("bench@example.com"), false, QStringLiteral("UTC")),
            60000);
        AppDb db(path);
        fake::await(db.setKv(QStringLiteral("server_url"), server.url));
    }
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1400, 900);
    int frames = 0;
    QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { ++frames; });
    app::installUncaughtGuard();
    app::App start(&view, &messenger, path);
    bool shown = false;
    QObject::connect(&start, &app::App::firstFrameShown, [&] { shown = true; });
    async::spawn(start.start());
    view.show();
    if (!waitFor([&] { return shown; }, 60000))
        qFatal("no first frame");
    AppState *state = start.state();
    Repository *repo = state->repoProvider();
    // The first sync after sign-in fills the cache.
    waitFor([&] { return repo->syncing(); }, 10000);
    if (!waitFor([&] { return !repo->syncing(); }, 600000))
        qFatal("the sync did not end");
    // The first screen (the calendar) left alone once the sync is in.
    runFor(1500);
    if (wanted(QStringLiteral("idle-frames-after-start"))) {
        awayFromMinuteTurn();
        frames = 0;
        runFor(idleSeconds * 1000);
        report("value", QStringLiteral("idle-frames-after-start"), frames);
    }

    Router *router = RouterProvider::router(state);
    StallProbe settleProbe;
    auto go = [&](const QString &where) {
        router->go(where);
        settleProbe.start();
        settleProbe.settle(1000);
    };

    // The Posts segments, switched through and back.
    go(QStringLiteral("/posts"));
    QObject *postsScreen = PostsScreenModel::create(nullptr, nullptr);
    const QStringList segments = {QStringLiteral("drafts"), QStringLiteral("published"), QStringLiteral("upcoming")};
    measure(QStringLiteral("switch-a-posts-segment"), 6,
            [&](int r) { postsScreen->setProperty("segment", segments[r % segments.size()]); });

    // A post's detail, in the inspector beside the list.
    auto *list = postsScreen->property("posts").value<RecordListModel *>();
    measure(QStringLiteral("open-a-post's-detail"), 3, [&](int r) {
        state->selectedPostIdProvider()->setState(std::nullopt);
        runFor(200);
        const QString id = list ? list->idAt(r) : QString();
        post_row::openPostAt(view.width(), state, id, router);
    });
    state->selectedPostIdProvider()->setState(std::nullopt);

    // The calendar: to week mode and back to month, then a week back.
    go(QStringLiteral("/calendar"));
    QObject *calendarScreen = calendarScreenIn(view);
    auto *calendar = calendarScreen ? calendarScreen->property("calendar").value<QObject *>() : nullptr;
    if (!calendar)
        qFatal("no calendar screen");
    // BENCH_SCREENS_SHOT=<folder> saves the calendar at rest in each mode and
    // part way through each switch, to compare looks pixel by pixel.
    if (const QString shots = qEnvironmentVariable("BENCH_SCREENS_SHOT"); !shots.isEmpty()) {
        auto shoot = [&](const char *name) {
            view.grabWindow().save(shots + QLatin1Char('/') + QLatin1String(name) + ".png");
        };
        auto switchTo = [&](const char *mode, const char *midway, const char *after) {
            QMetaObject::invokeMethod(calendar, "setMode", Q_ARG(QString, QLatin1String(mode)));
            runFor(100);
            shoot(midway);
            runFor(900);
            shoot(after);
        };
        shoot("month");
        switchTo("week", "to-week-midway", "week");
        switchTo("month", "to-month-midway", "month-again");
    }
    measure(QStringLiteral("calendar-to-week-mode"), 5, [&](int r) {
        if (r > 0) {
            QMetaObject::invokeMethod(calendar, "setMode", Q_ARG(QString, QStringLiteral("month")));
            runFor(600);
        }
        QMetaObject::invokeMethod(calendar, "setMode", Q_ARG(QString, QStringLiteral("week")));
    });
    // Alone, the step still starts from week mode.
    if (wanted(QStringLiteral("calendar-week-back")) &&
        calendar->property("mode").toString() != QLatin1String("week")) {
        QMetaObject::invokeMethod(calendar, "setMode", Q_ARG(QString, QStringLiteral("week")));
        settleProbe.start();
        settleProbe.settle(1000);
    }
    measure(QStringLiteral("calendar-week-back"), 5, [&](int) {
        QMetaObject::invokeMethod(calendarScreen, "showPage", Q_ARG(QVariant, calendar->property("page").toInt() - 1),
                                  Q_ARG(QVariant, 280));
    });
    QMetaObject::invokeMethod(calendar, "setMode", Q_ARG(QString, QStringLiteral("month")));

    // Every tab visited, then the memory the process holds.
    if (wanted(QStringLiteral("resident-memory-MiB"))) {
        for (int tab = 0; tab < Router::BranchCount; ++tab) {
            router->goBranch(tab);
            settleProbe.start();
            settleProbe.settle(1000);
        }
        report("value", QStringLiteral("resident-memory-MiB"), bench::residentKb() / 1024.0);
    }

    // Nobody touching the window: the frames it draws anyway, on each tab.
    for (int tab = 0; tab < Router::BranchCount; ++tab) {
        if (!wanted(QStringLiteral("idle-frames-%1").arg(QLatin1String(tabNames[tab]))))
            continue;
        router->goBranch(tab);
        runFor(1500);
        if (qstrcmp(tabNames[tab], "calendar") == 0)
            awayFromMinuteTurn();
        frames = 0;
        runFor(idleSeconds * 1000);
        report("value", QStringLiteral("idle-frames-%1").arg(QLatin1String(tabNames[tab])), frames);
    }
    view.setSource(QUrl());
    return 0;
}

struct Figures {
    QMap<QString, std::pair<double, double>> steps;
    QMap<QString, double> values;
    QStringList order;
};

Figures runSide(int posts) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::number(posts)});
    if (!child.waitForFinished(1200000) || child.exitCode() != 0)
        qFatal("the run with %d posts failed", posts);
    Figures f;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> w = line.split(' ');
        if (w.size() != 4)
            continue;
        const QString name = QString::fromUtf8(w[1]);
        f.order << name;
        if (w[0] == "step")
            f.steps.insert(name, {w[2].toDouble(), w[3].toDouble()});
        else
            f.values.insert(name, w[2].toDouble());
    }
    return f;
}

// Keeps the lower of each step's figures and value; the frames drawn while
// idle keep the higher, since their goal is none.
void lowest(Figures &kept, const Figures &run) {
    if (kept.order.isEmpty()) {
        kept = run;
        return;
    }
    for (auto i = run.steps.begin(); i != run.steps.end(); ++i) {
        auto &[stall, cpu] = kept.steps[i.key()];
        stall = std::min(stall, i.value().first);
        cpu = std::min(cpu, i.value().second);
    }
    for (auto i = run.values.begin(); i != run.values.end(); ++i) {
        double &v = kept.values[i.key()];
        v = i.key().startsWith(QLatin1String("idle-frames")) ? std::max(v, i.value()) : std::min(v, i.value());
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--child")
        return runChild(argc, argv, QByteArray(argv[2]).toInt());
    QCoreApplication application(argc, argv);
    const int small = argc > 1 ? QByteArray(argv[1]).toInt() : 40;
    const int large = argc > 2 ? QByteArray(argv[2]).toInt() : 50000;
    const int rounds = std::max(1, qEnvironmentVariableIntValue("BENCH_SCREENS_ROUNDS") ?: 2);
    Figures base, big;
    for (int r = 0; r < rounds; ++r) {
        lowest(base, runSide(small));
        lowest(big, runSide(large));
    }
    double worst = 0;
    std::printf("%-28s %-22s %-22s %s\n", "step", QByteArray::number(large).append(" posts").constData(),
                QByteArray::number(small).append(" posts (baseline)").constData(), "ratio");
    auto floored = [](double v) { return std::max(v, frameMs); };
    for (const QString &name : big.order) {
        if (big.steps.contains(name)) {
            const auto [stall, cpu] = big.steps.value(name);
            const auto [stall0, cpu0] = base.steps.value(name);
            const double ratio = std::max(floored(stall) / floored(stall0), floored(cpu) / floored(cpu0));
            worst = std::max(worst, ratio);
            std::printf("%-28s stall %7.1f ms cpu %7.1f ms | stall %7.1f ms cpu %7.1f ms | %.2f\n", qPrintable(name),
                        stall, cpu, stall0, cpu0, ratio);
        } else if (name.startsWith(QLatin1String("idle-frames"))) {
            // Its goal is none at all, not a ratio.
            std::printf("%-28s %7.0f frames in %d s  | %7.0f frames        | goal 0\n", qPrintable(name),
                        big.values.value(name), idleSeconds, base.values.value(name));
        } else {
            const double v = big.values.value(name), v0 = base.values.value(name);
            const double ratio = v0 > 0 ? v / v0 : 0;
            worst = std::max(worst, ratio);
            std::printf("%-28s %7.1f              | %7.1f              | %.2f\n", qPrintable(name), v, v0, ratio);
        }
    }
    std::printf("ratio %.2f\n", worst);
    return 0;
}
