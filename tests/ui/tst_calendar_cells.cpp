#include "base/format.h"
#include "core/theme/desktop_appearance.h"
#include "core/theme/theme.h"
#include "features/calendar/calendar_day_marker.h"
#include "features/calendar/calendar_state.h"
#include "state/providers.h"
#include "state/state_fixture.h"
#include "support/fail_on_warnings.h"
#include "support/local_zone.h"
#include "ui/kit_harness.h"
#include "ui/visual_tree.h"

#include <QAccessible>
#include <QImage>
#include <QQuickItem>
#include <QTest>
#include <QVariantAnimation>

#include <algorithm>
#include <functional>

namespace {

// Monday 14 December 2026, 10:00 in Berlin (the suites' local zone).
constexpr Instant mondayMorning = Instant::fromUtc(2026, 12, 14, 9, 0);

Instant local(int year, int month, int day, int hour = 0, int minute = 0) {
    return format::fromZone(QString(), year, month, day, hour, minute);
}

int key(int year, int month, int day) { return int(QDate(year, month, day).toJulianDay()); }

json post(const QString &id, const QString &status, Instant at, const QString &clientId, const QString &caption) {
    return fake::serverPost(id, clientId, status, 1, at, mondayMorning.plusSeconds(-30 * 86400), caption);
}

json colouredClient(const QString &id, const QString &color) {
    json c = fake::serverClient(id, QStringLiteral("Client ") + id, false, {}, QStringLiteral("Europe/Berlin"));
    c["color"] = color.toStdString();
    return c;
}

const QString story = QStringLiteral(
    "A long one today, because this story deserves it. Five years ago we opened with two tables, one oven and a lot "
    "of hope. So: thank you. Come by this weekend for a free pastry. ❤️ #anniversary #community");

// The items of that name that show, top to bottom.
QList<QQuickItem *> shownInOrder(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> out = shownNamed(root, name);
    std::sort(out.begin(), out.end(),
              [](QQuickItem *a, QQuickItem *b) { return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y(); });
    return out;
}

QQuickItem *part(QQuickItem *in, const QString &name) {
    const QList<QQuickItem *> found = itemsNamed(in, name);
    return found.isEmpty() ? nullptr : found.first();
}

QColor colorOf(QQuickItem *item) { return item->property("color").value<QColor>(); }

// The calendar screen in a wide window over a state whose cache holds the
// clients and posts, the clock held still.
struct Rig {
    fake::StateFixture fixture;
    Instant now = mondayMorning;
    QmlScene scene{1200, 1600};
    QQuickItem *root = nullptr;
    CalendarState *calendar = nullptr;

    Rig(const QList<json> &clients, const QList<json> &posts) {
        fake::useBerlinAsLocalZone();
        Instant::clock() = [this] { return now; };
        fixture.start(QString());
        fixture.cacheClients(clients);
        QVERIFY(fake::waitUntil([&] { return fixture.state->clientsProvider()->count() == clients.size(); }));
        fixture.cachePosts(posts);
        root = scene.load("import Marrowby.Calendar\nCalendarScreen {}");
        QVERIFY(root);
        calendar = root->property("calendar").value<CalendarState *>();
        QVERIFY(calendar);
        QVERIFY(scene.show());
    }
    ~Rig() {
        scene.root.reset();
        Instant::clock() = nullptr;
    }

    // The cell of a day on the page the pager shows.
    QQuickItem *cell(int dayKey) const {
        return dayCellOnPage(root, scene.find<QQuickItem>(QStringLiteral("pager")), dayKey);
    }
    QList<QQuickItem *> shownCells() const {
        QList<QQuickItem *> out;
        for (QQuickItem *item : itemsNamed(root, QStringLiteral("dayCell")))
            if (cell(item->property("dayKey").toInt()) == item)
                out.append(item);
        return out;
    }
    void click(QQuickItem *item) {
        QTest::mouseClick(&scene.window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    // A click on the mode switch: "Month" is its left half, "Week" its right.
    void pickMode(const QString &mode) {
        QQuickItem *modes = scene.find<QQuickItem>(QStringLiteral("modeSwitch"));
        QVERIFY(modes);
        const qreal at = mode == QLatin1String("week") ? 0.75 : 0.25;
        QTest::mouseClick(&scene.window, Qt::LeftButton, {},
                          modes->mapToScene(QPointF(modes->width() * at, modes->height() / 2)).toPoint());
        QTRY_COMPARE(calendar->modeName(), mode);
    }
    QImage grab(QQuickItem *item) {
        const QImage shot = scene.window.grabWindow();
        return shot.copy(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect());
    }
};

// Whether a cell draws what the calendar gives for its day: each chip's dot
// (in the client's colour, none for an unknown client), time and caption (the
// start of it that shows), and the "+N more" line.
QString drawnAsItsDay(QQuickItem *cell, CalendarState *calendar, int maxChips) {
    const QVariantMap info = calendar->dayInfo(cell->property("dayKey").toInt(), maxChips);
    const QVariantList chips = info[QStringLiteral("chips")].toList();
    const QList<QQuickItem *> drawn = shownInOrder(cell, QStringLiteral("miniChip"));
    if (drawn.size() != chips.size())
        return QStringLiteral("%1 chips drawn for %2").arg(drawn.size()).arg(chips.size());
    for (int i = 0; i < chips.size(); ++i) {
        const QVariantMap chip = chips[i].toMap();
        QQuickItem *dot = part(drawn[i], QStringLiteral("chipDot"));
        QQuickItem *time = part(drawn[i], QStringLiteral("chipTime"));
        QQuickItem *caption = part(drawn[i], QStringLiteral("chipCaption"));
        if (!dot || !time || !caption)
            return QStringLiteral("chip %1 has no dot, time or caption").arg(i);
        const bool hasDot = chip[QStringLiteral("color")].isValid();
        if (dot->isVisible() != hasDot || (hasDot && colorOf(dot) != chip[QStringLiteral("color")].value<QColor>()))
            return QStringLiteral("chip %1's dot").arg(i);
        if (time->property("text") != chip[QStringLiteral("time")])
            return QStringLiteral("chip %1's time %2").arg(i).arg(time->property("text").toString());
        const QString whole = chip[QStringLiteral("caption")].toString();
        if (!whole.startsWith(caption->property("text").toString()) || caption->property("text").toString().isEmpty())
            return QStringLiteral("chip %1's caption %2").arg(i).arg(caption->property("text").toString());
        const QColor ink = chip[QStringLiteral("failed")].toBool() ? TamberThemeX::instance()->colors().danger
                                                                   : TamberThemeX::instance()->colors().ink;
        if (colorOf(caption) != ink)
            return QStringLiteral("chip %1's caption colour").arg(i);
        // One line from the dot, the time and the caption, in that order.
        if (caption->x() < time->x() + (time->isVisible() ? time->width() : 0) || (hasDot && time->x() < dot->width()))
            return QStringLiteral("chip %1's parts overlap").arg(i);
    }
    const QList<QQuickItem *> more = shownInOrder(cell, QStringLiteral("moreLine"));
    const int count = info[QStringLiteral("more")].toInt();
    if (more.size() != (count > 0 ? 1 : 0))
        return QStringLiteral("%1 more lines for %2 more").arg(more.size()).arg(count);
    if (count > 0 && more[0]->property("text").toString() != QStringLiteral("+%1 more").arg(count))
        return QStringLiteral("more line %1").arg(more[0]->property("text").toString());
    return QString();
}

}  // namespace

class TestCalendarCells : public QObject {
    Q_OBJECT
private slots:
    void init() {
        fake::failOnWarnings();
        DesktopAppearance::instance()->setReducedMotion(false);
    }
    void initTestCase() {
        fake::useBerlinAsLocalZone();
        theme::loadFonts();
    }

    // A busy day's chips in the month grid and the week row: a known
    // client's dot, none for a client the cache does not hold, a failed
    // post's caption in the danger colour, and a long caption cut where the
    // whole caption is cut.
    void chipsDrawTheDaysPosts_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("chips");
        QTest::newRow("month") << "month" << 3;
        QTest::newRow("week") << "week" << 5;
    }
    void chipsDrawTheDaysPosts() {
        QFETCH(QString, mode);
        QFETCH(int, chips);
        Rig rig({colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E")),
                 colouredClient(QStringLiteral("c2"), QStringLiteral("#2E86AB"))},
                {post(QStringLiteral("p1"), QStringLiteral("scheduled"), local(2026, 12, 15, 9), QStringLiteral("c1"),
                      QStringLiteral("Short one")),
                 post(QStringLiteral("p2"), QStringLiteral("scheduled"), local(2026, 12, 15, 10, 30),
                      QStringLiteral("gone"), QStringLiteral("From a client nobody knows")),
                 post(QStringLiteral("p3"), QStringLiteral("failed"), local(2026, 12, 15, 11, 45), QStringLiteral("c2"),
                      story),
                 post(QStringLiteral("p4"), QStringLiteral("scheduled"), local(2026, 12, 15, 13), QStringLiteral("c1"),
                      QStringLiteral("Four")),
                 post(QStringLiteral("p5"), QStringLiteral("published"), local(2026, 12, 15, 17), QStringLiteral("c2"),
                      QStringLiteral("Five"))});
        if (mode == QLatin1String("week"))
            rig.pickMode(mode);
        QQuickItem *cell = nullptr;
        QTRY_VERIFY((cell = rig.cell(key(2026, 12, 15))) &&
                    int(shownInOrder(cell, QStringLiteral("miniChip")).size()) == chips);
        QTRY_COMPARE(drawnAsItsDay(cell, rig.calendar, chips == 3 ? 3 : 6), QString());
        const QList<QQuickItem *> drawn = shownInOrder(cell, QStringLiteral("miniChip"));
        QCOMPARE(colorOf(part(drawn[0], QStringLiteral("chipDot"))), QColor(QStringLiteral("#E4572E")));
        QVERIFY(!part(drawn[1], QStringLiteral("chipDot"))->isVisible());
        QCOMPARE(part(drawn[1], QStringLiteral("chipTime"))->x(), 0.0);
        QCOMPARE(part(drawn[1], QStringLiteral("chipTime"))->property("text").toString(), QStringLiteral("10:30"));

        // The long caption draws exactly as the whole caption would in its place.
        QQuickItem *caption = part(drawn[2], QStringLiteral("chipCaption"));
        const QString start = caption->property("text").toString();
        QVERIFY(start.size() < story.size());
        QVERIFY(caption->property("truncated").toBool());
        const QImage drawnStart = rig.grab(caption);
        caption->setProperty("text", story);
        const QImage drawnWhole = rig.grab(caption);
        QCOMPARE(drawnStart, drawnWhole);
        caption->setProperty("text", start);
    }

    // The cells stay when the pages turn and the posts change: the same chips
    // are filled with the next days' posts.
    void turnedPagesAndNewPostsRefillTheSameChips() {
        QList<json> posts;
        // Three posts a day over November to February, some from a client
        // the cache does not hold and some failed.
        for (QDate day(2026, 11, 1); day < QDate(2027, 3, 15); day = day.addDays(1))
            for (int i = 0; i < 3 + day.day() % 3; ++i) {
                const QString id = QStringLiteral("p%1-%2").arg(day.toJulianDay()).arg(i);
                posts.append(
                    post(id, i == 1 && day.day() % 4 == 0 ? QStringLiteral("failed") : QStringLiteral("scheduled"),
                         local(day.year(), day.month(), day.day(), 8 + i * 3, 15 * i),
                         day.day() % 5 == 0 && i == 2 ? QStringLiteral("gone") : QStringLiteral("c%1").arg(i % 2),
                         QStringLiteral("Post %1 of %2").arg(i).arg(day.toString(Qt::ISODate)) +
                             (i == 0 ? QStringLiteral(" with a caption that is far too long to fit") : QString())));
            }
        Rig rig({colouredClient(QStringLiteral("c0"), QStringLiteral("#E4572E")),
                 colouredClient(QStringLiteral("c1"), QStringLiteral("#2E86AB"))},
                posts);
        auto allDrawn = [&] {
            const QList<QQuickItem *> cells = rig.shownCells();
            if (cells.size() != 42)
                return QStringLiteral("%1 cells").arg(cells.size());
            for (QQuickItem *cell : cells) {
                if (const QString wrong = drawnAsItsDay(cell, rig.calendar, 3); !wrong.isEmpty())
                    return cell->property("semanticLabel").toString() + QStringLiteral(": ") + wrong;
                // Every day of the month has posts once its window is in.
                if (cell->property("inMonth").toBool() && shownInOrder(cell, QStringLiteral("miniChip")).size() != 3)
                    return cell->property("semanticLabel").toString() + QStringLiteral(": no posts yet");
            }
            return QString();
        };
        QTRY_COMPARE(allDrawn(), QString());

        // A new post on a shown day: the day's cell shows it in the chips it had.
        QQuickItem *cell = nullptr;
        QTRY_VERIFY((cell = rig.cell(key(2026, 12, 16))));
        const QList<QQuickItem *> before = shownInOrder(cell, QStringLiteral("miniChip"));
        QCOMPARE(before.size(), 3);
        rig.fixture.cachePosts({post(QStringLiteral("early"), QStringLiteral("scheduled"), local(2026, 12, 16, 6),
                                     QStringLiteral("c1"), QStringLiteral("The earliest of the day"))});
        QTRY_COMPARE(part(before[0], QStringLiteral("chipCaption"))->property("text").toString(),
                     QStringLiteral("The earliest of the day"));
        QCOMPARE(shownInOrder(cell, QStringLiteral("miniChip")), before);
        QCOMPARE(drawnAsItsDay(cell, rig.calendar, 3), QString());

        // Forward two months and back three: each slot of the pager is given
        // another month on the way, its cells and chips kept.
        QList<QQuickItem *> chipsSeen = itemsNamed(rig.root, QStringLiteral("miniChip"));
        QQuickItem *next = rig.scene.find<QQuickItem>(QStringLiteral("nextAction"));
        QQuickItem *previous = rig.scene.find<QQuickItem>(QStringLiteral("previousAction"));
        QVERIFY(next && previous);
        for (QQuickItem *button : {next, next, previous, previous, previous}) {
            const int page = rig.calendar->page();
            rig.click(button);
            QTRY_COMPARE(rig.calendar->page(), page + (button == next ? 1 : -1));
            QTRY_COMPARE(allDrawn(), QString());
        }
        // No chip was thrown away on the way.
        for (QQuickItem *chip : itemsNamed(rig.root, QStringLiteral("miniChip")))
            chipsSeen.removeAll(chip);
        QCOMPARE(chipsSeen, QList<QQuickItem *>());
    }

    // Selecting a day with a click fades the markers of the day it leaves and
    // the day it selects; only those two make a fade, and they end in the
    // selected and unselected colours. Under reduced motion the colours change
    // at once.
    void markersFadeWhenTheSelectionMoves_data() {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }
    void markersFadeWhenTheSelectionMoves() {
        QFETCH(bool, reduced);
        const int fade = CalendarDayMarker::fadeMs;
        CalendarDayMarker::fadeMs = 60;
        DesktopAppearance::instance()->setReducedMotion(reduced);
        Rig rig({colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E"))},
                {post(QStringLiteral("p1"), QStringLiteral("scheduled"), local(2026, 12, 17, 9), QStringLiteral("c1"),
                      QStringLiteral("Thursday"))});
        QQuickItem *today = nullptr;
        QQuickItem *thursday = nullptr;
        QTRY_VERIFY((today = rig.cell(key(2026, 12, 14))) && (thursday = rig.cell(key(2026, 12, 17))));
        QTRY_VERIFY(part(thursday, QStringLiteral("markerCircle")));
        QQuickItem *todayCircle = part(today, QStringLiteral("markerCircle"));
        QQuickItem *thursdayCircle = part(thursday, QStringLiteral("markerCircle"));
        QQuickItem *thursdayNumber = part(thursday, QStringLiteral("markerNumber"));
        const TamberColors colors = TamberThemeX::instance()->colors();
        QCOMPARE(colorOf(todayCircle), colors.accent);
        QCOMPARE(colorOf(thursdayCircle).alpha(), 0);
        QCOMPARE(thursdayNumber->property("text").toString(), QStringLiteral("17"));
        QCOMPARE(thursdayNumber->property("font").value<QFont>().weight(), QFont::Normal);
        // The fades that the calendar's markers have made.
        std::function<int(QQuickItem *)> fadesIn = [&](QQuickItem *item) {
            int n = 0;
            if (qobject_cast<CalendarDayMarker *>(item))
                n += int(item->findChildren<QVariantAnimation *>().size());
            for (QQuickItem *child : item->childItems())
                n += fadesIn(child);
            return n;
        };
        auto fades = [&] { return fadesIn(rig.root); };
        QCOMPARE(fades(), 0);

        rig.click(thursday);
        QCOMPARE(rig.calendar->selected(), QDate(2026, 12, 17));
        QCOMPARE(thursdayNumber->property("font").value<QFont>().weight(), QFont::DemiBold);
        if (!reduced) {
            // Both markers start from where they were.
            QCOMPARE(colorOf(todayCircle), colors.accent);
            QCOMPARE(colorOf(thursdayCircle).alpha(), 0);
        }
        QTRY_COMPARE(colorOf(thursdayCircle), colors.ink);
        QTRY_COMPARE(colorOf(part(thursday, QStringLiteral("markerNumber"))), colors.surface);
        QTRY_COMPARE(colorOf(todayCircle).alpha(), 0);
        QTRY_COMPARE(colorOf(part(today, QStringLiteral("markerNumber"))), colors.accent);
        // Each of the two markers fades its circle and its number.
        QCOMPARE(fades(), reduced ? 0 : 4);
        CalendarDayMarker::fadeMs = fade;
    }

    // A cell is sized after it is made (its layout gives it its width):
    // its chips take that first width at once, not a frame later, so the
    // frame that first shows the cell shows their captions.
    void chipsTakeTheirFirstWidthAtOnce() {
        QmlScene scene(400, 200);
        QQuickItem *root = scene.load(
            "import QtQuick\nimport Marrowby.Calendar\n"
            "Item {\n"
            "    property real room: 0\n"
            "    CalendarChipList {\n"
            "        width: parent.room\n"
            "        chips: [{ id: 'p1', color: 'tomato', time: '09:00',\n"
            "                  caption: 'Tea at four', failed: false }]\n"
            "    }\n"
            "}\n");
        QVERIFY(root);
        QVERIFY(scene.show());
        root->setProperty("room", 120);
        QQuickItem *chip = part(root, QStringLiteral("miniChip"));
        QVERIFY(chip);
        QCOMPARE(chip->width(), 120.0);
        QQuickItem *caption = part(chip, QStringLiteral("chipCaption"));
        QVERIFY(caption->width() > 0);
        QCOMPARE(caption->property("text").toString(), QStringLiteral("Tea at four"));
    }

    // A mode switch lays out the mode it shows and leaves the other's cells
    // at their size: the hidden month grid is not laid out at the week's
    // height on the way out, nor the hidden week row at the month's.
    void aModeSwitchLeavesTheHiddenModeAsItWas() {
        Rig rig({colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E"))},
                {post(QStringLiteral("p1"), QStringLiteral("scheduled"), local(2026, 12, 15, 9), QStringLiteral("c1"),
                      QStringLiteral("Tuesday"))});
        QQuickItem *pager = rig.scene.find<QQuickItem>(QStringLiteral("pager"));
        QVERIFY(pager);
        // A switch, and its height animation to the end.
        auto pick = [&](const QString &mode) {
            rig.pickMode(mode);
            QTRY_COMPARE(pager->height(), pager->property("restingHeight").toReal());
        };
        // Every cell made so far, and how often each has changed height.
        QHash<QQuickItem *, int> resized;
        // Gone before the count, so the screen's teardown counts nothing.
        QObject watching;
        auto watchCells = [&] {
            for (QQuickItem *cell : itemsNamed(rig.root, QStringLiteral("dayCell")))
                if (!resized.contains(cell)) {
                    resized.insert(cell, 0);
                    connect(cell, &QQuickItem::heightChanged, &watching, [&resized, cell] { ++resized[cell]; });
                }
        };
        QTRY_VERIFY(rig.cell(key(2026, 12, 15)));
        watchCells();
        const qsizetype monthCells = resized.size();
        QVERIFY(monthCells >= 42);
        pick(QStringLiteral("week"));
        QTRY_VERIFY(rig.cell(key(2026, 12, 15)));
        watchCells();
        QVERIFY(resized.size() > monthCells);
        pick(QStringLiteral("month"));
        pick(QStringLiteral("week"));
        pick(QStringLiteral("month"));
        QStringList changed;
        for (auto it = resized.cbegin(); it != resized.cend(); ++it)
            if (it.value() > 0)
                changed.append(QStringLiteral("%1 (%2x)").arg(it.key()->property("semanticLabel").toString()).arg(it.value()));
        QCOMPARE(changed, QStringList());
        QTRY_COMPARE(drawnAsItsDay(rig.cell(key(2026, 12, 15)), rig.calendar, 3), QString());
    }

    // A page draws the same however its cells came to show it: turned away
    // from and back to, given the dark theme after the light one, or laid
    // out narrow and then wide again, it draws as a page made so.
    void refilledCellsDrawAsNewOnes_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("turned away and back") << "turn";
        QTest::newRow("dark after light") << "theme";
        QTest::newRow("narrow and wide again") << "width";
    }
    void refilledCellsDrawAsNewOnes() {
        QFETCH(QString, change);
        DesktopAppearance::instance()->setReducedMotion(true);
        const QList<json> clients{colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E")),
                                  colouredClient(QStringLiteral("c2"), QStringLiteral("#2E86AB"))};
        QList<json> posts;
        // Busy days, quiet days and empty ones across this month and the next.
        for (QDate day(2026, 11, 28); day < QDate(2027, 1, 20); day = day.addDays(1))
            for (int i = 0; i < day.day() % 6; ++i)
                posts.append(post(QStringLiteral("p%1-%2").arg(day.toJulianDay()).arg(i),
                                  i == 2 ? QStringLiteral("failed") : QStringLiteral("scheduled"),
                                  local(day.year(), day.month(), day.day(), 9 + i),
                                  i == 3 ? QStringLiteral("gone") : QStringLiteral("c%1").arg(1 + i % 2),
                                  i == 0 ? story : QStringLiteral("Post %1").arg(i)));
        const bool theme = change == QLatin1String("theme");
        TamberThemeX *themes = TamberThemeX::instance();
        const QString mode = themes->mode();
        // Still, its posts read, and every shown cell drawing its day.
        auto settled = [](Rig &rig) {
            QTRY_VERIFY(!rig.scene.find<QQuickItem>(QStringLiteral("pager"))->property("turning").toBool());
            QTRY_VERIFY(rig.calendar->shownPostCount() > 0);
            auto drawn = [&] {
                const QList<QQuickItem *> cells = rig.shownCells();
                if (cells.size() != 42)
                    return QStringLiteral("%1 cells").arg(cells.size());
                for (QQuickItem *cell : cells)
                    if (const QString wrong = drawnAsItsDay(cell, rig.calendar, 3); !wrong.isEmpty())
                        return wrong;
                return QString();
            };
            QTRY_COMPARE(drawn(), QString());
        };
        QImage made;
        {
            themes->setMode(theme ? QStringLiteral("dark") : QStringLiteral("light"));
            Rig rig(clients, posts);
            settled(rig);
            made = rig.grab(rig.scene.find<QQuickItem>(QStringLiteral("pager")));
        }
        themes->setMode(QStringLiteral("light"));
        Rig rig(clients, posts);
        settled(rig);
        QQuickItem *pager = rig.scene.find<QQuickItem>(QStringLiteral("pager"));
        if (change == QLatin1String("turn")) {
            for (const char *name : {"nextAction", "previousAction"}) {
                const int page = rig.calendar->page();
                rig.click(rig.scene.find<QQuickItem>(QString::fromLatin1(name)));
                QTRY_COMPARE(rig.calendar->page(), page + (name[0] == 'n' ? 1 : -1));
                settled(rig);
            }
        } else if (theme) {
            themes->setMode(QStringLiteral("dark"));
        } else {
            rig.scene.window.resize(600, 1600);
            rig.root->setWidth(600);
            QTRY_VERIFY(!shownNamed(rig.root, QStringLiteral("clientDot")).isEmpty());
            QCOMPARE(shownNamed(rig.root, QStringLiteral("miniChip")), QList<QQuickItem *>());
            rig.scene.window.resize(1200, 1600);
            rig.root->setWidth(1200);
        }
        settled(rig);
        QTRY_COMPARE(rig.grab(pager), made);
        themes->setMode(mode);
    }

    // A cell reads as one button named by its day; its chips and marker add
    // nothing of their own, whether a screen reader was there before the
    // cells were made or came after.
    void aCellIsOneButton_data() {
        QTest::addColumn<bool>("activeFirst");
        QTest::newRow("active before the cells are made") << true;
        QTest::newRow("activated once they show") << false;
    }
    void aCellIsOneButton() {
        QFETCH(bool, activeFirst);
        QAccessible::setActive(activeFirst);
        Rig rig({colouredClient(QStringLiteral("c1"), QStringLiteral("#E4572E"))},
                {post(QStringLiteral("p1"), QStringLiteral("failed"), local(2026, 12, 15, 9), QStringLiteral("c1"),
                      QStringLiteral("Tuesday's post"))});
        QQuickItem *cell = nullptr;
        QTRY_VERIFY((cell = rig.cell(key(2026, 12, 15))) && !shownInOrder(cell, QStringLiteral("miniChip")).isEmpty());
        QAccessible::setActive(true);
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(cell);
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Tuesday, December 15, 1 post, one failed"));
        QStringList inside;
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            for (int i = 0; node && i < node->childCount(); ++i) {
                QAccessibleInterface *child = node->child(i);
                if (!child)
                    continue;
                inside.append(child->text(QAccessible::Name));
                walk(child);
            }
        };
        walk(button);
        QCOMPARE(inside, QStringList());
        QAccessible::setActive(false);
    }
};

QTEST_MAIN(TestCalendarCells)
#include "tst_calendar_cells.moc"
