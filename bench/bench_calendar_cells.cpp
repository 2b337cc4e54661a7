// The interface thread's CPU time for the month grid's 42 wide day cells,
// every one full (three chips and "+N more"): making the grid, its first
// frame, and turning its page to the next month's days (the cells refilled)
// with the frame after. Each beside the same steps for a grid of 42 plain
// rectangles with one Text each, whose text follows the page. The median of
// a few runs each; the last line is making's ratio to the plain grid.
//
//   QT_QPA_PLATFORM=offscreen TZ=Europe/Berlin ./bench/bench_calendar_cells [runs]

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

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double timed(const std::function<void()> &step) {
    const double start = cpuMs();
    step();
    return cpuMs() - start;
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Five posts on every day from two months back to two months ahead, from
// six clients, some failed: every cell of the shown page and its
// neighbours has three chips and "+2 more".
void seed(AppDb &db) {
    QList<CachedEntity> rows;
    for (int c = 0; c < 6; ++c) {
        json client = fake::serverClient(QStringLiteral("c%1").arg(c), QStringLiteral("Client %1").arg(c));
        client["color"] = QStringLiteral("#%1").arg(0x204080 + c * 0x1f2f3f, 6, 16, QLatin1Char('0')).toStdString();
        rows.append(CachedEntity{QStringLiteral("client"), QStringLiteral("c%1").arg(c), std::nullopt, std::nullopt,
                                 std::nullopt, client});
    }
    const QDate today = QDate::currentDate();
    int n = 0;
    for (QDate day = today.addDays(-75); day <= today.addDays(75); day = day.addDays(1))
        for (int i = 0; i < 5; ++i, ++n) {
            const Instant at = format::fromZone(QString(), day.year(), day.month(), day.day(), 8 + 2 * i, 15 * i);
            const QString status = n % 9 == 0 ? QStringLiteral("failed") : QStringLiteral("scheduled");
            const Post post = Post::fromJson(
                fake::serverPost(QStringLiteral("p%1").arg(n), QStringLiteral("c%1").arg(n % 6), status, 1, at, at,
                                 QStringLiteral("Post number %1 with a caption longer than its chip").arg(n)));
            rows.append(CachedEntity{QStringLiteral("post"), post.id, post.clientId, post.status,
                                     post.scheduledAt.value_or(post.createdAt), post.toJson()});
        }
    fake::await(db.upsertAll(rows));
}

struct Figures {
    std::vector<double> make, frame, turn, turnFrame;
};

const char *const cellsQml = "import QtQuick\nimport Marrowby.Calendar\nCalendarMonthGrid {}";
const char *const plainQml =
    "import QtQuick\n"
    "Grid {\n"
    "    id: grid\n"
    "    property var calendar\n"
    "    property int page\n"
    "    property bool wide\n"
    "    columns: 7\n"
    "    Repeater {\n"
    "        model: 42\n"
    "        Rectangle {\n"
    "            required property int index\n"
    "            width: grid.width / 7\n"
    "            height: grid.height / 6\n"
    "            radius: 10\n"
    "            color: \"white\"\n"
    "            Text { text: grid.page * 100 + index }\n"
    "        }\n"
    "    }\n"
    "}\n";

struct Rig {
    QTemporaryDir dir;
    fake::MemoryMessenger messenger;
    TokenStore tokens{&messenger};
    AppDb db{dir.filePath(QStringLiteral("cache.sqlite"))};
    std::unique_ptr<AppState> state;
    std::unique_ptr<CalendarState> calendar;
    QQmlEngine engine;
    QQuickWindow window;

    Rig() {
        seed(db);
        state = std::make_unique<AppState>(&db, &tokens, AppSettings{}, &messenger);
        runFor(200);
        calendar = std::make_unique<CalendarState>(state.get());
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(1200, 760);
        window.show();
    }

    // Whether the shown page and the next are read, each day full.
    bool read() {
        for (int page : {calendar->page(), calendar->page() + 1})
            for (const QVariant &day : calendar->pageDays(page))
                if (calendar->dayInfo(day.toMap().value(QStringLiteral("key")).toInt(), 3)
                        .value(QStringLiteral("more"))
                        .toInt() < 1)
                    return false;
        return true;
    }

    // One run of the steps over a grid made from `qml`.
    bool run(QQmlComponent &component, Figures &figures) {
        const int page = calendar->page();
        std::unique_ptr<QQuickItem> grid;
        figures.make.push_back(timed([&] {
            QObject *made = component.createWithInitialProperties(
                {{QStringLiteral("calendar"), QVariant::fromValue<QObject *>(calendar.get())},
                 {QStringLiteral("page"), page},
                 {QStringLiteral("wide"), true},
                 {QStringLiteral("width"), 1176},
                 {QStringLiteral("height"), 720}});
            grid.reset(qobject_cast<QQuickItem *>(made));
            if (grid)
                grid->setParentItem(window.contentItem());
        }));
        if (!grid) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return false;
        }
        figures.frame.push_back(timed([&] { window.grabWindow(); }));
        figures.turn.push_back(timed([&] { grid->setProperty("page", page + 1); }));
        figures.turnFrame.push_back(timed([&] { window.grabWindow(); }));
        grid.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    }
};

}  // namespace

int main(int argc, char **argv) {
    QGuiApplication application(argc, argv);
    theme::loadFonts();
    const int runs = argc >= 2 ? std::max(1, QByteArray(argv[1]).toInt()) : 15;
    Rig rig;
    for (int i = 0; i < 500 && !rig.read(); ++i)
        runFor(20);
    if (!rig.read()) {
        std::fprintf(stderr, "the calendar's days were not read\n");
        return 1;
    }
    QQmlComponent cells(&rig.engine), plain(&rig.engine);
    cells.setData(cellsQml, QUrl(QStringLiteral("cells.qml")));
    plain.setData(plainQml, QUrl(QStringLiteral("plain.qml")));
    Figures cellFigures, plainFigures, warm;
    // One of each first: compiling and the first use of each type count in no figure.
    if (!rig.run(cells, warm) || !rig.run(plain, warm))
        return 1;
    for (int i = 0; i < runs; ++i)
        if (!rig.run(cells, cellFigures) || !rig.run(plain, plainFigures))
            return 1;
    std::printf("42 full wide day cells beside 42 plain rectangles with one Text, interface thread CPU, median of %d\n",
                runs);
    const auto line = [](const char *name, const std::vector<double> &mine, const std::vector<double> &base) {
        std::printf("  %-22s: %7.2f ms   plain %7.2f ms\n", name, bench::median(mine), bench::median(base));
    };
    line("make", cellFigures.make, plainFigures.make);
    line("first frame", cellFigures.frame, plainFigures.frame);
    line("turn a page", cellFigures.turn, plainFigures.turn);
    line("frame after the turn", cellFigures.turnFrame, plainFigures.turnFrame);
    std::printf("ratio %.2f\n", bench::median(cellFigures.make) / bench::median(plainFigures.make));
    return 0;
}
