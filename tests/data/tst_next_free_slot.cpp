/*
 * Checks how the repository picks a client's next free posting time from the posts in its local
 * cache. The data table gives a time zone, posting times, the current time, an optional lower
 * bound and the occupied times; the test body fixes the clock, fills a fresh fixture's cache and
 * compares the slot found as UTC text. A second test occupies day after day and so pins how far
 * the search goes. The replaced clock is shared by all tests, so it is set before each fixture is
 * built and reset after each run.
 */
#include "support/repository_fixture.h"

#include <QTest>

using fake::serverClient;
using fake::serverPost;

namespace {

Instant at(const QString &iso) { return models::parseInstant(iso); }

}  // namespace

class TestNextFreeSlot : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each data row as well, so a fixed time cannot leak into the next
    // one.
    void cleanup() { Instant::clock() = {}; }

    void nextFreeSlot_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("after");
        // Cached posts: "<scheduled time> [status] [client]", scheduled and c1 by default.
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");  // "" for none

        const QStringList berlin{"09:00", "17:00"};
        // 10:00 in Berlin (summer time).
        const QString morning = "2025-06-02T08:00:00Z";
        QTest::newRow("later the same day")
            << "Europe/Berlin" << berlin << morning << "" << QStringList() << "2025-06-02T15:00:00.000Z";
        QTest::newRow("17:00 taken: 09:00 the next day")
            << "Europe/Berlin" << berlin << morning << "" << QStringList{"2025-06-02T15:00:00Z"}
            << "2025-06-03T07:00:00.000Z";
        // 15:00:42.5 counts as 15:00 and so still blocks 17:00 in Berlin.
        QTest::newRow("taken times are cut to the minute")
            << "Europe/Berlin" << berlin << morning << "" << QStringList{"2025-06-02T15:00:42.5Z"}
            << "2025-06-03T07:00:00.000Z";
        QTest::newRow("drafts and other clients take nothing")
            << "Europe/Berlin" << berlin << morning << ""
            << QStringList{"2025-06-02T15:00:00Z draft", "2025-06-02T15:00:00Z scheduled c2"}
            << "2025-06-02T15:00:00.000Z";
        QTest::newRow("publishing takes its time")
            << "Europe/Berlin" << berlin << morning << "" << QStringList{"2025-06-02T15:00:00Z publishing"}
            << "2025-06-03T07:00:00.000Z";
        // 15:00Z is exactly 17:00 in Berlin. The search wants a time strictly later than its
        // start, so it moves on to 09:00 the next day.
        QTest::newRow("a candidate equal to from is not free") << "Europe/Berlin" << berlin << "2025-06-02T15:00:00Z"
                                                               << "" << QStringList() << "2025-06-03T07:00:00.000Z";
        QTest::newRow("after, when later than now") << "Europe/Berlin" << berlin << morning << "2025-06-10T10:00:00Z"
                                                    << QStringList() << "2025-06-10T15:00:00.000Z";
        QTest::newRow("after, when earlier than now") << "Europe/Berlin" << berlin << morning << "2025-05-01T00:00:00Z"
                                                      << QStringList() << "2025-06-02T15:00:00.000Z";
        // At 08:00 in Berlin both times are still ahead. The first one listed wins, not the
        // earlier one: 17:00 is 15:00Z, while 09:00 would have been 07:00Z.
        QTest::newRow("times in the order listed")
            << "Europe/Berlin" << QStringList{"17:00", "09:00"} << "2025-06-02T06:00:00Z"
            << "" << QStringList() << "2025-06-02T15:00:00.000Z";
        // Saturday 10:00 EST; Sunday 09:00 is already daylight time.
        QTest::newRow("spring forward in the client's zone")
            << "America/New_York" << QStringList{"09:00"} << "2025-03-08T15:00:00Z"
            << "" << QStringList() << "2025-03-09T13:00:00.000Z";
        // 02:30 does not exist on this day. Read with the winter offset of -5 hours it becomes
        // 07:30Z, which clocks there show as 03:30.
        QTest::newRow("a skipped time reads with the old offset")
            << "America/New_York" << QStringList{"02:30"} << "2025-03-09T05:00:00Z"
            << "" << QStringList() << "2025-03-09T07:30:00.000Z";
        // Saturday is still UTC+2 and Sunday is UTC+1, so 09:00 moves from 07:00Z to 08:00Z.
        QTest::newRow("fall back in the client's zone")
            << "Europe/Berlin" << QStringList{"09:00"} << "2025-10-25T08:00:00Z"
            << "" << QStringList() << "2025-10-26T08:00:00.000Z";
        // Already 3 June in Auckland while it is still 2 June in UTC.
        QTest::newRow("days follow the client's calendar")
            << "Pacific/Auckland" << QStringList{"09:00"} << "2025-06-02T22:00:00Z"
            << "" << QStringList() << "2025-06-03T21:00:00.000Z";
        QTest::newRow("no posting times") << "Europe/Berlin" << QStringList() << morning << "" << QStringList() << "";
    }

    void nextFreeSlot() {
        QFETCH(QString, zone);
        QFETCH(QStringList, times);
        QFETCH(QString, now);
        QFETCH(QString, after);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);

        const Instant fixed = at(now);
        Instant::clock() = [fixed] { return fixed; };
        fake::RepositoryFixture f;
        QList<json> posts;
        for (const QString &entry : taken) {
            // Parts left out fall back to the defaults. To name a client, an entry has to spell
            // out the status too, as the parts are read by position.
            const QStringList parts = entry.split(' ');
            posts << serverPost(QStringLiteral("t%1").arg(posts.size()), parts.value(2, "c1"),
                                parts.value(1, "scheduled"), 1, at(parts[0]), fixed.plusSeconds(-86400));
        }
        if (!posts.isEmpty())
            f.cache(posts);

        const Client client = Client::fromJson(serverClient("c1", "Shop", false, times, zone));
        const std::optional<Instant> after_ = after.isEmpty() ? std::nullopt : std::optional(at(after));
        const std::optional<Instant> slot = fake::await(f.repo->nextFreeSlot(client, after_));
        // No slot becomes a null string, which Qt compares equal to the "" of the table.
        QCOMPARE(slot ? models::formatInstant(*slot) : QString(), expected);
    }

    void noneFreeWithinNinetyDays() {
        const Instant fixed = at("2025-06-02T08:00:00Z");  // 10:00 in Berlin: today's 09:00 is gone
        Instant::clock() = [fixed] { return fixed; };
        fake::RepositoryFixture f;
        QList<json> posts;
        // Days 1 to 89 are 3 June to 30 August: the day number runs past the end of June and rolls
        // over, so "91 June" is 30 August. 07:00Z is 09:00 in Berlin on each of them, as summer
        // time lasts throughout.
        for (int day = 1; day < 90; ++day)
            posts << serverPost(QStringLiteral("t%1").arg(day), "c1", "scheduled", 1,
                                Instant::fromUtc(2025, 6, 2 + day, 7, 0), fixed);
        f.cache(posts);
        const Client client = Client::fromJson(serverClient("c1", "Shop", false, {"09:00"}, "Europe/Berlin"));
        QVERIFY(!fake::await(f.repo->nextFreeSlot(client)));

        // Day 90 is beyond the search even when free; one freed day is found.
        fake::await(f.db->deleteEntity("post", "t89"));
        QCOMPARE(fake::await(f.repo->nextFreeSlot(client)), std::optional(Instant::fromUtc(2025, 8, 30, 7, 0)));
    }
};

QTEST_GUILESS_MAIN(TestNextFreeSlot)
#include "tst_next_free_slot.moc"
