/*
 * Pins down how the format functions convert instants to and from zones and turn times, durations
 * and amounts into text. Qt Test runs a slot once per row of the slot with the same name plus
 * "_data", and the rows hold both input and expected result. initTestCase runs before them all and
 * makes Berlin the local zone, which the rows with an unknown or empty zone rely on. Instants are
 * written as ISO text and read by models::parseInstant, so a change in that parser can fail these
 * tests too.
 */
#include "base/format.h"
#include "data/models.h"
#include "support/local_zone.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

Instant at(const char *iso) { return models::parseInstant(QString::fromLatin1(iso)); }

}  // namespace

class TestFormat : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The fall-back for unknown zones is device local time.
        fake::useBerlinAsLocalZone();
    }

    // Weekdays count from Monday as 1 to Sunday as 7, and offsets are seconds east of UTC. The
    // string literals become QString values when streamed into a row.
    void inZone_data() {
        QTest::addColumn<QString>("instant");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("wall");  // yyyy-MM-dd HH:mm:ss
        QTest::addColumn<int>("weekday");
        QTest::addColumn<int>("offset");

        // 23:30 plus nine hours is 08:30 on the next day, so the weekday moves from Saturday, 6,
        // to Sunday, 7.
        QTest::newRow("Tokyo next day") << "2025-03-01T23:30:00Z"
                                        << "Asia/Tokyo"
                                        << "2025-03-02 08:30:00" << 7 << 9 * 3600;
        QTest::newRow("UTC") << "2025-03-01T23:30:00Z"
                             << "UTC"
                             << "2025-03-01 23:30:00" << 6 << 0;
        QTest::newRow("Lisbon summer") << "2025-07-01T12:00:05Z"
                                       << "Europe/Lisbon"
                                       << "2025-07-01 13:00:05" << 2 << 3600;
        // Zone names of this kind have their sign reversed: "GMT+5" lies five hours behind UTC, so
        // 12:00 becomes 07:00.
        QTest::newRow("fixed offset zone") << "2025-03-01T12:00:00Z"
                                           << "Etc/GMT+5"
                                           << "2025-03-01 07:00:00" << 6 << -5 * 3600;
        // Berlin is one hour ahead in March and two in July, which gives the 3600 here and the
        // 7200 in the next row.
        QTest::newRow("unknown zone is local") << "2025-03-01T23:30:00Z"
                                               << "Mars/Olympus"
                                               << "2025-03-02 00:30:00" << 7 << 3600;
        QTest::newRow("empty zone is local") << "2025-07-01T12:00:00Z"
                                             << ""
                                             << "2025-07-01 14:00:00" << 2 << 7200;
    }

    void inZone() {
        QFETCH(QString, instant);
        QFETCH(QString, zone);
        QFETCH(QString, wall);
        QFETCH(int, weekday);
        QFETCH(int, offset);
        const Instant i = models::parseInstant(instant);
        const format::ZonedTime z = format::inZone(i, zone);
        // The conversion must keep the moment itself, both as stored and as the QDateTime sees it,
        // and not just show the right wall time.
        QCOMPARE(z.instant, i);
        QCOMPARE(z.dateTime.toMSecsSinceEpoch(), i.millis());
        QCOMPARE(QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", z.year(), z.month(), z.day(), z.hour(), z.minute(),
                                   z.second()),
                 wall);
        QCOMPARE(z.weekday(), weekday);
        QCOMPARE(z.offsetFromUtc(), offset);
    }

    void fromZone_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QList<int>>("wall");  // year, month, day, hour, minute
        QTest::addColumn<QString>("utc");

        QTest::newRow("UTC") << "UTC" << QList<int>{2025, 3, 1, 9, 30} << "2025-03-01T09:30:00.000Z";
        QTest::newRow("Tokyo") << "Asia/Tokyo" << QList<int>{2025, 3, 2, 8, 30} << "2025-03-01T23:30:00.000Z";
        QTest::newRow("Lisbon summer") << "Europe/Lisbon" << QList<int>{2025, 7, 1, 9, 0} << "2025-07-01T08:00:00.000Z";
        // New York is five hours behind UTC in January, so 18:00 there is 23:00 UTC.
        QTest::newRow("New York winter") << "America/New_York" << QList<int>{2025, 1, 15, 18, 0}
                                         << "2025-01-15T23:00:00.000Z";
        QTest::newRow("unknown zone is local")
            << "Nowhere/Land" << QList<int>{2025, 3, 1, 9, 30} << "2025-03-01T08:30:00.000Z";
        QTest::newRow("empty zone is local") << "" << QList<int>{2025, 7, 1, 9, 30} << "2025-07-01T07:30:00.000Z";
        // A skipped time moves forward past the change; a repeated one is its first occurrence.
        QTest::newRow("Berlin skipped hour")
            << "Europe/Berlin" << QList<int>{2025, 3, 30, 2, 30} << "2025-03-30T01:30:00.000Z";
        // Clocks in Berlin jump from 02:00 to 03:00 at 01:00 UTC. The skipped 02:30 above
        // therefore lands on 03:30, half an hour after this row.
        QTest::newRow("Berlin after the change")
            << "Europe/Berlin" << QList<int>{2025, 3, 30, 3, 0} << "2025-03-30T01:00:00.000Z";
        // 02:30 happens first at two hours ahead of UTC, 00:30 UTC, and again at one hour ahead,
        // 01:30 UTC; the earlier one is expected.
        QTest::newRow("Berlin repeated hour")
            << "Europe/Berlin" << QList<int>{2025, 10, 26, 2, 30} << "2025-10-26T00:30:00.000Z";
        // Read with the winter offset of five hours, 02:30 is 07:30 UTC, which the clocks in New
        // York then show as 03:30.
        QTest::newRow("New York skipped hour")
            << "America/New_York" << QList<int>{2025, 3, 9, 2, 30} << "2025-03-09T07:30:00.000Z";
        // The very first skipped minute, reached through the local fall-back: 02:00 becomes 03:00
        // summer time, 01:00 UTC.
        QTest::newRow("local skipped hour")
            << "Bad/Zone" << QList<int>{2025, 3, 30, 2, 0} << "2025-03-30T01:00:00.000Z";
        // Out-of-range fields carry over, so callers can step by days.
        QTest::newRow("day 32") << "Asia/Tokyo" << QList<int>{2025, 1, 32, 9, 0} << "2025-02-01T00:00:00.000Z";
        QTest::newRow("month 13") << "UTC" << QList<int>{2024, 13, 1, 0, 0} << "2025-01-01T00:00:00.000Z";
        // 2025 is not a leap year, so the end of 28 February is the start of 1 March.
        QTest::newRow("hour 24") << "UTC" << QList<int>{2025, 2, 28, 24, 0} << "2025-03-01T00:00:00.000Z";
    }

    void fromZone() {
        QFETCH(QString, zone);
        QFETCH(QList<int>, wall);
        QFETCH(QString, utc);
        // Comparing text rather than instants also fixes the output form, with three decimals and
        // a final Z.
        QCOMPARE(models::formatInstant(format::fromZone(zone, wall[0], wall[1], wall[2], wall[3], wall[4])), utc);
    }

    void fromZoneInvertsInZone() {
        // Every quarter hour across a year of zones with odd offsets and changes.
        for (const char *zone : {"Europe/Berlin", "America/St_Johns", "Australia/Lord_Howe", "Asia/Kathmandu"}) {
            // fromZone takes no seconds, so the steps must fall on whole minutes to come back
            // unchanged. A step of 900 seconds does so in these zones, and it also meets the
            // half-hour clock change of Lord Howe.
            for (Instant i = at("2025-01-01T00:00:00Z"); i < at("2026-01-01T00:00:00Z"); i = i.plusSeconds(900)) {
                const format::ZonedTime z = format::inZone(i, QString::fromLatin1(zone));
                const Instant back =
                    format::fromZone(QString::fromLatin1(zone), z.year(), z.month(), z.day(), z.hour(), z.minute());
                // In a repeated hour the first occurrence comes back.
                if (back != i) {
                    // Only an earlier instant is acceptable: the second 02:30 in Berlin on 26
                    // October, 01:30 UTC, comes back as 00:30 UTC. The zone is passed as the
                    // message so a failure names it.
                    QVERIFY2(back < i, zone);
                    // Being earlier is not enough; both instants must show the same date and
                    // minute on the wall clock.
                    QCOMPARE(format::inZone(back, QString::fromLatin1(zone)).dateTime.toString("yyyy-MM-dd HH:mm"),
                             z.dateTime.toString("yyyy-MM-dd HH:mm"));
                }
            }
        }
    }

    void formatTime_data() {
        QTest::addColumn<QString>("instant");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("text");
        QTest::newRow("Tokyo") << "2025-03-01T23:30:00Z"
                               << "Asia/Tokyo"
                               << "08:30";
        QTest::newRow("midnight") << "2025-03-01T00:05:00Z"
                                  << "UTC"
                                  << "00:05";
        // Seconds are cut off, not rounded: 17:45:59 stays 17:45.
        QTest::newRow("afternoon is 24-hour") << "2025-03-01T17:45:59Z"
                                              << "UTC"
                                              << "17:45";
        QTest::newRow("unknown zone is local") << "2025-03-01T23:30:00Z"
                                               << "Mars/Olympus"
                                               << "00:30";
    }

    void formatTime() {
        QFETCH(QString, instant);
        QFETCH(QString, zone);
        QFETCH(QString, text);
        QCOMPARE(format::formatTime(models::parseInstant(instant), zone), text);
    }

    // The expected word depends on calendar days in the given zone, not on the hours between the
    // two instants. Many rows are chosen so that dividing the distance by 24 hours would give the
    // wrong day.
    void formatDay_data() {
        QTest::addColumn<QString>("instant");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("text");

        // 23:30 UTC is the next day in Tokyo.
        QTest::newRow("Tokyo same day") << "2025-03-01T23:30:00Z"
                                        << "2025-03-01T16:00:00Z"
                                        << "Asia/Tokyo"
                                        << "Today";
        // In Tokyo it is 19:00 on 1 March now and 08:30 on 2 March then. The next row takes the
        // same two instants in UTC, where both fall on 1 March.
        QTest::newRow("Tokyo next day") << "2025-03-01T23:30:00Z"
                                        << "2025-03-01T10:00:00Z"
                                        << "Asia/Tokyo"
                                        << "Tomorrow";
        QTest::newRow("UTC same instant") << "2025-03-01T23:30:00Z"
                                          << "2025-03-01T10:00:00Z"
                                          << "UTC"
                                          << "Today";
        // Berlin springs forward on 30 March and falls back on 26 October, so
        // these calendar days are 23 or 25 hours long.
        for (const char *zone : {"Europe/Berlin", "Unknown/Zone"}) {
            // Only 23 hours apart, as the day of the change is an hour short, so counting full
            // 24-hour spans would say "Today". The unknown zone takes the same rows through the
            // local fall-back.
            QTest::addRow("%s: tomorrow across spring change", zone)
                << "2025-03-30T23:30:00+02:00"
                << "2025-03-29T23:30:00+01:00" << zone << "Tomorrow";
            // The widest case for this change: 46 hours and 59 minutes apart and still the next
            // calendar day.
            QTest::addRow("%s: tomorrow at its end, across spring change", zone)
                << "2025-03-30T23:59:00+02:00"
                << "2025-03-29T00:00:00+01:00" << zone << "Tomorrow";
            QTest::addRow("%s: yesterday across spring change", zone)
                << "2025-03-29T01:00:00+01:00"
                << "2025-03-30T00:30:00+01:00" << zone << "Yesterday";
            // Exactly 24 hours apart, yet two midnights lie between them, so the date is written
            // out.
            QTest::addRow("%s: two days ahead", zone) << "2025-03-31T00:30:00+02:00"
                                                      << "2025-03-29T23:30:00+01:00" << zone << "Mon 31 Mar";
            QTest::addRow("%s: tomorrow across autumn change", zone)
                << "2025-10-27T00:10:00+01:00"
                << "2025-10-26T00:30:00+02:00" << zone << "Tomorrow";
            // 48 hours and 40 minutes apart, because the day of the autumn change has 25 hours,
            // and still only one calendar day back.
            QTest::addRow("%s: early yesterday across autumn change", zone)
                << "2025-10-26T00:10:00+02:00"
                << "2025-10-27T23:50:00+01:00" << zone << "Yesterday";
            // Just 20 minutes apart, but midnight lies between them.
            QTest::addRow("%s: late yesterday across autumn change", zone)
                << "2025-10-26T23:50:00+01:00"
                << "2025-10-27T00:10:00+01:00" << zone << "Yesterday";
        }
        QTest::newRow("same year") << "2025-03-03T12:00:00Z"
                                   << "2025-06-01T12:00:00Z"
                                   << "UTC"
                                   << "Mon 3 Mar";
        // The year is added when it differs from the current one, in the past as here or in the
        // future as in the next row.
        QTest::newRow("other year") << "2025-03-01T12:00:00Z"
                                    << "2026-01-05T12:00:00Z"
                                    << "UTC"
                                    << "Sat 1 Mar 2025";
        QTest::newRow("next year") << "2026-01-01T12:00:00Z"
                                   << "2025-12-30T12:00:00Z"
                                   << "UTC"
                                   << "Thu 1 Jan 2026";
        // One minute apart and in different years: the nearby day's word wins over the date with
        // its year.
        QTest::newRow("tomorrow over new year") << "2026-01-01T00:00:00Z"
                                                << "2025-12-31T23:59:00Z"
                                                << "UTC"
                                                << "Tomorrow";
    }

    void formatDay() {
        QFETCH(QString, instant);
        QFETCH(QString, now);
        QFETCH(QString, zone);
        QFETCH(QString, text);
        // The row lists now before the zone, while formatDay takes the zone second and now last.
        QCOMPARE(format::formatDay(models::parseInstant(instant), zone, models::parseInstant(now)), text);
    }

    // Covers the calls that leave out now and must take it from Instant::clock. At the fixed time
    // it is 19:00 on 1 March in Tokyo, so 00:05 UTC on 2 March, 09:05 there, is tomorrow.
    void formatDayUsesTheClock() {
        Instant::clock() = [] { return at("2025-03-01T10:00:00Z"); };
        QCOMPARE(format::formatDay(at("2025-03-01T23:30:00Z"), "Asia/Tokyo"), "Tomorrow");
        QCOMPARE(format::formatWhen(at("2025-03-02T00:05:00Z"), "Asia/Tokyo"), "Tomorrow, 09:05");
        QCOMPARE(format::formatRelative(at("2025-03-01T09:00:00Z")), "1 h ago");
        // The clock is shared by the whole process, so the fixed time must not stay behind for
        // other slots.
        Instant::clock() = nullptr;
    }

    // Joins the day and the time with a comma, and both must use the same zone and the same now.
    void formatWhen() {
        const Instant now = at("2025-03-01T10:00:00Z");
        QCOMPARE(format::formatWhen(at("2025-03-02T09:05:00+01:00"), "Europe/Paris", now), "Tomorrow, 09:05");
        QCOMPARE(format::formatWhen(at("2025-03-10T18:30:00Z"), "UTC", now), "Mon 10 Mar, 18:30");
    }

    // A positive age lies in the past. Microseconds allow a row that is one step short of a full
    // minute.
    void formatRelative_data() {
        QTest::addColumn<qint64>("ageMicros");
        QTest::addColumn<QString>("text");
        const qint64 s = 1000000;
        QTest::newRow("now") << qint64(0) << "just now";
        QTest::newRow("59 s") << 59 * s << "just now";
        QTest::newRow("just under a minute") << 60 * s - 1 << "just now";
        QTest::newRow("60 s") << 60 * s << "1 min ago";
        QTest::newRow("59 min") << 59 * 60 * s << "59 min ago";
        QTest::newRow("60 min") << 60 * 60 * s << "1 h ago";
        // Ages are rounded down to the largest unit that fits, so a minute short of a day still
        // counts as 23 hours.
        QTest::newRow("23 h 59 min") << (23 * 60 + 59) * 60 * s << "23 h ago";
        QTest::newRow("24 h") << 24 * 3600 * s << "1 d ago";
        // Days are the largest unit, with no weeks or years. The plain int factors give
        // 34,560,000, which fits, before s makes the product 64-bit.
        QTest::newRow("400 d") << 400 * 24 * 3600 * s << "400 d ago";
        QTest::newRow("10 s in the future") << -10 * s << "just now";
        QTest::newRow("2 d in the future") << -2 * 24 * 3600 * s << "just now";
    }

    void formatRelative() {
        QFETCH(qint64, ageMicros);
        QFETCH(QString, text);
        const Instant now = at("2025-03-01T10:00:00Z");
        // The age is subtracted from now, so a negative age gives an instant in the future.
        QCOMPARE(format::formatRelative(now.plusMicros(-ageMicros), now), text);
    }

    // Durations are cut to whole minutes and a part that is zero is left out, except that
    // something under a minute still reads "0 min". Hours go on past 24 without turning into days.
    void formatDuration_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("45 min") << qint64(45 * 60) << "45 min";
        QTest::newRow("2 h") << qint64(2 * 3600) << "2 h";
        QTest::newRow("90 min") << qint64(90 * 60) << "1 h 30 min";
        QTest::newRow("30 s") << qint64(30) << "0 min";
        QTest::newRow("zero") << qint64(0) << "0 min";
        QTest::newRow("59 min 59 s") << qint64(3599) << "59 min";
        QTest::newRow("25 h 1 min") << qint64(25 * 3600 + 60) << "25 h 1 min";
    }

    void formatDuration() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(format::formatDuration(std::chrono::seconds(seconds)), text);
    }

    // Amounts below 1 get three decimals and the others two. The sign stands after the dollar
    // sign.
    void formatUsd_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.42") << 0.42 << "$0.420";
        QTest::newRow("1") << 1.0 << "$1.00";
        QTest::newRow("12.5") << 12.5 << "$12.50";
        QTest::newRow("0") << 0.0 << "$0.000";
        QTest::newRow("-0.5") << -0.5 << "$-0.500";
        // The choice of decimals looks at the signed amount, not its size: -2 is below 1 and so
        // gets three.
        QTest::newRow("-2 has 3 decimals") << -2.0 << "$-2.000";
        // Exact ties go away from zero (round-half-even would give 1.12 and 0.062).
        QTest::newRow("tie 1.125") << 1.125 << "$1.13";
        // 0.0625 is one sixteenth and stored exactly, so this is a true tie at three decimals; the
        // next row shows it going down to -0.063 for a negative amount.
        QTest::newRow("tie 0.0625") << 0.0625 << "$0.063";
        QTest::newRow("tie -0.0625") << -0.0625 << "$-0.063";
        // Two decimals hold 2.5 exactly, so nothing is rounded here, only padded.
        QTest::newRow("tie 2.5") << 2.5 << "$2.50";
        // Stored just above the tie.
        QTest::newRow("0.0005") << 0.0005 << "$0.001";
        // Stored just below the tie, so they round down (adding a half would not).
        QTest::newRow("2.675") << 2.675 << "$2.67";
        QTest::newRow("1.005") << 1.005 << "$1.00";
        // The number of decimals is settled before rounding: 0.9995 is below 1 and keeps three,
        // although the text then reads 1.000.
        QTest::newRow("0.9995, stored above") << 0.9995 << "$1.000";
        QTest::newRow("carry") << 0.99999 << "$1.000";
        QTest::newRow("carry into a new digit") << 999.999 << "$1000.00";
        // .125 is stored exactly, so this tie goes up to .13. Thousands are not grouped.
        QTest::newRow("large") << 123456789.125 << "$123456789.13";
        // Very small amounts must come out as plain zeros, not with an exponent.
        QTest::newRow("tiny") << 1e-300 << "$0.000";
        // These spellings are fixed by the tests; printf would write nan and inf instead.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "$NaN";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "$Infinity";
        QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity() << "$-Infinity";
    }

    void formatUsd() {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(format::formatUsd(amount), text);
    }

    // The text is what follows the last slash, with underscores turned into spaces. A name without
    // a slash is kept whole, and one that ends in a slash gives empty text.
    void shortZone_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("text");
        QTest::newRow("New York") << "America/New_York"
                                  << "New York";
        QTest::newRow("three parts") << "America/Argentina/Buenos_Aires"
                                     << "Buenos Aires";
        QTest::newRow("UTC") << "UTC"
                             << "UTC";
        QTest::newRow("Etc") << "Etc/GMT+5"
                             << "GMT+5";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("trailing slash") << "Europe/"
                                        << "";
    }

    void shortZone() {
        QFETCH(QString, zone);
        QFETCH(QString, text);
        QCOMPARE(format::shortZone(zone), text);
    }

    // An empty name is not a known zone, even though inZone and fromZone accept it and use local
    // time.
    void knownZones() {
        QVERIFY(format::isKnownZone("Europe/Lisbon"));
        QVERIFY(format::isKnownZone("Etc/GMT+5"));
        QVERIFY(!format::isKnownZone(""));
        QVERIFY(!format::isKnownZone("Mars/Olympus"));
    }
};

QTEST_GUILESS_MAIN(TestFormat)
#include "tst_format.moc"
