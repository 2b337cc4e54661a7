/*
 * Tests the calendar at three depths: its state object alone, its screen in a window, and the
 * signed-in app started over a filled cache. Rig, Screen and CachedStart provide these; a test
 * puts clients and posts into the cache and waits until the days or items show them, because
 * reads, layout and animations finish later in the event loop. Time comes from a replaceable
 * process-wide clock, which the fixtures set and their destructors clear. Pages are numbered so
 * that the one with today's date is 1200 in both month and week mode.
 */
#include "base/format.h"
#include "base/view_urls.h"
#include "core/theme/theme.h"
#include "features/calendar/calendar_state.h"
#include "state/list_models.h"
#include "state/providers.h"
#include "state/state_fixture.h"
#include "support/fail_on_warnings.h"
#include "support/local_zone.h"
#include "ui/kit_harness.h"
#include "ui/visual_tree.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>
#include <QTest>

#include <functional>

#include <memory>

namespace {

// Monday 14 December 2026, 10:00 in Berlin (the suites' local zone).
constexpr Instant mondayMorning = Instant::fromUtc(2026, 12, 14, 9, 0);

// An empty zone means device time, which the tests set to Berlin: local(2026, 12, 14, 9) is 08:00
// UTC.
Instant local(int year, int month, int day, int hour = 0, int minute = 0) {
    return format::fromZone(QString(), year, month, day, hour, minute);
}

// Midnight in Berlin as a plain number of microseconds, the form in which the data tables carry
// instants.
qint64 us(int year, int month, int day) { return qint64(local(year, month, day).micros()); }

// The Julian day number, by which the calendar identifies a day in dayInfo and in a cell's dayKey.
int key(int year, int month, int day) { return int(QDate(year, month, day).toJulianDay()); }

// The creation time lies 30 days before the tests' Monday, on 14 November. Tests in which that
// time matters overwrite created_at themselves.
json post(const QString &id, const QString &status, std::optional<Instant> scheduled,
          const QString &clientId = QStringLiteral("c1"), const QString &caption = QStringLiteral("hi")) {
    return fake::serverPost(id, clientId, status, 1, scheduled, mondayMorning.plusSeconds(-30 * 86400), caption);
}

// The client has no posting times, which the calendar tests do not need; its colour is what chips
// and dots are checked against.
json colouredClient(const QString &id, const QString &color, const QString &zone = QStringLiteral("Europe/Berlin")) {
    json c = fake::serverClient(id, QStringLiteral("Client ") + id, false, {}, zone);
    c["color"] = color.toStdString();
    return c;
}

QStringList ids(const QList<Post> &posts) {
    QStringList out;
    for (const Post &p : posts)
        out.append(p.id);
    return out;
}

// A calendar over a cache the test fills, with the clock held still.
struct Rig {
    fake::StateFixture fixture;
    std::unique_ptr<CalendarState> calendar;
    // The clock reads this member on every call, so assigning to it moves time for the state under
    // test without replacing the clock.
    Instant now = mondayMorning;

    // The zone and the clock come before the state and the calendar, which take today's date from
    // them when they are made.
    explicit Rig(Instant at = mondayMorning) : now(at) {
        fake::useBerlinAsLocalZone();
        Instant::clock() = [this] { return now; };
        fixture.start(QString());
        calendar = std::make_unique<CalendarState>(fixture.state.get());
    }
    // The calendar uses the fixture's state through a plain pointer, so it goes first. The clock
    // must be cleared because its function points at this object.
    ~Rig() {
        calendar.reset();
        Instant::clock() = nullptr;
    }

    // Waits for the number of clients to equal the list's length. A second call must therefore
    // repeat the clients already cached, as newPostNeedsAnActiveClient does with its archived one.
    void clients(const QList<json> &list) {
        fixture.cacheClients(list);
        QVERIFY(fake::waitUntil([&] { return fixture.state->clientsProvider()->count() == list.size(); }));
    }
    void selectClient(const QString &id) {
        fixture.state->selectedClientIdProvider()->select(std::optional<QString>(id));
        // The client's zone arriving in the calendar is the sign that the selection went through.
        // The client therefore has to be cached, with a zone, before it is selected.
        QVERIFY(fake::waitUntil([&] { return calendar->zone() != QString() || id.isEmpty(); }));
    }
    // Caches the posts and waits until the shown page and its neighbours
    // hold `expected` of them.
    void posts(const QList<json> &list, int expected) {
        fixture.cachePosts(list);
        settle(expected);
    }
    // Counts posts by walking the days from the start of the previous page's grid to the end of
    // the next one's. Month grids overlap, and going by days counts a shared day once. On month
    // page 1200 that is 26 October to 7 February.
    int known() const {
        const int page = calendar->page();
        int n = 0;
        for (QDate day = calendar->firstDayOf(page - 1);
             day < calendar->firstDayOf(page + 1).addDays(calendar->dayCountOf()); day = day.addDays(1))
            n += calendar->postCountOn(day);
        return n;
    }
    // The total must match exactly. A post without a day, or one outside these three pages, is not
    // seen here, so callers leave it out of the expected number.
    void settle(int expected) {
        QVERIFY2(fake::waitUntil([&] { return known() == expected; }), "the days' posts did not arrive");
    }
};

bool shown(QQuickItem *item) { return shownItem(item); }

// The calendar screen in a window of the given width over the rig's state.
struct Screen {
    QmlScene scene;
    QQuickItem *root = nullptr;
    CalendarState *calendar = nullptr;

    // `screenWidth` below `width`: the calendar beside the sidebar and the inspector.
    explicit Screen(int width, int screenWidth = 0, int height = 1000) : scene(width, height) {
        // If the QML fails to load, root and calendar stay null; the tests check screen.calendar
        // before they touch anything else.
        root = scene.load("import Marrowby.Calendar\nCalendarScreen {}");
        if (root && screenWidth > 0)
            root->setWidth(screenWidth);
        if (root) {
            // The state object the screen itself uses. Tests of the screen read and drive this
            // one, not rig.calendar.
            calendar = root->property("calendar").value<CalendarState *>();
            scene.show();
        }
    }
    QQuickItem *find(const QString &name) const { return scene.find<QQuickItem>(name); }
    // The cell of a day on the page the pager shows.
    QQuickItem *cell(int dayKey) const { return dayCellOnPage(root, find(QStringLiteral("pager")), dayKey); }
    // Calls the item's action function directly, so no mouse position is involved and a turn still
    // under way does not get in the way.
    void run(const QString &name) {
        QQuickItem *item = find(name);
        QVERIFY2(item, qPrintable(name));
        QJSValue action = item->property("action").value<QJSValue>();
        QVERIFY(action.isCallable());
        action.call();
    }
    // The page at the pager's left edge, with the share of the next showing.
    double settledPage() const { return find(QStringLiteral("pager"))->property("position").toDouble(); }
    // Clicks "Month" or "Week" on the mode switch.
    void pickMode(const QString &mode) {
        // The click lands in the middle of the left half for the month and of the right half for
        // the week, at a quarter and three quarters of the switch's width.
        QQuickItem *modes = find(QStringLiteral("modeSwitch"));
        const double at = mode == QLatin1String("week") ? 0.75 : 0.25;
        QTest::mouseClick(&scene.window, Qt::LeftButton, {},
                          modes->mapToScene(QPointF(modes->width() * at, modes->height() / 2)).toPoint());
    }
};

// One client and `count` of its posts an hour apart from 06:00 on Monday
// 14 December, the rig's today.
void hourlyPosts(Rig &rig, int count) {
    // With a count of 8 the posts run from 06:00 to 13:00, so five of them are due at the rig's
    // 10:00. Counts above 18 would run past midnight into the next day.
    rig.clients({colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E"))});
    QList<json> list;
    for (int i = 0; i < count; ++i)
        list.append(post(QStringLiteral("t%1").arg(i), QStringLiteral("scheduled"), local(2026, 12, 14, 6 + i)));
    rig.posts(list, count);
}

// The cells of the page the pager shows, left to right and top to bottom.
QList<QQuickItem *> shownCells(QQuickItem *root) {
    QList<QQuickItem *> out;
    const QList<QQuickItem *> pagers = itemsNamed(root, QStringLiteral("pager"));
    if (pagers.isEmpty())
        return out;
    QQuickItem *pager = pagers.first();
    // The pager also holds the pages beside the shown one. A point one pixel inside the cell
    // decides: at rest, the first cell of the next page lies at width + 1 and is left out, and
    // those of the previous page have a negative x.
    for (QQuickItem *item : itemsNamed(pager, QStringLiteral("dayCell"))) {
        const QPointF at = item->mapToItem(pager, QPointF(1, 1));
        if (shown(item) && at.x() >= 0 && at.x() < pager->width())
            out.append(item);
    }
    // Cells whose tops differ by at most a pixel count as one row and are ordered by x, so
    // rounding in the layout cannot mix up the days.
    std::sort(out.begin(), out.end(), [&](QQuickItem *a, QQuickItem *b) {
        const QPointF pa = a->mapToItem(pager, QPointF()), pb = b->mapToItem(pager, QPointF());
        return pa.y() < pb.y() - 1 || (qAbs(pa.y() - pb.y()) <= 1 && pa.x() < pb.x());
    });
    return out;
}

// A cell shows posts as chips (wide) or client dots (narrow).
int postMarks(QQuickItem *cell) {
    return int(shownNamed(cell, QStringLiteral("miniChip")).size() +
               shownNamed(cell, QStringLiteral("clientDot")).size());
}

// Draws the window the first time `when` holds, looking every couple of
// milliseconds for up to five seconds (a null image if it never does): a
// frame part way through an animation, laid out as the window draws it.
QImage grabOnce(QQuickWindow &window, const std::function<bool()> &when) {
    // qWait runs the event loop, so the animation goes on between looks. The picture is taken
    // directly after the condition held, and values the condition stored on the way, such as a
    // scroll position, belong to that moment.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        QTest::qWait(2);
        if (when())
            return window.grabWindow();
    }
    return QImage();
}

void clickCentre(QQuickWindow *window, QQuickItem *item) {
    QTest::mouseClick(window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// Drags the finger two thirds of the way across, right to left.
void swipeLeft(QQuickWindow *window, QQuickItem *item) {
    // The drag starts at 80 percent of the width and ends at about 13 percent, so both ends stay
    // inside the item. For a width of 900 that is 600 pixels in 12 steps of 50, with 16 ms between
    // them, so it arrives as a movement and not as a jump.
    const QPoint start = item->mapToScene(QPointF(item->width() * 0.8, item->height() / 2)).toPoint();
    const int distance = int(item->width() * 2 / 3);
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 12; ++step)
        QTest::mouseMove(window, start - QPoint(distance * step / 12, 0), 16);
    QTest::mouseRelease(window, Qt::LeftButton, {}, start - QPoint(distance, 0), 16);
}

// The signed-in app started over a cache that already holds the clients and
// posts (the server answers the same), shown as start-up shows it: the
// calendar is the first page.
struct CachedStart {
    fake::StateFixture fixture;
    std::unique_ptr<QQuickView> view;
    Instant now = mondayMorning;

    // The cache is filled before the sign-in starts, which makes this a returning start. The
    // server's posts route then answers with the same posts, so the first sync does not change
    // what is shown.
    CachedStart(const QList<json> &clients, const QList<json> &posts) {
        fake::useBerlinAsLocalZone();
        theme::loadFonts();
        Instant::clock() = [this] { return now; };
        json clientArray = json::array(), postArray = json::array();
        for (const json &c : clients)
            clientArray.push_back(c);
        for (const json &p : posts)
            postArray.push_back(p);
        fixture.serveServer(clientArray);
        fixture.server.on("GET", QStringLiteral("/api/posts"), fake::Response::ofJson(200, fake::page(postArray)));
        fixture.cacheClients(clients);
        fixture.cachePosts(posts);
        fixture.startSignedIn();
    }
    // The window goes first because its items use the state; the fixture then settles while the
    // clock is still set.
    ~CachedStart() {
        view.reset();
        fixture.quiesce();
        Instant::clock() = nullptr;
    }
    // Returns the root item, or null if the window does not appear in time. It has to run before
    // find(), which looks through this view.
    QQuickItem *show(int width, int height) {
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(width, height);
        view->setSource(views::url(QStringLiteral("Shell"), QStringLiteral("TamberApp")));
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view->rootObject();
    }
    // Looks at visible items only and gives null when there are none, so a test can wait on it
    // until something has appeared.
    QQuickItem *find(const QString &name) const {
        const QList<QQuickItem *> found = visibleItemsNamed(view->rootObject(), name);
        return found.isEmpty() ? nullptr : found.first();
    }
};

}  // namespace

class TestCalendar : public QObject {
    Q_OBJECT
private slots:
    void init() { fake::failOnWarnings(); }
    void initTestCase() { fake::useBerlinAsLocalZone(); }

    // A page reads its grid's days, each from its midnight in the zone;
    // the selected day's list reads that day alone.
    void pageWindows_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("page");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<QString>("title");
        // Each row gives the first midnight shown and the midnight after the last day. December's
        // grid starts on Monday 30 November, and 42 days later is 11 January, so 10 January is the
        // last day shown.
        QTest::newRow("this month") << "month" << 1200 << us(2026, 11, 30) << us(2027, 1, 11) << "December 2026";
        QTest::newRow("next month") << "month" << 1201 << us(2026, 12, 28) << us(2027, 2, 8) << "January 2027";
        QTest::newRow("a year back") << "month" << 1188 << us(2025, 12, 1) << us(2026, 1, 12) << "December 2025";
        // 1 February 2027 is a Monday: the grid's 42 days end on 14 March.
        QTest::newRow("February 2027") << "month" << 1202 << us(2027, 2, 1) << us(2027, 3, 15) << "February 2027";
        // Week pages count weeks from the same 1200, so page 1202 means two weeks ahead here and
        // two months ahead above. The title names the last day itself, one before the end of the
        // window.
        QTest::newRow("this week") << "week" << 1200 << us(2026, 12, 14) << us(2026, 12, 21) << "Dec 14 – Dec 20";
        QTest::newRow("week before") << "week" << 1199 << us(2026, 12, 7) << us(2026, 12, 14) << "Dec 7 – Dec 13";
        QTest::newRow("week across the year")
            << "week" << 1202 << us(2026, 12, 28) << us(2027, 1, 4) << "Dec 28 – Jan 3";
    }
    void pageWindows() {
        QFETCH(QString, mode);
        QFETCH(int, page);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(QString, title);
        Rig rig;
        // The mode comes first, because setMode chooses a page of its own for the selected day.
        rig.calendar->setMode(mode);
        rig.calendar->setPage(page);
        const PostDaysFilter days = rig.calendar->daysFilter(page);
        // There is one bound more than there are days: every day's start and, at the end, the
        // close of the last one, 43 for a month and 8 for a week.
        QCOMPARE(days.bounds.size(), (mode == "month" ? 42 : 7) + 1);
        QCOMPARE(models::formatInstant(days.bounds.first()), models::formatInstant(Instant::fromMicros(from)));
        QCOMPARE(models::formatInstant(days.bounds.last()), models::formatInstant(Instant::fromMicros(to)));
        QCOMPARE(days.clientId, std::nullopt);
        QCOMPARE(rig.calendar->periodTitle(), title);
        // Paging never moves the selection.
        QCOMPARE(rig.calendar->selected(), QDate(2026, 12, 14));
        // The selected day is still today, whatever page is shown, so its query runs from Monday's
        // midnight to Tuesday's.
        const PostQuery day = rig.calendar->dayQuery();
        QCOMPARE(models::formatInstant(*day.from), models::formatInstant(local(2026, 12, 14)));
        QCOMPARE(models::formatInstant(*day.to), models::formatInstant(local(2026, 12, 15)));
        QVERIFY(day.byDayTime);
        QCOMPARE(day.statuses, QString());
        QCOMPARE(day.descending, false);
        // The cap on one day's list. busyMonthShowsEveryDay goes past this number within a month
        // to show that the grid is not bound by it.
        QCOMPARE(day.limit, 3000);
    }

    // The chosen client narrows both reads, the grid's and the day list's, and its zone becomes
    // the calendar's. The posts then need no client name, so showClient turns false.
    void queryFollowsTheSelectedClient() {
        Rig rig;
        rig.clients({colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E"))});
        rig.selectClient(QStringLiteral("c1"));
        QCOMPARE(rig.calendar->daysFilter(1200).clientId, std::optional<QString>(QStringLiteral("c1")));
        QCOMPARE(rig.calendar->dayQuery().clientId, std::optional<QString>(QStringLiteral("c1")));
        QCOMPARE(rig.calendar->zone(), QStringLiteral("Europe/Berlin"));
        QVERIFY(!rig.calendar->showClient());
    }

    // A post at 20:00 UTC is on the next day, at 06:00, for a client 10 hours
    // ahead; with all clients it stays on its day in device time.
    void placesPostsInTheClientsZone_data() {
        QTest::addColumn<bool>("clientSelected");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("header");
        // The same instant, 20:00 UTC on the 15th, is 06:00 on the 16th in Brisbane and 21:00 on
        // the 15th in Berlin. The zone is named in the header when a client is selected.
        QTest::newRow("client 10 hours ahead") << true << QDate(2026, 12, 16) << "06:00"
                                               << "Wednesday, December 16 · Brisbane time";
        QTest::newRow("all clients") << false << QDate(2026, 12, 15) << "21:00"
                                     << "Tuesday, December 15";
    }
    void placesPostsInTheClientsZone() {
        QFETCH(bool, clientSelected);
        QFETCH(QDate, day);
        QFETCH(QString, time);
        QFETCH(QString, header);
        Rig rig;
        rig.clients(
            {colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E"), QStringLiteral("Australia/Brisbane"))});
        if (clientSelected)
            rig.selectClient(QStringLiteral("c1"));
        rig.posts({post(QStringLiteral("p1"), QStringLiteral("scheduled"), Instant::fromUtc(2026, 12, 15, 20, 0))}, 1);
        QCOMPARE(ids(rig.calendar->firstPostsOn(day)), QStringList{"p1"});
        // The chip's time must follow the same zone as its day; a chip showing 21:00 on the 16th
        // would mix the two.
        const QVariantMap info = rig.calendar->dayInfo(int(day.toJulianDay()), 3);
        const QVariantMap chip = info.value("chips").toList().value(0).toMap();
        QCOMPARE(chip.value("time").toString(), time);
        QCOMPARE(chip.value("color").value<QColor>(), QColor(QStringLiteral("#E4572E")));
        rig.calendar->select(day);
        QCOMPARE(rig.calendar->dayHeader(), header);
        // The grid's days have arrived by now, but the day's list is a read of its own that starts
        // with the selection, so this waits.
        QTRY_COMPARE(ids(rig.calendar->selectedPosts()), QStringList{"p1"});
    }

    // Days are found from the zone's midnights; around a clock change each
    // post still lands on the date its zone shows.
    void placesPostsAcrossClockChanges_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<int>("page");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QDate>("day");
        // The rows are given in UTC because a local time would be ambiguous in the hour that a
        // clock change repeats.
        const auto utc = [](int month, int day, int hour, int minute) {
            return qint64(Instant::fromUtc(2027, month, day, hour, minute).micros());
        };
        // Berlin springs forward on 28 March 2027 at 02:00.
        QTest::newRow("before a short night") << "" << 1203 << utc(3, 27, 22, 59) << QDate(2027, 3, 27);
        // 23:30 UTC is 00:30 on the 28th, as Berlin is still at UTC+1. The row before, 22:59 UTC,
        // is 23:59 on the 27th, so the two lie on either side of midnight.
        QTest::newRow("just after its midnight") << "" << 1203 << utc(3, 27, 23, 30) << QDate(2027, 3, 28);
        // This is the moment of the change itself: 01:00 UTC reads 03:00 in Berlin. The 28th has
        // 23 hours, so adding 24 hours to its midnight would miss the next one.
        QTest::newRow("after the change") << "" << 1203 << utc(3, 28, 1, 0) << QDate(2027, 3, 28);
        // Santiago goes back from 00:00 on 4 April 2027 to 23:00 the day before.
        QTest::newRow("the repeated hour") << "America/Santiago" << 1204 << utc(4, 4, 3, 30) << QDate(2027, 4, 3);
        // Santiago's 3 April lasts 25 hours. 03:30 UTC is the repeated 23:30 of the 3rd, and the
        // 4th begins at 04:00 UTC, so 04:30 UTC is 00:30 on the 4th.
        QTest::newRow("the midnight after it") << "America/Santiago" << 1204 << utc(4, 4, 4, 30) << QDate(2027, 4, 4);
        // Before the change Santiago is at UTC-3, so 02:30 UTC on the 3rd is 23:30 on the 2nd.
        QTest::newRow("the first hour") << "America/Santiago" << 1204 << utc(4, 3, 2, 30) << QDate(2027, 4, 2);
    }
    void placesPostsAcrossClockChanges() {
        QFETCH(QString, zone);
        QFETCH(int, page);
        QFETCH(qint64, at);
        QFETCH(QDate, day);
        Rig rig;
        if (!zone.isEmpty()) {
            rig.clients({colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E"), zone)});
            rig.selectClient(QStringLiteral("c1"));
        }
        // The page is turned before the posts are cached, because the wait for them counts the
        // days around the current page.
        rig.calendar->setPage(page);
        // Posts a week either side widen the window the midnights are read over.
        const Instant when = Instant::fromMicros(at);
        rig.posts({post(QStringLiteral("early"), QStringLiteral("scheduled"), when.plusSeconds(-7 * 86400)),
                   post(QStringLiteral("p"), QStringLiteral("scheduled"), when),
                   post(QStringLiteral("late"), QStringLiteral("scheduled"), when.plusSeconds(7 * 86400))},
                  3);
        QCOMPARE(ids(rig.calendar->firstPostsOn(day)), QStringList{"p"});
        // Checks the table itself: the expected day must also be what the general zone conversion
        // says for this instant.
        QCOMPARE(format::inZone(when, zone).date(), day);
    }

    void whichPostsLandOnWhichDay() {
        Rig rig;
        rig.clients({colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E"))});
        // A published post without a scheduled time has two candidates for its place. They are set
        // an hour apart, 12:00 and 11:00, so that the chip's time shows which one was used.
        json published = post(QStringLiteral("published"), QStringLiteral("published"), std::nullopt);
        published["published_at"] = models::formatInstant(local(2026, 12, 10, 12)).toStdString();
        published["created_at"] = models::formatInstant(local(2026, 12, 10, 11)).toStdString();
        // Its client id is not in the cache, and the caption mixes both kinds of line break.
        json noClient = post(QStringLiteral("stranger"), QStringLiteral("scheduled"), local(2026, 12, 11, 8, 5),
                             QStringLiteral("gone"), QStringLiteral("line one\nline two\r\nthree"));
        // Four posts go in and three are expected: a draft without a date belongs to no day.
        rig.posts(
            {post(QStringLiteral("undated draft"), QStringLiteral("draft"), std::nullopt),
             post(QStringLiteral("dated draft"), QStringLiteral("draft"), local(2026, 12, 12, 9)), published, noClient},
            3);
        QCOMPARE(ids(rig.calendar->firstPostsOn(QDate(2026, 12, 12))), QStringList{"dated draft"});
        // Published without a scheduled time: on the day it went out, at that time.
        QCOMPARE(ids(rig.calendar->firstPostsOn(QDate(2026, 12, 10))), QStringList{"published"});
        QCOMPARE(rig.calendar->dayInfo(key(2026, 12, 10), 3)["chips"].toList()[0].toMap()["time"].toString(),
                 QStringLiteral("12:00"));
        // A client missing from the cache: no dot, still its time and caption on one line.
        const QVariantMap info = rig.calendar->dayInfo(key(2026, 12, 11), 3);
        const QVariantMap chip = info["chips"].toList().value(0).toMap();
        QVERIFY(!chip["color"].isValid());
        QCOMPARE(chip["time"].toString(), QStringLiteral("08:05"));
        // The newline and the carriage return with newline each turn into a single space.
        QCOMPARE(chip["caption"].toString(), QStringLiteral("line one line two three"));
        QVERIFY(info["dots"].toList().isEmpty());
    }

    void dayCells_data() {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QStringList>("clients");
        QTest::addColumn<int>("maxChips");
        QTest::addColumn<int>("chips");
        QTest::addColumn<int>("more");
        QTest::addColumn<int>("dots");
        QTest::addColumn<QString>("label");
        const QStringList five(5, QStringLiteral("scheduled"));
        // Five posts against room for three chips: three are shown and two are counted as more.
        // The posts have four client colours, yet the dots stop at three.
        QTest::newRow("month: five posts")
            << five << QStringList{"c1", "c2", "c3", "c4", "c1"} << 3 << 3 << 2 << 3 << "Tuesday, December 15, 5 posts";
        // The week's cell has room for six, so the five posts leave nothing over. They share one
        // client and so one dot.
        QTest::newRow("week: five posts")
            << five << QStringList{"c1", "c1", "c1", "c1", "c1"} << 6 << 5 << 0 << 1 << "Tuesday, December 15, 5 posts";
        QTest::newRow("one post") << QStringList{"scheduled"} << QStringList{"c2"} << 3 << 1 << 0 << 1
                                  << "Tuesday, December 15, 1 post";
        // The label adds the failure in words after the count, since the failed post is also part
        // of the two.
        QTest::newRow("two, one failed") << QStringList{"failed", "published"} << QStringList{"c1", "c2"} << 3 << 2 << 0
                                         << 2 << "Tuesday, December 15, 2 posts, one failed";
        QTest::newRow("none") << QStringList{} << QStringList{} << 3 << 0 << 0 << 0 << "Tuesday, December 15";
    }
    void dayCells() {
        QFETCH(QStringList, statuses);
        QFETCH(QStringList, clients);
        QFETCH(int, maxChips);
        QFETCH(int, chips);
        QFETCH(int, more);
        QFETCH(int, dots);
        QFETCH(QString, label);
        Rig rig;
        // Room for more than three chips belongs to the week row. 15 December is on page 1200 in
        // either mode, so the rest of the test is the same.
        if (maxChips > 3)
            rig.calendar->setMode(QStringLiteral("week"));
        rig.clients({colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E")),
                     colouredClient(QStringLiteral("c2"), QStringLiteral("#2E86AB")),
                     colouredClient(QStringLiteral("c3"), QStringLiteral("#3BB273")),
                     colouredClient(QStringLiteral("c4"), QStringLiteral("#7768AE"))});
        QList<json> list;
        for (int i = 0; i < statuses.size(); ++i)
            list.append(post(QStringLiteral("p%1").arg(i), statuses[i], local(2026, 12, 15, 9 + i), clients[i],
                             QStringLiteral("post %1").arg(i)));
        // A failed post on the next day. It must not turn the 15th into a failed day, which the
        // rows without a failure would show.
        list.append(post(QStringLiteral("other day"), QStringLiteral("failed"), local(2026, 12, 16, 9)));
        rig.posts(list, int(list.size()));

        const QVariantMap info = rig.calendar->dayInfo(key(2026, 12, 15), maxChips);
        const QVariantList shown = info["chips"].toList();
        QCOMPARE(shown.size(), chips);
        // The posts were made an hour apart in list order, so chip i must be post i; this checks
        // the order as well as the content.
        for (int i = 0; i < chips; ++i) {
            QCOMPARE(shown[i].toMap()["caption"].toString(), QStringLiteral("post %1").arg(i));
            QCOMPARE(shown[i].toMap()["failed"].toBool(), statuses[i] == QLatin1String("failed"));
        }
        QCOMPARE(info["more"].toInt(), more);
        // The count covers the posts that did not get a chip as well: five in the month row, where
        // three are shown.
        QCOMPARE(info["count"].toInt(), int(statuses.size()));
        QCOMPARE(info["failed"].toBool(), statuses.contains(QStringLiteral("failed")));
        // Client colours, each once, in order of first appearance.
        const QVariantList shownDots = info["dots"].toList();
        QCOMPARE(shownDots.size(), dots);
        if (dots > 1)
            QCOMPARE(shownDots[1].value<QColor>(), QColor(QStringLiteral("#2E86AB")));
        QCOMPARE(info["label"].toString(), label);
    }

    // The grid's last day of February 2027 (14 March) shows its posts, also
    // for a client ten hours behind whose evening is the next morning here.
    void februaryGridShowsItsLastDay_data() {
        QTest::addColumn<QString>("zone");
        QTest::newRow("device time") << QString();
        QTest::newRow("ten hours behind") << QStringLiteral("Pacific/Honolulu");
    }
    void februaryGridShowsItsLastDay() {
        QFETCH(QString, zone);
        Rig rig;
        if (!zone.isEmpty()) {
            rig.clients({colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E"), zone)});
            rig.selectClient(QStringLiteral("c1"));
        }
        // For Honolulu, 23:00 on 14 March is 09:00 UTC on the 15th, which is 10:00 in Berlin. A
        // window ending at Berlin's midnight would lose this post.
        const Instant late = format::fromZone(zone, 2027, 3, 14, 23, 0);
        // Cached directly and not through rig.posts(), whose wait looks around the current page;
        // from December the post would be out of reach.
        rig.fixture.cachePosts({post(QStringLiteral("last"), QStringLiteral("scheduled"), late)});
        rig.calendar->setPage(1202);
        const QVariantList days = rig.calendar->pageDays(1202);
        QCOMPARE(days.size(), 42);
        QCOMPARE(days.first().toMap()["key"].toInt(), key(2027, 2, 1));
        QCOMPARE(days.last().toMap()["key"].toInt(), key(2027, 3, 14));
        // 14 March is in February's grid as a filler day, so it is marked as outside the month and
        // must still show its post.
        QVERIFY(!days.last().toMap()["inMonth"].toBool());
        QVERIFY(fake::waitUntil([&] { return rig.calendar->dayInfo(key(2027, 3, 14), 3)["count"].toInt() == 1; }));
    }

    // A month busier than the day list's cap still shows every day's
    // count and first posts, to its last day.
    void busyMonthShowsEveryDay() {
        Rig rig;
        QList<json> list;
        // 3500 posts spread over seven days are 172.8 seconds apart, 500 a day from 30 November to
        // 6 December. The product is worked out in int: 3499 * 604800 is about 2.12 billion, just
        // within range, and an index above 3550 would overflow it.
        for (int i = 0; i < 3500; ++i)
            list.append(post(QStringLiteral("busy%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("scheduled"),
                             local(2026, 11, 30).plusSeconds(i * 7 * 86400 / 3500)));
        // These two come after the 3500 in time. A single read capped at 3000 would end with 5
        // December and never get to them.
        list.append(post(QStringLiteral("late"), QStringLiteral("scheduled"), local(2026, 12, 31, 18)));
        list.append(post(QStringLiteral("later"), QStringLiteral("failed"), local(2026, 12, 31, 20)));
        rig.posts(list, 3502);
        QCOMPARE(rig.calendar->dayInfo(key(2026, 11, 30), 3)["count"].toInt(), 500);
        // Of the day's 500 posts three get a chip, which leaves 497.
        QCOMPARE(rig.calendar->dayInfo(key(2026, 11, 30), 3)["more"].toInt(), 497);
        const QVariantMap last = rig.calendar->dayInfo(key(2026, 12, 31), 3);
        QCOMPARE(last["count"].toInt(), 2);
        QCOMPARE(last["label"].toString(), QStringLiteral("Thursday, December 31, 2 posts, one failed"));
        rig.calendar->select(QDate(2026, 12, 31));
        QTRY_COMPARE(ids(rig.calendar->selectedPosts()), (QStringList{"late", "later"}));
        rig.calendar->select(QDate(2026, 12, 1));
        QTRY_COMPARE(rig.calendar->selectedPosts().size(), 500);
        // Post 500 falls exactly 86400 seconds after the start, on the midnight of 1 December, so
        // it opens that day and post 499 closes the day before.
        QCOMPARE(rig.calendar->selectedPosts().first().id, QStringLiteral("busy0500"));
    }

    // Turned forward and back, each page shows its own days, read as the
    // shown page or taken over from a neighbour.
    void pagingShowsEachPagesDays() {
        Rig rig;
        QList<json> list;
        // Days 1, 4, 7 and so on up to 28 give ten posts in each month from September to December.
        for (int month = 9; month <= 12; ++month)
            for (int day = 1; day <= 28; day += 3)
                list.append(post(QStringLiteral("p%1-%2").arg(month).arg(day), QStringLiteral("scheduled"),
                                 local(2026, month, day, 12)));
        rig.fixture.cachePosts(list);
        // Goes forward, back past the start, and ends with a jump from 1197 to 1199 that leaves
        // out a page. Each page is thereby reached from different neighbours, the case in which a
        // wrong page's days could be taken over.
        for (const int page : {1200, 1201, 1202, 1201, 1200, 1199, 1198, 1197, 1199}) {
            rig.calendar->setPage(page);
            const QDate month = rig.calendar->monthFor(page);
            const int expected = month.year() == 2026 && month.month() >= 9 ? 10 : 0;
            QVERIFY2(fake::waitUntil([&] {
                         int n = 0;
                         // Adds up the month's own days and not the whole grid, whose filler days
                         // may hold a neighbouring month's posts.
                         for (int day = 1; day <= month.daysInMonth(); ++day)
                             n += rig.calendar->postCountOn(QDate(month.year(), month.month(), day));
                         return n == expected;
                     }),
                     qPrintable(month.toString()));
            QCOMPARE(rig.calendar->dayInfo(key(month.year(), month.month(), 1), 3)["count"].toInt(), expected ? 1 : 0);
        }
    }

    void newPostTime_data() {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<qint64>("atMicros");  // -1: no time
        QTest::newRow("a day in the past")
            << qint64(mondayMorning.micros()) << QDate(2026, 12, 13) << QString() << qint64(-1);
        // The rig's clock says 10:00, so nine o'clock today has passed and no time is proposed.
        QTest::newRow("today after nine")
            << qint64(mondayMorning.micros()) << QDate(2026, 12, 14) << QString() << qint64(-1);
        // One minute before nine, today's 09:00 still lies ahead and is offered.
        QTest::newRow("today before nine") << qint64(local(2026, 12, 14, 8, 59).micros()) << QDate(2026, 12, 14)
                                           << QString() << qint64(local(2026, 12, 14, 9).micros());
        QTest::newRow("a later day, device time") << qint64(mondayMorning.micros()) << QDate(2026, 12, 20) << QString()
                                                  << qint64(local(2026, 12, 20, 9).micros());
        // Nine in the morning in New York in December is 14:00 UTC; in device time it would have
        // been 08:00 UTC.
        QTest::newRow("a later day, client's zone")
            << qint64(mondayMorning.micros()) << QDate(2026, 12, 20) << QStringLiteral("America/New_York")
            << qint64(Instant::fromUtc(2026, 12, 20, 14, 0).micros());
    }
    void newPostTime() {
        QFETCH(qint64, now);
        QFETCH(QDate, day);
        QFETCH(QString, zone);
        QFETCH(qint64, atMicros);
        const std::optional<Instant> at =
            atMicros < 0 ? std::nullopt : std::optional<Instant>(Instant::fromMicros(atMicros));
        Rig rig(Instant::fromMicros(now));
        if (!zone.isEmpty()) {
            rig.clients({colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E"), zone)});
            rig.selectClient(QStringLiteral("c1"));
        }
        rig.calendar->select(day);
        QCOMPARE(rig.calendar->newPostInstant(), at);
        const QVariantMap options = rig.calendar->newPostOptions();
        // When no time is proposed the key is missing altogether, instead of being there with an
        // empty value.
        QCOMPARE(options.contains("at"), at.has_value());
        if (at)
            QCOMPARE(options["at"].toDateTime(), at->toDateTime());
        // The tooltip names the selected day in every row, also where the day is past and no time
        // comes with it.
        QCOMPARE(rig.calendar->newPostTooltip(),
                 QStringLiteral("New post on ") + QLocale(QLocale::English).toString(day, "MMM d"));
    }

    void newPostNeedsAnActiveClient() {
        Rig rig;
        QVERIFY(!rig.calendar->canCreate());
        json archived = colouredClient(QStringLiteral("c9"), QStringLiteral("#E4572E"));
        archived["archived"] = true;
        rig.clients({archived});
        QVERIFY(!rig.calendar->canCreate());
        // The archived client is repeated because clients() waits until the cache holds as many as
        // the list. The button then needs one client that is not archived.
        rig.clients({archived, colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E"))});
        QTRY_VERIFY(rig.calendar->canCreate());
    }

    // Today's list: sorted by time, the now line after the posts already due.
    void selectedDayList() {
        Rig rig;
        rig.clients({colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E"))});
        json published = post(QStringLiteral("early"), QStringLiteral("published"), std::nullopt);
        // Placed by when it went out, sorted by when it was made.
        published["published_at"] = models::formatInstant(local(2026, 12, 14, 7)).toStdString();
        published["created_at"] = models::formatInstant(local(2026, 12, 14, 6)).toStdString();
        // The posts are given out of order, and the one for tomorrow is counted by the wait but
        // must stay out of today's list.
        rig.posts({post(QStringLiteral("evening"), QStringLiteral("scheduled"), local(2026, 12, 14, 18)), published,
                   post(QStringLiteral("nine"), QStringLiteral("failed"), local(2026, 12, 14, 9)),
                   post(QStringLiteral("tomorrow"), QStringLiteral("scheduled"), local(2026, 12, 15, 9))},
                  4);
        QVERIFY(rig.calendar->selectedIsToday());
        QCOMPARE(rig.calendar->dayHeader(), QStringLiteral("Today"));
        QTRY_COMPARE(ids(rig.calendar->selectedPosts()), (QStringList{"early", "nine", "evening"}));
        QCOMPARE(rig.calendar->dayPosts()->count(), 3);
        QCOMPARE(rig.calendar->dayPosts()->idAt(0), QStringLiteral("early"));
        // At 10:00 the posts at index 0 and 1 are due and the one at 18:00 is not, so the line
        // stands before index 2.
        QCOMPARE(rig.calendar->nowIndex(), 2);

        // Time passes: the line moves past the evening post on the next look.
        CalendarState::nowTickMs = 30;
        // A second calendar, made after the tick was shortened to 30 ms. It follows the clock
        // without being asked, which the usual 20 seconds would make too slow to wait for.
        CalendarState later(rig.fixture.state.get());
        QTRY_COMPARE(later.selectedPosts().size(), 3);
        rig.now = local(2026, 12, 14, 19);
        QTRY_COMPARE(later.nowIndex(), 3);
        // The tick is a static setting, so it is put back for the calendars of later tests.
        CalendarState::nowTickMs = 20000;

        rig.calendar->select(QDate(2026, 12, 16));
        // Compared without waiting: the old day's posts must be gone as soon as another day is
        // selected, before the new day has been read.
        QCOMPARE(rig.calendar->selectedPosts().size(), 0);
        QCOMPARE(rig.calendar->dayPosts()->count(), 0);
        QCOMPARE(rig.calendar->emptyText(), QStringLiteral("Nothing on this day."));
        rig.calendar->select(QDate(2026, 12, 14));
        // The text depends on which day is selected. It is asked for here although today does have
        // posts.
        QCOMPARE(rig.calendar->emptyText(), QStringLiteral("Nothing scheduled today. Tap New post to plan one."));
    }

    // A new post in the cache reaches the shown days and the day's list.
    void followsTheCache() {
        Rig rig;
        rig.posts({post(QStringLiteral("a"), QStringLiteral("scheduled"), local(2026, 12, 14, 15))}, 1);
        const int before = rig.calendar->revision();
        // Caching adds to what is there, so one new post brings the total to two. The revision is
        // what tells the cells to read their days again, so it must have grown.
        rig.posts({post(QStringLiteral("b"), QStringLiteral("scheduled"), local(2026, 12, 14, 11))}, 2);
        QVERIFY(rig.calendar->revision() > before);
        QTRY_COMPARE(ids(rig.calendar->selectedPosts()), (QStringList{"b", "a"}));
    }

    // The day's list takes a delivery as one change: rows are only added or
    // moved for posts added or moved, none taken out and put back while the
    // change arrives.
    void dayListTakesADeliveryWhole() {
        Rig rig;
        rig.posts({post(QStringLiteral("b"), QStringLiteral("scheduled"), local(2026, 12, 14, 10)),
                   post(QStringLiteral("c"), QStringLiteral("scheduled"), local(2026, 12, 14, 11))},
                  2);
        QTRY_COMPARE(ids(rig.calendar->selectedPosts()), (QStringList{"b", "c"}));
        // The same model object stays in use over the delivery, so its signals show how the change
        // reached the rows.
        PostListModel *list = rig.calendar->dayPosts();
        int inserted = 0, removed = 0;
        // Both counters add up rows, not signals, since a single signal can cover several
        // neighbouring rows.
        connect(list, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
        connect(list, &QAbstractItemModel::rowsRemoved, this,
                [&](const QModelIndex &, int first, int last) { removed += last - first + 1; });
        // One delivery with three changes: a and d are new, and b goes from 10:00 to 12:00 with
        // another caption. c is not mentioned and stays, which makes four.
        rig.posts({post(QStringLiteral("a"), QStringLiteral("scheduled"), local(2026, 12, 14, 8)),
                   post(QStringLiteral("b"), QStringLiteral("scheduled"), local(2026, 12, 14, 12), QStringLiteral("c1"),
                        QStringLiteral("moved")),
                   post(QStringLiteral("d"), QStringLiteral("scheduled"), local(2026, 12, 14, 9))},
                  4);
        QTRY_COMPARE(ids(rig.calendar->selectedPosts()), (QStringList{"a", "d", "c", "b"}));
        QCOMPARE(list->count(), 4);
        // b passes from before c to after it. Taking it out and putting it back would count as one
        // removed and three inserted, so these numbers prove a move.
        QCOMPARE(removed, 0);
        QCOMPARE(inserted, 2);
    }

    void modeSwitchShowsTheSelectedDay_data() {
        QTest::addColumn<QDate>("selected");
        QTest::addColumn<int>("weekPage");
        QTest::addColumn<int>("monthPage");
        // 4 January 2027 is the Monday three weeks after today's, hence 1203, and lies in the next
        // month, hence 1201.
        QTest::newRow("three weeks ahead") << QDate(2027, 1, 4) << 1203 << 1201;
        QTest::newRow("this Sunday") << QDate(2026, 12, 20) << 1200 << 1200;
        // Weeks start on Monday, so the Sunday just before today is already in the previous week,
        // while its month is the same.
        QTest::newRow("the Sunday before") << QDate(2026, 12, 13) << 1199 << 1200;
        QTest::newRow("eight days before") << QDate(2026, 12, 6) << 1198 << 1200;
        QTest::newRow("next year") << QDate(2027, 2, 2) << 1207 << 1202;
        // 30 November 2025 closes the week of 24 November, which starts 385 days, or 55 weeks,
        // before today's: 1200 - 55 is 1145. In months it is 13 back, so 1187.
        QTest::newRow("last year") << QDate(2025, 11, 30) << 1145 << 1187;
    }
    void modeSwitchShowsTheSelectedDay() {
        QFETCH(QDate, selected);
        QFETCH(int, weekPage);
        QFETCH(int, monthPage);
        Rig rig;
        rig.calendar->select(selected);
        // Selecting does not turn the page; the switch does, and it returns the page it went to,
        // so that the pager can be moved there.
        QCOMPARE(rig.calendar->setMode(QStringLiteral("week")), weekPage);
        QCOMPARE(rig.calendar->page(), weekPage);
        QVERIFY(rig.calendar->weekStartFor(weekPage) <= selected);
        QVERIFY(rig.calendar->weekStartFor(weekPage).addDays(6) >= selected);
        QCOMPARE(rig.calendar->setMode(QStringLiteral("month")), monthPage);
        QCOMPARE(rig.calendar->monthFor(monthPage).month(), selected.month());
        QCOMPARE(rig.calendar->selected(), selected);
    }

    void todayReadsTheClockAgain() {
        Rig rig;
        rig.calendar->setPage(1195);
        rig.calendar->select(QDate(2026, 7, 1));
        // The screen stayed open past midnight.
        rig.now = local(2026, 12, 15, 0, 30);
        // The date is kept from the last look at the clock, so it is still the 14th here until
        // goToday reads the time again.
        QCOMPARE(rig.calendar->today(), QDate(2026, 12, 14));
        rig.calendar->goToday();
        QCOMPARE(rig.calendar->today(), QDate(2026, 12, 15));
        QCOMPARE(rig.calendar->selected(), QDate(2026, 12, 15));
        QCOMPARE(rig.calendar->page(), 1200);
        QCOMPARE(rig.calendar->weekdays(), (QStringList{"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"}));
    }

    // A wide month cell shows three chips and "+2 more"; the same day in the
    // week row five chips; a narrow cell three client dots and the danger dot.
    void dayCellsOnScreen_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("screenWidth");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("chips");
        QTest::addColumn<QString>("more");
        QTest::addColumn<int>("dots");
        // The wide layouts expect chips and the narrow ones dots. Of the five posts a month cell
        // shows three chips and counts two more; the week row has room for all five.
        QTest::newRow("wide month") << 1200 << 0 << "month" << 3 << "+2 more" << 0;
        QTest::newRow("wide week") << 1200 << 0 << "week" << 5 << "" << 0;
        QTest::newRow("narrow month") << 600 << 0 << "month" << 0 << "" << 3;
        // A wide window whose calendar has no room for a chip's time and a
        // few words (the inspector open beside it) lays its cells out narrow.
        QTest::newRow("wide window, narrow calendar") << 1200 << 620 << "month" << 0 << "" << 3;
        // With the calendar itself 620 wide, the week row lays out narrow as well, although the
        // window is as wide as in the first rows.
        QTest::newRow("wide window, narrow week") << 1200 << 620 << "week" << 0 << "" << 3;
        QTest::newRow("wide window, room for chips") << 1200 << 900 << "month" << 3 << "+2 more" << 0;
    }
    void dayCellsOnScreen() {
        QFETCH(int, width);
        QFETCH(int, screenWidth);
        QFETCH(QString, mode);
        QFETCH(int, chips);
        QFETCH(QString, more);
        QFETCH(int, dots);
        Rig rig;
        rig.clients({colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E")),
                     colouredClient(QStringLiteral("c2"), QStringLiteral("#2E86AB")),
                     colouredClient(QStringLiteral("c3"), QStringLiteral("#3BB273")),
                     colouredClient(QStringLiteral("c4"), QStringLiteral("#7768AE"))});
        const QStringList clients{"c1", "c2", "c3", "c4", "c1"};
        QList<json> list;
        // The fourth post is the failed one. In the wide month it is hidden behind "+2 more", and
        // the cell's label must mention it all the same.
        for (int i = 0; i < clients.size(); ++i)
            list.append(post(QStringLiteral("p%1").arg(i),
                             i == 3 ? QStringLiteral("failed") : QStringLiteral("scheduled"),
                             local(2026, 12, 15, 9 + i), clients[i]));
        rig.posts(list, 5);
        // The tall window leaves room for the five rows below the calendar, which are counted at
        // the end.
        Screen screen(width, screenWidth, 1600);
        QVERIFY(screen.calendar);
        if (mode == QLatin1String("week")) {
            QJSValue pick = screen.find(QStringLiteral("modeSwitch"))->property("pick").value<QJSValue>();
            pick.call({QJSValue(mode)});
            // The week row is 220 high with chips and 64 with dots, so the resting height shows
            // which layout was chosen. Waiting for it also lets the switch's animation end.
            QTRY_COMPARE(screen.find(QStringLiteral("pager"))->height(), chips > 0 ? 220.0 : 64.0);
        }
        QQuickItem *cell = nullptr;
        // The cell may be made a little later than the screen, so the lookup is repeated until it
        // succeeds. The inner brackets make the assignment the value that is tested.
        QTRY_VERIFY((cell = screen.cell(key(2026, 12, 15))));
        QTRY_COMPARE(int(shownNamed(cell, QStringLiteral("miniChip")).size()), chips);
        const QList<QQuickItem *> moreLines = shownNamed(cell, QStringLiteral("moreLine"));
        QCOMPARE(moreLines.isEmpty(), more.isEmpty());
        if (!more.isEmpty())
            QCOMPARE(moreLines[0]->property("text").toString(), more);
        QCOMPARE(int(shownNamed(cell, QStringLiteral("clientDot")).size()), dots);
        // The failure dot appears together with the client dots and is absent where chips are
        // shown.
        QCOMPARE(shownNamed(cell, QStringLiteral("failureDot")).size() == 1, dots > 0);
        QCOMPARE(cell->property("semanticLabel").toString(),
                 QStringLiteral("Tuesday, December 15, 5 posts, one failed"));

        // A tap selects the day; its posts are listed under the calendar.
        cell->property("tap").value<QJSValue>().call();
        QCOMPARE(screen.calendar->selected(), QDate(2026, 12, 15));
        QTRY_COMPARE(int(shownNamed(screen.root, QStringLiteral("dayPostRow")).size()), 5);
        QCOMPARE(screen.find(QStringLiteral("dayHeader"))->property("text").toString(),
                 QStringLiteral("Tuesday, December 15"));
    }

    // A chip lays out only the start of a long caption; at every width it
    // draws exactly what the whole caption elided draws, whatever the
    // script, the marks, the joined emoji or the width of the characters.
    void chipCaptionDrawsAsTheWholeCaption_data() {
        // The cut column says whether chipCaption may return less than the whole caption. The
        // width is that of the text itself, in pixels.
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        const QString story = QStringLiteral(
            "A long one today, because this story deserves it.  Five years ago we opened with two tables, one oven "
            "and a lot of hope. The first winter was hard: the heating broke twice and the street was dug up for "
            "three months. So: thank you. Come by this weekend for a free pastry. ❤️  #anniversary #community");
        QTest::newRow("a story, narrow") << story << 60 << true;
        QTest::newRow("a story, a chip") << story << 143 << true;
        QTest::newRow("a story, wide") << story << 420 << true;
        // Wider than the caption's full length, so there is nothing to leave out and the text must
        // come back whole.
        QTest::newRow("a story, wider than it") << story << 4000 << false;
        QTest::newRow("emoji soon after the cut")
            << QStringLiteral("Behind the scenes of today's shoot 📸 #behindthescenes #smallbusiness") << 143 << true;
        QTest::newRow("emoji where it cuts")
            << QStringLiteral("Thank you for 10k! 🎉🎉🎉 Thank you for 10k! 🎉🎉🎉 Thank you for 10k! 🎉🎉🎉") << 100 << true;
        // These emoji are several code points held together by joiners. A cut inside one would
        // draw its parts as separate pictures and differ from the whole caption.
        QTest::newRow("joined emoji") << QStringLiteral(
                                             "👨‍👩‍👧‍👦👩🏽‍💻🏳️‍🌈 family day "
                                             "👨‍👩‍👧‍👦👩🏽‍💻🏳️‍🌈 family day "
                                             "👨‍👩‍👧‍👦 and more words after it")
                                      << 90 << true;
        QTest::newRow("CJK")
            << QStringLiteral(
                   "抹茶と和菓子をどうぞ。毎週木曜日の十八時から、お茶会を開いています。どなたでも歓迎します。"
                   "抹茶と和菓子をどうぞ。毎週木曜日の十八時から、お茶会を開いています。")
            << 143 << true;
        // The accents are separate characters after their letters, so a cut between the two would
        // change the last letter drawn.
        QTest::newRow("combining marks")
            << QStringLiteral(
                   "Cafe\u0301 re\u0301sume\u0301 nai\u0308ve cre\u0300me bru\u0302le\u0301e "
                   "Cafe\u0301 re\u0301sume\u0301 nai\u0308ve cre\u0300me bru\u0302le\u0301e")
            << 120 << true;
        QTest::newRow("ligatures and kerning")
            << QStringLiteral("AVAVAV office affluent fjord Wave To Ty Yo ffi ffl AVAVAV office affluent fjord") << 130
            << true;
        QTest::newRow("narrow characters")
            << QStringLiteral("il.,;:!|iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii")
            << 50 << true;
        QTest::newRow("runs of spaces")
            << QStringLiteral("Doors          open          at          nine          tomorrow          morning") << 143
            << true;
        // Text that runs right to left comes back whole, although it is wider than the 143 pixels.
        QTest::newRow("right to left") << QStringLiteral(
                                              "שלום לכולם, מחר אנחנו פותחים בתשע בבוקר, בואו מוקדם כי "
                                              "המאפים הראשונים נגמרים מהר מאוד")
                                       << 143 << false;
        QTest::newRow("Arabic after Latin")
            << QStringLiteral("Market day مرحبا بكم في السوق غدا صباحا مع الموسيقى الحية والكثير من الحرفيين") << 143
            << false;
        // The first right-to-left letter stands far beyond what 80 pixels can show, and the
        // caption must still be left whole.
        QTest::newRow("digits, then right to left")
            << QStringLiteral("2026-12-14 18:00 — 19:30 / 20:00 — 21:30 / 22:00 — 23:30 · שלום לכולם, מחר אנחנו פותחים")
            << 80 << false;
        QTest::newRow("fits whole") << QStringLiteral("Link in bio.") << 143 << false;
        QTest::newRow("just fits") << QStringLiteral("Last call for the summer") << 140 << false;
    }
    void chipCaptionDrawsAsTheWholeCaption() {
        QFETCH(QString, caption);
        QFETCH(int, width);
        QFETCH(bool, cut);
        // The window is 40 pixels wider than the text, which starts at x = 10, so a line drawn too
        // far would be in the picture.
        QmlScene scene(width + 40, 120);
        QQuickItem *root = scene.load(R"(
Item {
    id: root
    property string whole
    property string start
    property real textWidth
    component Line: StyledText {
        x: 10
        width: root.textWidth
        textStyle: TamberText.footnote
        elide: Text.ElideRight
        maximumLineCount: 1
        wrapMode: Text.NoWrap
    }
    Line { objectName: "whole"; y: 10; text: root.whole }
    Line { objectName: "start"; y: 60; text: root.start }
}
)");
        QVERIFY(root);
        QVERIFY(scene.show());
        root->setProperty("textWidth", width);
        root->setProperty("whole", caption);
        auto *whole = scene.find<QQuickItem>(QStringLiteral("whole"));
        auto *start = scene.find<QQuickItem>(QStringLiteral("start"));
        QVERIFY(whole && start);
        // chipCaption works from its arguments alone, so the calendar needs no state here. The
        // cast gives the null pointer the type the constructor takes.
        CalendarState calendar(static_cast<AppState *>(nullptr));
        // The font is the one the finished text item uses, so that the width measured and the
        // width drawn agree.
        const QString part = calendar.chipCaption(caption, whole->property("font").value<QFont>(), width);
        QVERIFY(caption.startsWith(part));
        QCOMPARE(part.size() < caption.size(), cut);
        root->setProperty("start", part);
        // The ellipsis must appear in both or in neither: a start that happened to fit exactly
        // would lose it.
        QCOMPARE(start->property("truncated").toBool(), whole->property("truncated").toBool());
        const QImage shot = scene.window.grabWindow();
        // Two strips of equal size, from 5 pixels above each line: rows 5 to 44 and rows 55 to 94.
        // The text stands at the same place in both, so they can be compared pixel by pixel.
        const QImage drawnWhole = shot.copy(QRect(0, 5, width + 40, 40));
        const QImage drawnStart = shot.copy(QRect(0, 55, width + 40, 40));
        QImage blank(drawnWhole.size(), drawnWhole.format());
        blank.fill(scene.window.color());
        // Two empty strips would be equal as well, so the whole caption must first have left
        // something on the background.
        QVERIFY(drawnWhole != blank);
        QCOMPARE(drawnStart, drawnWhole);
    }

    // Today's list: the now line after the posts already due, no divider
    // directly above it; an empty today still shows the line.
    void todaysListOnScreen_data() {
        QTest::addColumn<int>("posts");
        QTest::newRow("two before now, one after") << 3;
        QTest::newRow("nothing today") << 0;
    }
    void todaysListOnScreen() {
        QFETCH(int, posts);
        Rig rig;
        rig.clients({colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E"))});
        // With the clock at 10:00 the first two are due and the third lies ahead.
        const int hours[] = {6, 9, 18};
        QList<json> list;
        for (int i = 0; i < posts; ++i)
            list.append(post(QStringLiteral("t%1").arg(i), QStringLiteral("scheduled"), local(2026, 12, 14, hours[i])));
        // Tomorrow's post gives the empty row something to wait for, and must not turn up in
        // today's list.
        list.append(post(QStringLiteral("tomorrow"), QStringLiteral("scheduled"), local(2026, 12, 15, 9)));
        rig.posts(list, posts + 1);
        Screen screen(1200, 0, 1600);
        QVERIFY(screen.calendar);
        QTRY_COMPARE(int(shownNamed(screen.root, QStringLiteral("dayPostRow")).size()), posts);
        const QList<QQuickItem *> nowLines = shownNamed(screen.root, QStringLiteral("nowLine"));
        QCOMPARE(nowLines.size(), 1);
        QCOMPARE(screen.find(QStringLiteral("dayHeader"))->property("text").toString(), QStringLiteral("Today"));
        if (posts > 0) {
            QList<QQuickItem *> rows = shownNamed(screen.root, QStringLiteral("dayPostRow"));
            // Sorted by height on the screen, because the item tree need not hold the rows in the
            // order they are shown.
            std::sort(rows.begin(), rows.end(), [&](QQuickItem *a, QQuickItem *b) {
                return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
            });
            // The line leads the third row's item, after the two rows already due.
            QCOMPARE(nowLines[0]->parentItem(), rows[2]->parentItem());
            // Row and line share one list item, so their own y values can be compared: the line
            // stands above the row.
            QVERIFY(nowLines[0]->y() < rows[2]->y());
            // One divider, under the first row: none above the line, none at the end.
            const QList<QQuickItem *> dividers = shownNamed(screen.root, QStringLiteral("dayDivider"));
            // Three rows have two gaps. The second is taken by the now line, which leaves one
            // divider.
            QCOMPARE(dividers.size(), 1);
            QVERIFY(dividers[0]->mapToScene(QPointF()).y() < rows[1]->mapToScene(QPointF()).y());
            QVERIFY(shownNamed(screen.root, QStringLiteral("emptyDay")).isEmpty());
        } else {
            const QList<QQuickItem *> empty = shownNamed(screen.root, QStringLiteral("emptyDay"));
            QCOMPARE(empty.size(), 1);
            QCOMPARE(empty[0]->property("text").toString(),
                     QStringLiteral("Nothing scheduled today. Tap New post to plan one."));
        }
    }

    // The calendar changes height above today's rows (its first layout, a
    // mode switch): a page shown from its top stays at its top.
    void modeSwitchKeepsThePageAtItsTop() {
        Rig rig;
        // Twelve rows in a window 900 high make the page longer than the window, so it could
        // really be scrolled away from its top.
        hourlyPosts(rig, 12);
        Screen screen(1200, 0, 900);
        QVERIFY(screen.calendar);
        QTRY_VERIFY(!shownNamed(screen.root, QStringLiteral("dayPostRow")).isEmpty());
        QQuickItem *page = screen.find(QStringLiteral("pageList"));
        // The position at which the list rests when scrolled to its start. It is worked out anew
        // at each use, since originY can change when the content above the rows changes height.
        const auto top = [&] { return page->property("originY").toDouble() - page->property("topMargin").toDouble(); };
        screen.pickMode(QStringLiteral("week"));
        QTRY_COMPARE(screen.find(QStringLiteral("pager"))->height(), 220.0);
        QTRY_COMPARE(page->property("contentY").toDouble(), top());
        QVERIFY(screen.find(QStringLiteral("largeTitle"))->mapToScene(QPointF()).y() >= 0);
        screen.pickMode(QStringLiteral("month"));
        // Six rows of 96 pixels, the month's height in a wide layout.
        QTRY_COMPARE(screen.find(QStringLiteral("pager"))->height(), 576.0);
        QTRY_COMPARE(page->property("contentY").toDouble(), top());
    }

    // A turn draws the page going and the page coming, each on its share of
    // the pager, and no third page: the one beyond stays off the strip.
    void pageTurnDrawsTheTwoPagesItCrosses() {
        Rig rig;
        hourlyPosts(rig, 8);
        Screen screen(1200, 0, 1400);
        QVERIFY(screen.calendar);
        QQuickItem *pager = screen.find(QStringLiteral("pager"));
        QTRY_COMPARE(pager->height(), 576.0);
        // Remembered before the turn, because the calendar's page changes with it while both pages
        // are still on the strip.
        const int shownPage = screen.calendar->property("page").toInt();
        QTRY_VERIFY(!shownCells(screen.root).isEmpty());

        clickCentre(&screen.scene.window, screen.find(QStringLiteral("previousAction")));
        // Back a page, the strip slides from the second place to the first:
        // a frame with both of them on screen.
        const double w = pager->width();
        // Kept outside the condition so that it holds the scroll position for which the picture
        // was taken; the places below are worked out from it.
        double x = 0;
        const QImage shot = grabOnce(screen.scene.window, [&] {
            x = pager->property("contentX").toDouble();
            return w * 1.1 < x && x < w * 1.9;
        });
        QVERIFY(!shot.isNull());
        // The coming page fills the pager's left, up to where the going one starts.
        const double seam = 2 * w - x;

        // The month cells drawn, by the page they show.
        QHash<int, QList<QQuickItem *>> drawn;
        // Room for three chips marks the month's cells. A third page in this set would mean that a
        // page beyond the two was drawn.
        for (QQuickItem *cell : itemsNamed(pager, QStringLiteral("dayCell"))) {
            if (cell->property("maxChips").toInt() == 3 && shownItem(cell))
                drawn[cell->property("grid").value<QObject *>()->property("page").toInt()].append(cell);
        }
        QCOMPARE(QSet<int>(drawn.keyBegin(), drawn.keyEnd()), (QSet<int>{shownPage - 1, shownPage}));

        // Inside a card at the foot of a cell, in the middle of each share of
        // the pager: the coming page's cells, then the going one's.
        const QPointF origin = pager->mapToScene(QPointF());
        // Taken 4 pixels from the screen's left edge, beside the pager, where nothing but the
        // page's background is drawn.
        const QColor background = shot.pixelColor(screen.root->mapToScene(QPointF(4, 0)).toPoint() +
                                                  QPoint(0, int(origin.y()) + 200));
        for (const auto &[across, page] : {std::pair{seam / 2, shownPage - 1}, std::pair{(seam + w) / 2, shownPage}}) {
            // 144 pixels down is the middle of the grid's second row, which reaches from 96 to
            // 192. Across, it is the middle of the part each page covers, 300 and 800 in the
            // example above.
            const QPointF probe(origin.x() + across, origin.y() + 96 * 2 - 48);
            QQuickItem *under = nullptr;
            for (QQuickItem *cell : drawn.value(page))
                if (QRectF(cell->mapToScene(QPointF()), cell->size()).contains(probe))
                    under = cell;
            QVERIFY2(under, qPrintable(QStringLiteral("no cell of page %1 at %2").arg(page).arg(across)));
            const QPoint foot = under->mapToScene(QPointF(under->width() / 2, under->height() - 8)).toPoint();
            // Seeing the background here would mean that the cell exists but was not painted in
            // this frame.
            QCOMPARE_NE(shot.pixelColor(foot), background);
        }
    }

    // On a mode switch what stands above the pager's edge stays where it is,
    // and the day's header and rows slide with the edge; while the pager
    // grows, the part of the month grid its edge has not reached is hidden
    // under the page's background, not drawn over the rows.
    void modeSwitchSlidesWhatIsUnderThePager() {
        Rig rig;
        hourlyPosts(rig, 8);
        Screen screen(1200, 0, 1400);
        QVERIFY(screen.calendar);
        QTRY_VERIFY(!shownNamed(screen.root, QStringLiteral("dayPostRow")).isEmpty());
        QQuickItem *pager = screen.find(QStringLiteral("pager"));
        QQuickItem *title = screen.find(QStringLiteral("periodTitle"));
        QQuickItem *dayHeader = screen.find(QStringLiteral("dayHeader"));
        const auto sceneY = [](QQuickItem *item) { return item->mapToScene(QPointF()).y(); };
        // The topmost of the rows shown, looked up each time, since the rows can change their
        // order or be made anew during the switch.
        const auto firstRow = [&] {
            QQuickItem *top = nullptr;
            for (QQuickItem *row : shownNamed(screen.root, QStringLiteral("dayRow")))
                if (!top || sceneY(row) < sceneY(top))
                    top = row;
            return top;
        };
        QTRY_COMPARE(pager->height(), 576.0);
        const double titleY = sceneY(title);
        // The distances are measured at rest and then expected in every later look: the header
        // keeps its gap to the pager's lower edge and the first row its gap to the header.
        const double headerGap = sceneY(dayHeader) - (sceneY(pager) + pager->height());
        const double rowGap = sceneY(firstRow()) - sceneY(dayHeader);
        // The frame drawn once the switch's edge is between the two heights.
        const auto midway = [&](double from, double to) {
            // Staying 40 pixels away from both heights, that is between 260 and 536, rules out the
            // frames at which the animation starts or ends.
            return grabOnce(screen.scene.window, [&] {
                const double h = pager->height();
                return std::min(from, to) + 40 < h && h < std::max(from, to) - 40;
            });
        };
        // What is off, if anything: the title moved, or the day's header or
        // its first row left the edge.
        const auto follows = [&] {
            // Returns what is out of place as text, empty when nothing is, so that a failed check
            // names the item and both numbers. A hundredth of a pixel is allowed for rounding.
            const auto off = [](double a, double b) { return std::abs(a - b) > 0.01; };
            QStringList wrong;
            if (off(sceneY(title), titleY))
                wrong << QStringLiteral("title at %1, not %2").arg(sceneY(title)).arg(titleY);
            if (const double gap = sceneY(dayHeader) - (sceneY(pager) + pager->height()); off(gap, headerGap))
                wrong << QStringLiteral("day header %1 under the edge, not %2").arg(gap).arg(headerGap);
            if (const double gap = sceneY(firstRow()) - sceneY(dayHeader); off(gap, rowGap))
                wrong << QStringLiteral("first row %1 under the day header, not %2").arg(gap).arg(rowGap);
            return wrong.join(QStringLiteral("; "));
        };

        screen.pickMode(QStringLiteral("week"));
        QVERIFY(!midway(576, 220).isNull());
        QVERIFY2(follows().isEmpty(), qPrintable(follows()));
        QTRY_COMPARE(pager->height(), 220.0);
        QVERIFY2(follows().isEmpty(), qPrintable(follows()));

        screen.pickMode(QStringLiteral("month"));
        // The growing direction is the one in which the grid's cells are taller than the part of
        // the pager uncovered so far, so here the picture itself is examined too.
        const QImage shot = midway(220, 576);
        QVERIFY(!shot.isNull());
        QVERIFY2(follows().isEmpty(), qPrintable(follows()));
        // Just under the edge, over the grid's cells: the page's background,
        // as at the page's margin beside it.
        const QPointF edge = pager->mapToScene(QPointF(pager->width() / 2, pager->height() + 3));
        const QPointF margin = screen.root->mapToScene(QPointF(4, 0));
        QCOMPARE(shot.pixelColor(edge.toPoint()), shot.pixelColor(QPoint(int(margin.x()), int(edge.y()))));
        // The rows on their way down are drawn down to the window's bottom,
        // those that end up past the list's end included: a card's colour
        // inside the lowest row that shows, not the page's background.
        QQuickItem *lowest = nullptr;
        // Looks through the visible rows and takes the lowest that still has 20 pixels inside the
        // window, so that the point read below lies in the picture.
        for (QQuickItem *row : itemsNamed(screen.root, QStringLiteral("dayRow"))) {
            const double y = sceneY(row);
            if (row->isVisible() && y < shot.height() - 20 && (!lowest || y > sceneY(lowest)))
                lowest = row;
        }
        QVERIFY(lowest);
        QVERIFY(sceneY(lowest) > sceneY(firstRow()));
        // 40 pixels from the card's right end and 10 from its top.
        const QPointF inCard = lowest->mapToScene(QPointF(lowest->width() - 40, 10));
        QVERIFY(inCard.y() < shot.height());
        QCOMPARE_NE(shot.pixelColor(inCard.toPoint()), shot.pixelColor(QPoint(int(margin.x()), int(inCard.y()))));
        QTRY_COMPARE(pager->height(), 576.0);
        QVERIFY2(follows().isEmpty(), qPrintable(follows()));
    }

    // Switching modes shows the grid each mode made before, hidden and
    // holding still while the other mode shows, with the days and posts of
    // now once it shows again, a post changed meanwhile included.
    void modeSwitchKeepsEachModesGrid_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("monthChips");
        QTest::addColumn<int>("weekChips");
        // Four posts on the 15th: the month's cell has room for three of them and the week's for
        // all four. In the narrow layout 0 stands for dots instead of chips.
        QTest::newRow("wide") << 1200 << 3 << 4;
        QTest::newRow("narrow") << 600 << 0 << 0;
    }
    void modeSwitchKeepsEachModesGrid() {
        QFETCH(int, width);
        QFETCH(int, monthChips);
        QFETCH(int, weekChips);
        Rig rig;
        rig.clients({colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E"))});
        QList<json> list;
        for (int i = 0; i < 4; ++i)
            list.append(post(QStringLiteral("p%1").arg(i), QStringLiteral("scheduled"), local(2026, 12, 15, 9 + i)));
        list.append(post(QStringLiteral("later"), QStringLiteral("scheduled"), local(2026, 12, 22, 9)));
        rig.posts(list, 5);
        Screen screen(width, 0, 1600);
        QVERIFY(screen.calendar);
        QQuickItem *pager = screen.find(QStringLiteral("pager"));
        // Switches and checks the heights twice: the cells must have their final height at once,
        // the pager after its animation. At rest a wide month is 576 high with cells of 96, a
        // narrow one 312 with cells of 52.
        const auto pick = [&](const QString &mode) {
            screen.pickMode(mode);
            QTRY_COMPARE(screen.calendar->modeName(), mode);
            const bool wide = width >= 900;
            const double resting = mode == QLatin1String("week") ? (wide ? 220.0 : 64.0) : (wide ? 576.0 : 312.0);
            // The shown cells take their resting height at once, while the
            // pager's edge still moves over them.
            const QList<QQuickItem *> cells = shownCells(screen.root);
            QVERIFY(!cells.isEmpty());
            for (QQuickItem *cell : cells)
                QCOMPARE(cell->height(), mode == QLatin1String("week") ? resting : resting / 6);
            QTRY_COMPARE(pager->height(), resting);
        };
        const auto keys = [](const QList<QQuickItem *> &cells) {
            QList<int> out;
            for (QQuickItem *cell : cells)
                out.append(cell->property("dayKey").toInt());
            return out;
        };
        const auto days = [](QDate first, int count) {
            QList<int> out;
            for (int i = 0; i < count; ++i)
                out.append(int(first.addDays(i).toJulianDay()));
            return out;
        };
        // Chips when wide, the client's dot when narrow.
        const auto marks = [&](int day, int chips) {
            // All posts belong to one client, so a narrow cell with posts has a single dot,
            // however many there are. A missing cell counts as no match.
            QQuickItem *cell = screen.cell(day);
            return cell && postMarks(cell) == (chips > 0 ? chips : 1);
        };
        // The cells of the mode that does not show are there, none of them visible.
        const auto hiddenCells = [&](int maxChips) {
            // Gives -1 as soon as one of the mode's cells is visible, which no caller accepts, and
            // otherwise their number. The modes are told apart by their room for chips, 3 in the
            // month and 6 in the week.
            int n = 0;
            for (QQuickItem *cell : itemsNamed(pager, QStringLiteral("dayCell"))) {
                if (cell->property("maxChips").toInt() != maxChips)
                    continue;
                if (cell->isVisible() && cell->parentItem()->isVisible())
                    return -1;
                ++n;
            }
            return n;
        };

        QTRY_COMPARE(keys(shownCells(screen.root)), days(QDate(2026, 11, 30), 42));
        QTRY_VERIFY(marks(key(2026, 12, 15), monthChips));
        QTRY_VERIFY(marks(key(2026, 12, 22), 1));
        // The items themselves are kept, to see later whether the switch back shows these same
        // cells or new ones.
        const QList<QQuickItem *> monthCells = shownCells(screen.root);

        pick(QStringLiteral("week"));
        QTRY_COMPARE(keys(shownCells(screen.root)), days(QDate(2026, 12, 14), 7));
        QTRY_VERIFY(marks(key(2026, 12, 15), weekChips));
        // At least 42, because the pages beside the shown month may hold cells too.
        QVERIFY(hiddenCells(3) >= 42);
        const QList<QQuickItem *> weekCells = shownCells(screen.root);

        // A post moves from the 22nd into the week shown, and one more
        // comes on the 16th.
        rig.posts({post(QStringLiteral("later"), QStringLiteral("scheduled"), local(2026, 12, 16, 9)),
                   post(QStringLiteral("new"), QStringLiteral("scheduled"), local(2026, 12, 16, 10))},
                  6);
        // In the wide layout the 16th now has two chips, in the narrow one a single dot for the
        // one client.
        QTRY_VERIFY(marks(key(2026, 12, 16), weekChips > 0 ? 2 : 0));
        QVERIFY(hiddenCells(3) >= 42);
        // Meanwhile the hidden month did not follow.
        QQuickItem *held = nullptr;
        for (QQuickItem *cell : itemsNamed(pager, QStringLiteral("dayCell")))
            if (cell->property("maxChips").toInt() == 3 && cell->property("dayKey").toInt() == key(2026, 12, 22))
                held = cell;
        QVERIFY(held);
        // The hidden cell of the 22nd still speaks of the post that has moved away: it was not
        // updated while out of sight.
        QVERIFY(held->property("semanticLabel").toString().contains(QLatin1String("1 post")));

        pick(QStringLiteral("month"));
        // The lists compare item by item, so a grid that was made again would fail even if it
        // showed the same days.
        QTRY_COMPARE(shownCells(screen.root), monthCells);
        QCOMPARE(keys(monthCells), days(QDate(2026, 11, 30), 42));
        QTRY_VERIFY(marks(key(2026, 12, 16), monthChips > 0 ? 2 : 0));
        QTRY_VERIFY(!marks(key(2026, 12, 22), 1));
        // marks() is also false when there is no cell, so this makes sure that the cell of the
        // 22nd is there and empty.
        QVERIFY(screen.cell(key(2026, 12, 22)) && postMarks(screen.cell(key(2026, 12, 22))) == 0);
        QVERIFY(marks(key(2026, 12, 15), monthChips));
        QVERIFY(hiddenCells(6) >= 7);

        pick(QStringLiteral("week"));
        QTRY_COMPARE(shownCells(screen.root), weekCells);
        QVERIFY(marks(key(2026, 12, 16), weekChips > 0 ? 2 : 0));
        QVERIFY(marks(key(2026, 12, 15), weekChips));
        QVERIFY(hiddenCells(3) >= 42);

        // The next week, kept beside it, turns in at the pager's height.
        clickCentre(&screen.scene.window, screen.find(QStringLiteral("nextAction")));
        QTRY_COMPARE(keys(shownCells(screen.root)), days(QDate(2026, 12, 21), 7));
        QTRY_COMPARE(screen.settledPage(), double(screen.calendar->page()));
        // The week turned in was made ready while hidden and must have the pager's height, not one
        // left from the month.
        for (QQuickItem *cell : shownCells(screen.root))
            QCOMPARE(cell->height(), pager->height());
    }

    // Next and Today move the pager and what it asks for; the title follows.
    void pagingOnScreen() {
        Rig rig;
        // No clients or posts: the pages turn without them, and the last checks need a calendar
        // that has nobody to post for.
        Screen screen(1200);
        QVERIFY(screen.calendar);
        QTRY_COMPARE(screen.settledPage(), 1200.0);
        screen.run(QStringLiteral("nextAction"));
        QCOMPARE(screen.calendar->page(), 1201);
        QCOMPARE(screen.calendar->periodTitle(), QStringLiteral("January 2027"));
        QTRY_COMPARE(screen.settledPage(), 1201.0);
        // Two turns without a wait between them. The second has to count from the page asked for
        // and not from where the strip is at that moment, so it ends on 1203.
        screen.run(QStringLiteral("nextAction"));
        screen.run(QStringLiteral("nextAction"));
        QTRY_COMPARE(screen.settledPage(), 1203.0);
        QCOMPARE(screen.calendar->selected(), QDate(2026, 12, 14));
        screen.run(QStringLiteral("todayAction"));
        QCOMPARE(screen.calendar->page(), 1200);
        QTRY_COMPARE(screen.settledPage(), 1200.0);
        QCOMPARE(screen.calendar->periodTitle(), QStringLiteral("December 2026"));
        // New post waits for a client to post for.
        QVERIFY(!screen.find(QStringLiteral("newPostAction"))->property("action").value<QJSValue>().isCallable());
        // The day is named although the button can do nothing yet.
        QCOMPARE(screen.find(QStringLiteral("newPostAction"))->property("tooltip").toString(),
                 QStringLiteral("New post on Dec 14"));
    }

    // The grid under the title is the month the title names: right after a
    // restart with a cache, when the inspector opens and the calendar gets
    // narrower, when the window changes width, and after paging.
    void gridShowsTheTitledMonth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QDate>("firstCell");
        // The Mondays with which the two grids start: 30 November for December 2026 and 28
        // December for January 2027.
        const QDate december(2026, 11, 30), january(2026, 12, 28);
        QTest::newRow("restart") << 1200 << ""
                                 << "December 2026" << december;
        QTest::newRow("restart, wider") << 1600 << ""
                                        << "December 2026" << december;
        QTest::newRow("inspector opens") << 1200 << "inspector"
                                         << "December 2026" << december;
        QTest::newRow("inspector opens, 1400") << 1400 << "inspector"
                                               << "December 2026" << december;
        QTest::newRow("window narrows") << 1200 << "narrower"
                                        << "December 2026" << december;
        QTest::newRow("next month") << 1200 << "next"
                                    << "January 2027" << january;
        QTest::newRow("swiped to the next month") << 1200 << "swipe"
                                                  << "January 2027" << january;
    }
    void gridShowsTheTitledMonth() {
        QFETCH(int, width);
        QFETCH(QString, step);
        QFETCH(QString, title);
        QFETCH(QDate, firstCell);
        const json client = colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E"));
        CachedStart app({client},
                        {post(QStringLiteral("today"), QStringLiteral("scheduled"), local(2026, 12, 14, 15)),
                         post(QStringLiteral("december"), QStringLiteral("scheduled"), local(2026, 12, 22, 9)),
                         post(QStringLiteral("january"), QStringLiteral("scheduled"), local(2027, 1, 20, 9))});
        QVERIFY(app.show(width, 1500));
        // The day's row shows that the posts are in, and it is what the inspector step clicks.
        QTRY_VERIFY(app.find(QStringLiteral("dayPostRow")));
        if (step == QLatin1String("inspector")) {
            clickCentre(app.view.get(), app.find(QStringLiteral("dayPostRow")));
            // The inspector slides open, so the test waits for its full width, which is larger
            // from a window width of 1400.
            QTRY_COMPARE(app.find(QStringLiteral("inspector"))->width(), width >= 1400 ? 440.0 : 380.0);
        } else if (step == QLatin1String("narrower")) {
            app.view->resize(1000, 1500);
            // Waits until the pager has taken on the narrower layout, less than 720 wide, before
            // the cells are read.
            QTRY_VERIFY(app.find(QStringLiteral("pager"))->width() < 1000 - 248 - 32);
        } else if (step == QLatin1String("next")) {
            clickCentre(app.view.get(), app.find(QStringLiteral("nextAction")));
        } else if (step == QLatin1String("swipe")) {
            swipeLeft(app.view.get(), app.find(QStringLiteral("pager")));
        }
        QTRY_COMPARE(app.find(QStringLiteral("periodTitle"))->property("text").toString(), title);
        QList<QQuickItem *> cells;
        // While a page is turning, parts of two pages are in the pager and the number differs from
        // 42, so this waits for it to come to rest.
        QTRY_COMPARE((cells = shownCells(app.view->rootObject())).size(), 42);
        QTRY_COMPARE((cells = shownCells(app.view->rootObject())).first()->property("dayKey").toInt(),
                     int(firstCell.toJulianDay()));
        QCOMPARE(cells.size(), 42);
        QHash<int, QQuickItem *> byKey;
        for (QQuickItem *cell : cells)
            byKey.insert(cell->property("dayKey").toInt(), cell);
        const bool december = title.startsWith(QLatin1String("December"));
        // Today is marked in its month's grid; the titled month's posts are on their days.
        QQuickItem *today = byKey.value(key(2026, 12, 14));
        // January's grid starts on 28 December, so the 14th is not in it; finding it would mean
        // that December's cells are under January's title.
        QCOMPARE(today != nullptr, december);
        if (today)
            QVERIFY(today->property("isToday").toBool());
        QQuickItem *withPost = byKey.value(december ? key(2026, 12, 22) : key(2027, 1, 20));
        QVERIFY(withPost);
        QTRY_VERIFY(postMarks(withPost) > 0);
    }

    // A returning start makes the month once, at the size it is shown at:
    // the cells of the first frame are the cells shown once the posts are in.
    void returningStartMakesTheMonthOnce() {
        CachedStart app({colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E"))},
                        {post(QStringLiteral("today"), QStringLiteral("scheduled"), local(2026, 12, 14, 15))});
        // The pointers turn null when their item is destroyed, so a grid made twice is found out
        // even if the first one is gone.
        QList<QPointer<QQuickItem>> first;
        double firstWidth = 0;
        std::unique_ptr<QObject> watcher = std::make_unique<QObject>();
        // Runs after every frame but records just once, at the first frame that has cells.
        auto grab = [&] {
            if (!first.isEmpty() || !app.view->rootObject())
                return;
            for (QQuickItem *cell : shownCells(app.view->rootObject()))
                first.append(cell);
            if (!first.isEmpty())
                firstWidth = first.first()->width();
        };
        // The window is built here and not by show(), so that the handler is connected before the
        // first frame.
        app.view = std::make_unique<QQuickView>();
        QObject::connect(app.view.get(), &QQuickWindow::frameSwapped, watcher.get(), grab, Qt::DirectConnection);
        app.view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        app.view->setResizeMode(QQuickView::SizeRootObjectToView);
        app.view->resize(1200, 1500);
        app.view->setSource(views::url(QStringLiteral("Shell"), QStringLiteral("TamberApp")));
        app.view->show();
        QTRY_VERIFY(!first.isEmpty());
        QTRY_VERIFY(app.find(QStringLiteral("dayPostRow")));
        // Time for a late second layout to happen, if there were one.
        QTest::qWait(100);
        const QList<QQuickItem *> now = shownCells(app.view->rootObject());
        QCOMPARE(first.size(), 42);
        QCOMPARE(now.size(), 42);
        for (int i = 0; i < 42; ++i)
            QCOMPARE(first[i].data(), now[i]);
        // A grid made at one width and then stretched would keep its cells, so the width is
        // compared as well.
        QCOMPARE(firstWidth, now.first()->width());
        QCOMPARE(now.first()->property("dayKey").toInt(), key(2026, 11, 30));
        // The page starts at its top, its large title showing, although the
        // day's rows were there before the calendar above them had its height.
        QQuickItem *list = app.find(QStringLiteral("pageList"));
        QCOMPARE(list->property("contentY").toDouble(),
                 list->property("originY").toDouble() - list->property("topMargin").toDouble());
        QVERIFY(app.find(QStringLiteral("largeTitle"))->mapToScene(QPointF()).y() >= 0);
        // Cuts the connection: the handler writes to local variables that are gone before the
        // window is.
        watcher.reset();
    }

    // With a client selected, today is that zone's date: late in the Berlin
    // evening it is already the next morning in Tokyo, and today's list, its
    // now line and the marked cell follow Tokyo.
    void todayFollowsTheClientsZone_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("now");
        // In Tokyo both posts are on the 15th, at 06:00 and 20:00.
        QTest::newRow("Tokyo") << "Asia/Tokyo" << QDate(2026, 12, 15) << "Today · Tokyo time" << 2 << "07:30";
        // In Berlin the first post is at 22:00 on the 14th and the second at 12:00 on the 15th, so
        // today has one row.
        QTest::newRow("all clients") << "" << QDate(2026, 12, 14) << "Today" << 1 << "23:30";
    }
    void todayFollowsTheClientsZone() {
        QFETCH(QString, zone);
        QFETCH(QDate, today);
        QFETCH(QString, header);
        QFETCH(int, rows);
        QFETCH(QString, now);
        // 23:30 in Berlin, 07:30 the next morning in Tokyo.
        Rig rig(Instant::fromUtc(2026, 12, 14, 22, 30));
        rig.clients({colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E"), QStringLiteral("Asia/Tokyo"))});
        Screen screen(1200, 0, 1600);
        QVERIFY(screen.calendar);
        // The client is selected after the screen was made, so the open screen has to take over
        // the new zone's date and not just start with it.
        if (!zone.isEmpty())
            rig.selectClient(QStringLiteral("c1"));
        // Out that Tokyo morning, and due that Tokyo evening; the first is
        // the Berlin evening before.
        json published = post(QStringLiteral("morning"), QStringLiteral("published"), std::nullopt);
        published["published_at"] = models::formatInstant(Instant::fromUtc(2026, 12, 14, 21, 0)).toStdString();
        published["created_at"] = models::formatInstant(Instant::fromUtc(2026, 12, 14, 20, 0)).toStdString();
        rig.posts({published, post(QStringLiteral("evening"), QStringLiteral("scheduled"),
                                   format::fromZone(QStringLiteral("Asia/Tokyo"), 2026, 12, 15, 20, 0))},
                  2);
        QTRY_COMPARE(screen.find(QStringLiteral("dayHeader"))->property("text").toString(), header);
        QTRY_COMPARE(int(shownNamed(screen.root, QStringLiteral("dayPostRow")).size()), rows);
        QVERIFY(shownNamed(screen.root, QStringLiteral("emptyDay")).isEmpty());
        const QList<QQuickItem *> nowLines = shownNamed(screen.root, QStringLiteral("nowLine"));
        QCOMPARE(nowLines.size(), 1);
        // The line's time is the present moment in the zone shown: 22:30 UTC is 07:30 in Tokyo and
        // 23:30 in Berlin.
        QCOMPARE(nowLines[0]->property("timeText").toString(), now);
        QQuickItem *marked = nullptr;
        for (QQuickItem *cell : shownCells(screen.root))
            if (cell->property("isToday").toBool())
                marked = cell;
        QVERIFY(marked);
        // Both dates are in December's grid, so a mark on the wrong one of them would be seen
        // here.
        QCOMPARE(marked->property("dayKey").toInt(), int(today.toJulianDay()));
        // New post on today, before 09:00 there: at nine in that zone.
        QCOMPARE(screen.calendar->newPostTooltip(),
                 QStringLiteral("New post on ") + QLocale(QLocale::English).toString(today, "MMM d"));
    }

    void refreshRunsAFullSync() {
        Rig rig;
        rig.fixture.serveServer();
        rig.fixture.storeTokens();
        rig.fixture.start(rig.fixture.server.url());
        // Made after the second start, so that it works on the state connected to the fake server.
        CalendarState calendar(rig.fixture.state.get());
        rig.fixture.quiesce();
        // The start has its own requests. They are finished and forgotten first, so what is found
        // below was asked for by the refresh.
        rig.fixture.server.clear();
        fake::await(calendar.refreshTask());
        QVERIFY(!rig.fixture.server.requestsTo("GET", QStringLiteral("/api/clients")).isEmpty());
        QVERIFY(!rig.fixture.server.requestsTo("GET", QStringLiteral("/api/posts")).isEmpty());
    }
};

QTEST_MAIN(TestCalendar)
#include "tst_calendar.moc"
