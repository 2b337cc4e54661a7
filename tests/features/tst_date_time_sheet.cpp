/*
 * Checks the date and time sheet on two levels: its state object alone, built with a fixed "now",
 * and the real sheet, opened in a scene and driven through wheels and buttons. The wheels hold a
 * wall-clock time and the result is an instant, so the expected values pair a zone's wall clock
 * with UTC. The scene tests set the global Instant::clock before they open the sheet and clear it
 * once the sheet's task has been awaited. Their order is fixed: open, find the content and the
 * state, turn a wheel, click a button, then await the task.
 */
#include "features/composer/date_time_sheet.h"

#include "base/format.h"
#include "data/models.h"
#include "features/sheet_driver.h"
#include "support/await.h"
#include "support/fail_on_warnings.h"
#include "support/local_zone.h"
#include "ui/kit_harness.h"
#include "ui/user_input.h"

#include <QTest>

namespace {

// In June this zone is ten hours ahead of Berlin, the local zone set below, so a time read in the
// device's zone by mistake cannot match an expected value.
const QString auckland = QStringLiteral("Pacific/Auckland");

Instant at(const char *iso) { return models::parseInstant(QString::fromLatin1(iso)); }
// Prints the wall clock of the QDateTime's own zone, without seconds or offset. Two different
// instants can therefore give the same text, as on either side of an autumn change.
QString wall(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

// Opens the sheet at 1 July 17:47 Auckland time: the wheels start at 17:45.
auto openAtJuly(QQuickItem *context) {
    // Hands back the sheet's task, which the caller keeps and awaits after clicking a button. The
    // first day on the wheels depends on Instant::clock, so both callers fix the clock first.
    return DateTimeSheet::instance()->showDateTimeSheet(context, at("2026-07-01T05:47:00Z"), auckland);
}

}  // namespace

class TestDateTimeSheet : public QObject {
    Q_OBJECT
private slots:
    void init() { fake::failOnWarnings(); }
    // Qt Test runs this once, before the first init, so the local zone is set before a test reads
    // it.
    void initTestCase() { fake::useBerlinAsLocalZone(); }

    // Auckland's clocks go forward at 02:00 on 27 September 2026 and back at
    // 03:00 on 5 April 2026.
    void start_data() {
        QTest::addColumn<QString>("now");
        // start() turns the empty text into std::nullopt instead of parsing it.
        QTest::addColumn<QString>("initial");  // "" for none
        QTest::addColumn<QString>("start");    // zone wall clock
        QTest::addColumn<QString>("firstDay");
        QTest::addColumn<QString>("lastDay");
        // 14:32 in Auckland.
        QTest::newRow("no initial: an hour on, floored to 5") << "2026-06-10T02:32:00Z"
                                                              << ""
                                                              << "2026-06-10 15:30"
                                                              << "2026-06-10"
                                                              << "2027-12-31";
        // 22:00 UTC is 10:00 on 10 June in Auckland, earlier than the 14:32 of now, so it is
        // dropped and the default of an hour on applies.
        QTest::newRow("initial in the past") << "2026-06-10T02:32:00Z"
                                             << "2026-06-09T22:00:00Z"
                                             << "2026-06-10 15:30"
                                             << "2026-06-10"
                                             << "2027-12-31";
        // Only an initial later than now is kept; an equal one counts as past.
        QTest::newRow("initial equal to now") << "2026-06-10T02:32:00Z"
                                              << "2026-06-10T02:32:00Z"
                                              << "2026-06-10 15:30"
                                              << "2026-06-10"
                                              << "2027-12-31";
        // 14:34:59 is later than now and is kept, then floored to 14:30, which lies two minutes
        // before now. The start value is not pushed forward again.
        QTest::newRow("initial two minutes ahead starts before now") << "2026-06-10T02:32:00Z"
                                                                     << "2026-06-10T02:34:59Z"
                                                                     << "2026-06-10 14:30"
                                                                     << "2026-06-10"
                                                                     << "2027-12-31";
        QTest::newRow("later initial keeps day and hour") << "2026-06-10T02:32:00Z"
                                                          << "2026-07-01T05:47:31Z"
                                                          << "2026-07-01 17:45"
                                                          << "2026-06-10"
                                                          << "2027-12-31";
        // Now is 01:32 at UTC+12. An hour on is 14:32 UTC, by then at UTC+13, so the wall clock
        // reads 03:32 and is floored to 03:30. Adding the hour to the wall clock would land on
        // 02:32, which does not exist that day.
        QTest::newRow("the hour on crosses the spring change") << "2026-09-26T13:32:00Z"
                                                               << ""
                                                               << "2026-09-27 03:30"
                                                               << "2026-09-27"
                                                               << "2027-12-31";
        // Now is 02:40 at UTC+13, and an hour later the zone is at UTC+12, so the wall clock reads
        // 02:40 once more.
        QTest::newRow("the hour on crosses the autumn change") << "2026-04-04T13:40:00Z"
                                                               << ""
                                                               << "2026-04-05 02:40"
                                                               << "2026-04-05"
                                                               << "2027-12-31";
        // 11:30 UTC on 31 December is already 00:30 on 1 January in Auckland. The first day is
        // that new day, and the last one is the end of the year after it, 2028 instead of 2027.
        QTest::newRow("limits follow the zone's day, not UTC's") << "2026-12-31T11:30:00Z"
                                                                 << ""
                                                                 << "2027-01-01 01:30"
                                                                 << "2027-01-01"
                                                                 << "2028-12-31";
        // The last value is the final five-minute step of the last day, 23:55, not the midnight
        // after it.
        QTest::newRow("an initial past the limit is held at the last value") << "2026-06-10T02:32:00Z"
                                                                             << "2031-03-01T00:00:00Z"
                                                                             << "2027-12-31 23:55"
                                                                             << "2026-06-10"
                                                                             << "2027-12-31";
    }
    void start() {
        QFETCH(QString, now);
        QFETCH(QString, initial);
        QFETCH(QString, start);
        QFETCH(QString, firstDay);
        QFETCH(QString, lastDay);
        std::optional<Instant> init;
        if (!initial.isEmpty())
            init = models::parseInstant(initial);
        // Now is passed in, so this test needs no change to the global clock. The last argument
        // asks for 24-hour labels.
        DateTimeSheetState state(init, auckland, models::parseInstant(now), true);
        QCOMPARE(wall(state.value()), start);
        // The range opens at midnight of the current day, not at now, so hours that have already
        // passed today can still be picked.
        QCOMPARE(wall(state.earliest()), firstDay + QStringLiteral(" 00:00"));
        QCOMPARE(state.dayAt(0).toString(Qt::ISODate), firstDay);
        QCOMPARE(state.dayAt(state.dayCount() - 1).toString(Qt::ISODate), lastDay);
        // The upper limit is exclusive: for a last day of 2027-12-31 it is 2028-01-01 00:00.
        QCOMPARE(wall(state.latest()),
                 QDate::fromString(lastDay, Qt::ISODate).addDays(1).toString(Qt::ISODate) + QStringLiteral(" 00:00"));
        QCOMPARE(state.subtitle(), QStringLiteral("Times in Auckland"));
    }

    // The wheels turn to a wall-clock time; "Done" reads it as an instant in the zone.
    void result_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("day");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("instant");
        QTest::newRow("winter") << auckland << "2026-06-11" << 15 << 30 << "2026-06-11T03:30:00.000Z";
        // Summer time puts Auckland at UTC+13, so 09:05 on 1 December is 20:05 UTC on the day
        // before.
        QTest::newRow("summer") << auckland << "2026-12-01" << 9 << 5 << "2026-11-30T20:05:00.000Z";
        // 02:30 does not exist on this day. Read with the offset from before the change, UTC+12,
        // it gives 14:30 UTC, which the zone shows as 03:30. The next row reaches the same instant
        // from 03:30.
        QTest::newRow("skipped by the spring change: still a real instant")
            << auckland << "2026-09-27" << 2 << 30 << "2026-09-26T14:30:00.000Z";
        QTest::newRow("just after the spring change")
            << auckland << "2026-09-27" << 3 << 30 << "2026-09-26T14:30:00.000Z";
        // 02:30 happens twice. The first is at UTC+13 and gives 13:30 UTC; the second, an hour
        // later, would give 14:30.
        QTest::newRow("repeated by the autumn change: the first time")
            << auckland << "2027-04-04" << 2 << 30 << "2027-04-03T13:30:00.000Z";
        QTest::newRow("unknown zone: device time") << "Mars/Olympus"
                                                   << "2026-07-01" << 12 << 0 << "2026-07-01T10:00:00.000Z";
    }
    void result() {
        QFETCH(QString, zone);
        QFETCH(QString, day);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QString, instant);
        DateTimeSheetState state(std::nullopt, zone, at("2026-06-10T02:32:00Z"), true);
        // The day wheel counts days from the first day, so 2026-06-11 is index 1.
        state.setDayIndex(int(state.dayAt(0).daysTo(QDate::fromString(day, Qt::ISODate))));
        state.setHour(hour);
        state.setMinute(minute + 3);  // the minute wheel steps by 5
        // The minute is floored, not rounded: 33 comes back as 30, where the nearest step would be
        // 35, and 8 comes back as 5.
        QCOMPARE(state.minute(), minute);
        const Instant got = state.result();
        QCOMPARE(models::formatInstant(got), instant);
        // An unknown zone must fall back to device time here as well, or the "Mars/Olympus" row
        // would not read 12:00 again.
        const format::ZonedTime back = format::inZone(got, zone);
        // Outside a gap the instant shows the same wall clock again.
        if (!QTest::currentDataTag() || !QByteArray(QTest::currentDataTag()).startsWith("skipped"))
            QCOMPARE(
                wall(back.dateTime),
                day + QStringLiteral(" %1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0')));
    }

    void wheelsStayInsideTheLimits() {
        DateTimeSheetState state(std::nullopt, auckland, at("2026-06-10T02:32:00Z"), true);
        // Indexes outside the range are held at the nearest end, so a negative one gives the first
        // day.
        state.setDayIndex(-4);
        QCOMPARE(state.dayIndex(), 0);
        state.setDayIndex(100000);
        QCOMPARE(state.dayAt(state.dayIndex()), QDate(2027, 12, 31));
        // 24 is held at 23 and does not roll into the next day; 59 is floored to 55. Together they
        // give the last value that can be picked, still below the exclusive limit.
        state.setHour(24);
        state.setMinute(59);
        QCOMPARE(wall(state.value()), QStringLiteral("2027-12-31 23:55"));
        QVERIFY(state.value() < state.latest());
    }

    void unknownZoneShowsDeviceClock() {
        // Berlin is the device's zone in this suite.
        DateTimeSheetState state(std::nullopt, QStringLiteral("Mars/Olympus"), at("2026-06-10T02:32:00Z"), true);
        // 02:32 UTC is 04:32 in Berlin; an hour on and floored, that is 05:30.
        QCOMPARE(wall(state.value()), QStringLiteral("2026-06-10 05:30"));
        // The subtitle is made from the zone's id, so it names Olympus even though the clock shown
        // is the device's.
        QCOMPARE(state.subtitle(), QStringLiteral("Times in Olympus"));
    }

    void labels_data() {
        QTest::addColumn<bool>("use24");
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("text");
        QTest::newRow("24-hour afternoon") << true << 15 << "Today, 15:30";
        QTest::newRow("24-hour small hours") << true << 0 << "Today, 00:30";
        QTest::newRow("12-hour afternoon") << false << 15 << "Today, 3:30 PM";
        // On a 12-hour clock hour 0 is shown as 12 AM and hour 12 as 12 PM, and single-digit hours
        // lose their leading zero.
        QTest::newRow("12-hour midnight") << false << 0 << "Today, 12:30 AM";
        QTest::newRow("12-hour noon") << false << 12 << "Today, 12:30 PM";
    }
    void labels() {
        QFETCH(bool, use24);
        QFETCH(int, hour);
        QFETCH(QString, text);
        DateTimeSheetState state(std::nullopt, auckland, at("2026-06-10T02:32:00Z"), use24);
        // Only the hour moves. The minute stays at 30 from the default start of 15:30, which is
        // why every expected text ends in 30 minutes.
        state.setHour(hour);
        QCOMPARE(state.valueText(), text);
        QCOMPARE(state.dayLabel(1), QStringLiteral("Thu 11 Jun"));
        // The year is shown only for a day outside the current year, 2026 here.
        QCOMPARE(state.dayLabel(state.dayCount() - 1), QStringLiteral("Fri 31 Dec 2027"));
    }

    // Through the sheet itself: the wheels start at the start value, a turn
    // becomes the value, "Done" gives its instant and "Cancel" nothing.
    void sheetGivesTheWheelsValue_data() {
        QTest::addColumn<bool>("done");
        QTest::newRow("done") << true;
        QTest::newRow("cancel") << false;
    }
    void sheetGivesTheWheelsValue() {
        QFETCH(bool, done);
        // Fixes the first day at 10 June, on which the day index of 21 below depends.
        Instant::clock() = [] { return at("2026-06-10T02:32:00Z"); };
        QmlScene scene(800, 700);
        QVERIFY(scene.load("Item {}"));
        QVERIFY(scene.show());
        auto task = openAtJuly(scene.root.get());
        QQuickItem *content = sheets::openContent();
        QVERIFY(content);
        DateTimeSheetState *state = DateTimeSheet::instance()->current();
        QVERIFY(state);
        // Building the wheels did not move the value.
        QCOMPARE(wall(state->value()), QStringLiteral("2026-07-01 17:45"));
        QQuickItem *hours = sheets::findIn(content, QStringLiteral("hourWheel"));
        QVERIFY(hours);
        QCOMPARE(hours->property("currentIndex").toInt(), 17);
        // From 10 June to 1 July is 21 days: 20 left in June and one more.
        QCOMPARE(sheets::findIn(content, QStringLiteral("dayWheel"))->property("currentIndex").toInt(), 21);
        hours->setProperty("currentIndex", 9);
        QCOMPARE(state->hour(), 9);
        QVERIFY(sheets::click(
            sheets::findIn(content, done ? QStringLiteral("doneButton") : QStringLiteral("cancelButton"))));
        const std::optional<Instant> chosen = fake::await(std::move(task));
        // Cleared ahead of the checks below, because a failing QVERIFY leaves the method at once.
        Instant::clock() = nullptr;
        if (done) {
            QVERIFY(chosen);
            // The wheels stand at 09:45 on 1 July, UTC+12, which is 21:45 UTC on 30 June.
            QCOMPARE(models::formatInstant(*chosen), QStringLiteral("2026-06-30T21:45:00.000Z"));
        } else {
            // The wheel was turned in this row too, so the turn must not leak out of a cancelled
            // sheet.
            QVERIFY(!chosen);
        }
    }
    // The wheels answer a desktop user: wheel notches and trackpad scrolls
    // turn the wheel under the pointer, a click picks a row and focuses the
    // wheel, and the arrow and page keys step a focused wheel. Every turn is
    // the sheet's value at once.
    void wheelsTurnByUserInput_data() {
        QTest::addColumn<QString>("wheel");
        // Steps separated by spaces, handed to input::turn in this order.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("value");
        // The sheet starts at 2026-07-01 17:45 Auckland time.
        QTest::newRow("three notches down the hours") << "hourWheel"
                                                      << "notch- notch- notch-"
                                                      << "2026-07-01 20:45";
        // One notch is one row whatever the wheel, and a row of minutes is five: 45 becomes 40.
        QTest::newRow("a notch up the minutes") << "minuteWheel"
                                                << "notch+"
                                                << "2026-07-01 17:40";
        // Four trackpad scrolls add up to a single row.
        QTest::newRow("a trackpad's row of days") << "dayWheel"
                                                  << "pad- pad- pad- pad-"
                                                  << "2026-07-02 17:45";
        QTest::newRow("click two hours below") << "hourWheel"
                                               << "click2"
                                               << "2026-07-01 19:45";
        // The click on the current row changes nothing and only gives the wheel focus; two steps
        // down and one up then leave it one row on, from 45 to 50.
        QTest::newRow("arrow keys once clicked") << "minuteWheel"
                                                 << "click0 Down Down Up"
                                                 << "2026-07-01 17:50";
        QTest::newRow("a week on with Page Down") << "dayWheel"
                                                  << "click0 PageDown"
                                                  << "2026-07-08 17:45";
        // Home goes to index 0, which is today, and leaves the time alone.
        QTest::newRow("the first day with Home") << "dayWheel"
                                                 << "click0 Home"
                                                 << "2026-06-10 17:45";
    }
    void wheelsTurnByUserInput() {
        QFETCH(QString, wheel);
        QFETCH(QString, input);
        QFETCH(QString, value);
        Instant::clock() = [] { return at("2026-06-10T02:32:00Z"); };
        QmlScene scene(800, 700);
        // The content is taller than its view, so this sheet can scroll as the composer's does
        // while the wheels above it are turned.
        QVERIFY(scene.load(R"(
import QtQuick
Item {
    property Component composer: Component {
        Flickable { implicitHeight: 600; contentHeight: 2000 }
    }
}
)"));
        QVERIFY(scene.show());
        // As the composer opens it: over the composer's own scrolling sheet.
        auto composer = Pages::instance()->openAdaptiveSheet(
            scene.root.get(), scene.root->property("composer").value<QQmlComponent *>(), 760, true);
        QVERIFY(sheets::openContent());
        // Read while the composer's sheet is still the current one. The QPointer turns null if
        // that sheet is destroyed, which the check near the end relies on.
        QPointer<QObject> composerSheet = Pages::instance()->currentSheet();
        auto task = openAtJuly(scene.root.get());
        QQuickItem *content = sheets::openContent();
        QVERIFY(content);
        DateTimeSheetState *state = DateTimeSheet::instance()->current();
        QVERIFY(state);
        QQuickItem *turned = sheets::findIn(content, wheel);
        QVERIFY(turned);
        input::turn(&scene.window, turned, input);
        QCOMPARE(wall(state->value()), value);
        QVERIFY(sheets::click(sheets::findIn(content, QStringLiteral("doneButton"))));
        const std::optional<Instant> chosen = fake::await(std::move(task));
        Instant::clock() = nullptr;
        QVERIFY(chosen);
        QCOMPARE(wall(format::inZone(*chosen, auckland).dateTime), value);
        // Closing the date sheet must leave the sheet beneath it open.
        QVERIFY(composerSheet);
        QMetaObject::invokeMethod(composerSheet, "close");
        // Lets the composer sheet's task finish before the scene it was opened in goes out of
        // scope.
        fake::await(std::move(composer));
    }
};

QTEST_MAIN(TestDateTimeSheet)
#include "tst_date_time_sheet.moc"
