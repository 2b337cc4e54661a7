// Time from making the calendar screen to its first frame with the month's
// posts drawn, for a month whose window holds 2,000 cached posts beside an
// empty one; the goal is at most twice the empty month. Then the steps of
// a cache of 50,000 posts (a busy 125 a day, the selected day's list
// included) beside one of 40: switching the calendar to week mode and
// turning back a week, each as its longest stall of the interface thread
// and its time to the frame with the new window's posts; the goal is 1.5
// times the 40 posts. The median of a few runs each; the last line is the
// steps' worst stall ratio.
//
//   QT_QPA_PLATFORM=offscreen TZ=Europe/Berlin ./bench/bench_calendar [runs]

#include "base/format.h"
#include "bench_support.h"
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
#include <functional>
#include <memory>
#include <vector>

namespace {

// Fills the cache with `count` posts spread over the shown month's window,
// or evenly over `spanDays` around today.
void seed(AppDb &db, int count, int spanDays = 0) {
    QList<CachedEntity> rows;
    QList<json> clients;
    for (int c = 0; c < 6; ++c) {
        json client = fake::serverClient(QStringLiteral("c%1").arg(c), QStringLiteral("Client %1").arg(c));
        rows.append(CachedEntity{QStringLiteral("client"), QStringLiteral("c%1").arg(c), std::nullopt, std::nullopt,
                                 std::nullopt, client});
    }
    const QDate today = QDate::currentDate();
    const Instant start =
        spanDays > 0 ? format::fromZone(QString(), today.year(), today.month(), today.day(), 0, 0)
                           .plusSeconds(-std::int64_t(spanDays / 2) * 86400)
                     : format::fromZone(QString(), today.year(), today.month(), 1, 0, 0).plusSeconds(-10 * 86400);
    const std::int64_t span = std::int64_t(spanDays > 0 ? spanDays : 50) * 86400;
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

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A cache of seeded posts and the application state over it (the clients'
// list read, as the signed-in app has it), then the calendar screen in a
// wide window once `show` is called.
struct CalendarRig {
    QTemporaryDir dir;
    fake::MemoryMessenger messenger;
    TokenStore tokens{&messenger};
    AppDb db{dir.filePath(QStringLiteral("cache.sqlite"))};
    std::unique_ptr<AppState> state;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    CalendarState *calendar = nullptr;

    CalendarRig(int posts, int spanDays) {
        seed(db, posts, spanDays);
        state = std::make_unique<AppState>(&db, &tokens, AppSettings{}, &messenger);
        runFor(200);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(1400, 1000);
        window.show();
    }
    ~CalendarRig() { root.reset(); }

    bool show() {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Marrowby.Calendar\nCalendarScreen {}",
                          QUrl(QStringLiteral("bench.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return false;
        }
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(1400, 1000));
        calendar = root->property("calendar").value<CalendarState *>();
        return true;
    }
};

// Milliseconds from creating the screen to the first frame after its
// window's posts arrived.
double timeFirstFrame(int posts) {
    CalendarRig rig(posts, 0);
    QElapsedTimer clock;
    clock.start();
    if (!rig.show())
        return -1;
    PostDaysEntry *shown = rig.state->postDaysProvider(rig.calendar->daysFilter(rig.calendar->page()));

    double at = -1;
    QEventLoop loop;
    QObject::connect(
        &rig.window, &QQuickWindow::frameSwapped, &loop,
        [&] {
            const bool drawn = shown->current() && (posts == 0 || rig.calendar->shownPostCount() > 0);
            if (at < 0 && drawn) {
                at = double(clock.nsecsElapsed()) / 1e6;
                loop.quit();
            }
        },
        Qt::QueuedConnection);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    rig.window.requestUpdate();
    // Frames come as the scene changes; keep asking until the posts are in.
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout, &rig.window, &QQuickWindow::requestUpdate);
    ask.start(5);
    loop.exec();
    return at;
}

// The longest time the interface thread went without turning its event loop.
class StallWatch {
public:
    StallWatch() {
        _tick.setInterval(1);
        QObject::connect(&_tick, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            _longest = std::max(_longest, now - _last);
            _last = now;
        });
    }
    void start() {
        _clock.start();
        _last = 0;
        _longest = 0;
        _tick.start();
    }
    double stopMs() {
        _tick.stop();
        return double(std::max(_longest, _clock.nsecsElapsed() - _last)) / 1e6;
    }

private:
    QTimer _tick;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _longest = 0;
};

struct Step {
    double stallMs = -1;
    double frameMs = -1;
};

// Runs `act` on the shown screen and waits for the first frame after the
// window it asks for has delivered and been laid out.
Step timeStep(QQuickWindow &window, AppState &state, CalendarState *calendar, const std::function<void()> &act) {
    Step step;
    StallWatch stalls;
    QElapsedTimer clock;
    stalls.start();
    clock.start();
    act();
    PostDaysEntry *shown = state.postDaysProvider(calendar->daysFilter(calendar->page()));
    bool delivered = false;
    QEventLoop loop;
    QMetaObject::Connection frames = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &loop,
        [&] {
            // The frame after the one that first saw the result: the
            // calendar lays a result out on the turn after it arrives.
            if (delivered && step.frameMs < 0) {
                step.frameMs = double(clock.nsecsElapsed()) / 1e6;
                loop.quit();
            }
            delivered = delivered || shown->current().has_value();
            window.requestUpdate();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    window.requestUpdate();
    loop.exec();
    QObject::disconnect(frames);
    // What the step set going (the slide, rows made on later frames) counts too.
    runFor(400);
    step.stallMs = stalls.stopMs();
    return step;
}

// The calendar in a wide window over a cache of `posts`: to week mode, then
// a week back.
std::vector<Step> timeSteps(int posts) {
    CalendarRig rig(posts, posts > 1000 ? 400 : 14);
    if (!rig.show())
        return {};
    // The month and today's list on screen, as a user has them.
    runFor(1500);
    QQuickItem *root = rig.root.get();
    std::vector<Step> steps;
    steps.push_back(timeStep(rig.window, *rig.state, rig.calendar, [&] {
        QMetaObject::invokeMethod(root, "setMode", Q_ARG(QVariant, QVariant(QStringLiteral("week"))));
    }));
    steps.push_back(timeStep(rig.window, *rig.state, rig.calendar, [&] {
        QMetaObject::invokeMethod(root, "showPage", Q_ARG(QVariant, QVariant(rig.calendar->page() - 1)),
                                  Q_ARG(QVariant, QVariant(280)));
    }));
    return steps;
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
    std::printf("  first frame ratio     : %8.2f (goal 2)\n", fullMs / emptyMs);
    double worst = 0;

    const char *names[] = {"to week mode", "a week back"};
    std::vector<double> stall[2][2], frame[2][2];
    for (int i = 0; i < runs; ++i) {
        for (int size = 0; size < 2; ++size) {
            const std::vector<Step> steps = timeSteps(size == 0 ? 40 : 50000);
            if (steps.size() != 2 || steps[0].frameMs < 0 || steps[1].frameMs < 0) {
                std::fprintf(stderr, "steps run %d failed\n", i + 1);
                return 1;
            }
            for (int s = 0; s < 2; ++s) {
                stall[s][size].push_back(steps[s].stallMs);
                frame[s][size].push_back(steps[s].frameMs);
            }
        }
    }
    std::printf("calendar steps, 50,000 posts beside 40, median of %d runs (longest stall / frame with the posts)\n",
                runs);
    for (int s = 0; s < 2; ++s) {
        const double stall40 = bench::median(stall[s][0]), stallMany = bench::median(stall[s][1]);
        const double frame40 = bench::median(frame[s][0]), frameMany = bench::median(frame[s][1]);
        std::printf("  %-13s: 40: %7.1f ms / %7.1f ms   50,000: %7.1f ms / %7.1f ms   stall ratio %5.2f\n", names[s],
                    stall40, frame40, stallMany, frameMany, stallMany / stall40);
        worst = std::max(worst, stallMany / stall40);
    }
    // The steps' worst stall ratio (goal 1.5).
    std::printf("ratio %.2f\n", worst);
    return 0;
}
