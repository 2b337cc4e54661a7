/*
 * Checks how the JSON records of the models unit are read, written and derived from, and which
 * inputs they refuse. Most checks are tables: a slot ending in _data fills rows and the slot of
 * the same name runs once for each row. Round trips go through readRecord, which picks a record by
 * name and compares text, so key order and nulls count as well as values. Refused input has to end
 * in a ModelError whose kind separates a wrong JSON type from text in a bad format. Two pieces of
 * shared state affect the results: the faked local zone, set once before the tests, and the clock
 * of Instant, cleared after each of them.
 */
#include "data/models.h"
#include "support/local_zone.h"

#include <QTest>

using models::ModelError;

Q_DECLARE_METATYPE(json)

namespace {

// Malformed text throws the JSON library's own parse error, not a ModelError, so a typo in a
// fixture shows up as an unexpected exception and not as an expected refusal.
json parse(const char *text) { return json::parse(text); }

// Goes through the parser under test, so an expectation built with this is only as good as the
// rows of parseInstant. The text has to be plain ASCII, since it is read as Latin-1.
Instant at(const char *iso) { return models::parseInstant(QString::fromLatin1(iso)); }

// Reads one record by name and gives its JSON back, so that every record can
// share one table of cases. Records without toJson give an empty object.
json readRecord(const QString &record, const json &j) {
    // The second read in otherRecordsRoundTrip feeds the result of toJson back in here, so a
    // record with toJson must return its complete JSON and not a part of it.
    if (record == "post")
        return Post::fromJson(j).toJson();
    if (record == "target")
        return PostTarget::fromJson(j).toJson();
    if (record == "media")
        return PostMedia::fromJson(j).toJson();
    if (record == "brief")
        return MediaBrief::fromJson(j).toJson();
    if (record == "approval")
        return Approval::fromJson(j).toJson();
    if (record == "client")
        return Client::fromJson(j).toJson();
    if (record == "account")
        return Account::fromJson(j).toJson();
    if (record == "me")
        return Me::fromJson(j).toJson();
    // The read still runs and can still throw; its result is dropped by the comma operator. That
    // is enough for readErrors, which looks at the exception and ignores the returned value.
    if (record == "item")
        return (void)MediaItem::fromJson(j), json::object();
    if (record == "activity")
        return (void)ActivityEntry::fromJson(j), json::object();
    // Ends the process, so a misspelled record name in a table cannot pass as a case that read
    // without error. It also never returns, which is why no return statement follows.
    qFatal("unknown record %s", qPrintable(record));
}

// Kept in exactly the form toJson writes: keys in its order, nulls spelled out, three fraction
// digits, or six when there are microseconds. fullPostRoundTrip compares against this text after
// parsing, so a new key or a changed order in toJson has to be repeated here. The media list
// starts with m2 on purpose of order: sorting by id would be noticed. The \/ in the link is a JSON
// escape that disappears on parsing.
const char *const kFullPost = R"({
  "id": "p1", "client_id": "c1", "status": "scheduled", "caption": "Hello",
  "timezone": "Europe/Lisbon", "version": 7,
  "created_at": "2025-03-01T09:30:00.000Z", "updated_at": "2025-03-02T10:00:00.123456Z",
  "scheduled_at": "2025-03-05T18:00:00.000Z", "published_at": null, "last_error": "",
  "targets": [
    {"id": "t1", "account_id": "a1", "caption_override": null,
     "options": {"ig_format": "reel", "nested": {"b": 1, "a": [true, null]}},
     "status": "pending", "platform_post_id": null, "permalink": null,
     "error_message": null, "published_at": null},
    {"id": "t2", "account_id": "a2", "caption_override": "Shorter",
     "options": {"thread": ["one", "two"]}, "status": "published",
     "platform_post_id": "99", "permalink": "https:\/\/x.example/99",
     "error_message": "none", "published_at": "2025-03-05T18:00:01.500Z"}
  ],
  "media": [
    {"media_id": "m2", "position": 0, "crop": "4:5",
     "item": {"kind": "image", "storage_key": "k2", "thumb_key": "t2", "width": 1080, "height": 1350}},
    {"media_id": "m1", "position": 1, "crop": null,
     "item": {"kind": "video", "storage_key": "k1", "thumb_key": null, "width": null, "height": null}}
  ],
  "_pending": true, "approval_state": "approved",
  "approvals": [{"decision": "changes", "comment": "Fix it", "at": "2025-03-02T08:00:00.000Z"},
                {"decision": "approved", "comment": "", "at": "2025-03-03T08:00:00.000Z"}]
})";

// Holds just the five required keys, so the other fields show their defaults. readErrors also uses
// it as its valid post and removes those five one at a time; adding an optional key here would
// weaken minimalPost.
const char *const kMinimalPost = R"({"id": "p1", "client_id": "c1", "status": "draft",
          "created_at": "2025-03-01T09:30:00Z", "updated_at": "2025-03-01T09:30:00Z"})";

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in order of declaration.
// initTestCase and cleanup are names it treats specially, and so is the _data ending, so renaming
// one of these slots silently changes what runs.
class TestModels : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first table row. Without it the "local" rows of parseInstant would
    // give different results depending on the zone of the machine.
    void initTestCase() {
        // Offset-less times read as device local time.
        fake::useBerlinAsLocalZone();
    }

    // Runs after each test and each table row, including one that failed. A failing QCOMPARE
    // returns from its test at once, so a reset at the end of copyWith could be skipped and the
    // fixed clock would leak into later tests.
    void cleanup() { Instant::clock() = nullptr; }

    // The expected text is what formatInstant gives for the parsed value, so it is always in UTC
    // with three or six fraction digits, whatever form the input had. Accepted forms come first,
    // then the refused ones with an empty second column.
    void parseInstant_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc");  // empty: a format error

        QTest::newRow("extended Z") << "2025-03-01T09:30:00.000Z"
                                    << "2025-03-01T09:30:00.000Z";
        QTest::newRow("basic Z") << "20250301T093000Z"
                                 << "2025-03-01T09:30:00.000Z";
        // Each hyphen and colon is optional on its own: here the date has one of its two hyphens
        // and the time one of its two colons.
        QTest::newRow("mixed hyphens") << "2025-0301T09:3000Z"
                                       << "2025-03-01T09:30:00.000Z";
        QTest::newRow("lower z") << "2025-03-01T09:30:00z"
                                 << "2025-03-01T09:30:00.000Z";
        QTest::newRow("space separator") << "2025-03-01 09:30Z"
                                         << "2025-03-01T09:30:00.000Z";
        QTest::newRow("hours only") << "2025-03-01T09Z"
                                    << "2025-03-01T09:00:00.000Z";
        QTest::newRow("hours minutes basic") << "2025-03-01T0930Z"
                                             << "2025-03-01T09:30:00.000Z";
        QTest::newRow("offset colon") << "2025-03-01T10:00:00+02:00"
                                      << "2025-03-01T08:00:00.000Z";
        QTest::newRow("offset basic") << "2025-03-01T10:00:00+0200"
                                      << "2025-03-01T08:00:00.000Z";
        QTest::newRow("offset hours") << "2025-03-01T10:00:00+02"
                                      << "2025-03-01T08:00:00.000Z";
        QTest::newRow("offset after space") << "2025-03-01T10:00:00 +02:00"
                                            << "2025-03-01T08:00:00.000Z";
        QTest::newRow("Z after space") << "2025-03-01T10:00:00 Z"
                                       << "2025-03-01T10:00:00.000Z";
        // The offset is subtracted to reach UTC: 22:00 minus -05:30 is 27:30, which carries over
        // to 03:30 on the next day.
        QTest::newRow("negative offset") << "2025-03-01T22:00:00-05:30"
                                         << "2025-03-02T03:30:00.000Z";
        // 00:30 minus one hour falls on the day before, so the carry has to pass through day,
        // month and year.
        QTest::newRow("offset across year") << "2025-01-01T00:30:00+01:00"
                                            << "2024-12-31T23:30:00.000Z";
        QTest::newRow("micros") << "2025-03-01T09:30:00.000001Z"
                                << "2025-03-01T09:30:00.000001Z";
        // A fraction is scaled by its position and not read as a count: "5" means 500000
        // microseconds, written back as .500.
        QTest::newRow("comma fraction") << "2025-03-01T09:30:00,5Z"
                                        << "2025-03-01T09:30:00.500Z";
        // Digits after the sixth are cut off, not rounded. Rounding .1234569999 would give .123457
        // instead of .123456.
        QTest::newRow("7+ digits dropped") << "2025-03-01T09:30:00.1234569999Z"
                                           << "2025-03-01T09:30:00.123456Z";
        // Hour 24 is accepted as the end of the day and becomes midnight of the next one. It needs
        // zero minutes, as the refused "24:30" row below shows.
        QTest::newRow("24:00") << "2025-03-01T24:00:00Z"
                               << "2025-03-02T00:00:00.000Z";
        QTest::newRow("leap day") << "2024-02-29T12:00:00Z"
                                  << "2024-02-29T12:00:00.000Z";
        QTest::newRow("six year digits") << "+002025-03-01T00:00:00Z"
                                         << "2025-03-01T00:00:00.000Z";
        // Years outside 0000 to 9999 are written with a sign and six digits, so the output of this
        // row and the next can be read again.
        QTest::newRow("negative year") << "-000001-01-01T00:00:00Z"
                                       << "-000001-01-01T00:00:00.000Z";
        QTest::newRow("five year digits") << "10000-01-01T00:00:00Z"
                                          << "+010000-01-01T00:00:00.000Z";
        // One microsecond before the epoch, a count of -1. Splitting it into seconds and fraction
        // has to round down, not towards zero, or the fraction would come out negative.
        QTest::newRow("before 1970") << "1969-12-31T23:59:59.999999Z"
                                     << "1969-12-31T23:59:59.999999Z";
        // Ten digits after the sign split from the right: 01 is the day, 03 the month, and the
        // remaining 002025 the year.
        QTest::newRow("basic date, six year digits") << "+0020250301T00Z"
                                                     << "2025-03-01T00:00:00.000Z";
        // Nine digits without hyphens. A year of six digits would leave just three for month and
        // day, so the year has to give one back: 10000, 01, 01.
        QTest::newRow("basic date, year shortened to fit") << "100000101T00Z"
                                                           << "+010000-01-01T00:00:00.000Z";
        // The offset is negative and therefore added: 10:00:00.25 plus 1:30 gives 11:30:00.25.
        QTest::newRow("basic time and offset") << "20250301T100000,25-0130"
                                               << "2025-03-01T11:30:00.250Z";
        // Berlin is UTC+1 in winter and UTC+2 in summer.
        QTest::newRow("local date only") << "2025-03-01"
                                         << "2025-02-28T23:00:00.000Z";
        // Without a time the value is local midnight, and midnight in Berlin in March is 23:00 UTC
        // on the day before.
        QTest::newRow("local basic date") << "20250301"
                                          << "2025-02-28T23:00:00.000Z";
        QTest::newRow("local winter") << "2025-03-01T09:30:00.123456"
                                      << "2025-03-01T08:30:00.123456Z";
        QTest::newRow("local summer") << "2025-07-01 12:00"
                                      << "2025-07-01T10:00:00.000Z";
        // Clocks jump from 02:00 to 03:00 on this day, so 02:30 does not exist. It is read with
        // the winter offset of one hour, giving 01:30 UTC, which a Berlin clock shows as 03:30.
        QTest::newRow("local skipped hour") << "2025-03-30T02:30:00"
                                            << "2025-03-30T01:30:00.000Z";
        // 02:30 happens twice on this day. The first one counts, still in summer time: 02:30 minus
        // two hours is 00:30 UTC. The second would be 01:30 UTC.
        QTest::newRow("local repeated hour") << "2025-10-26T02:30:00"
                                             << "2025-10-26T00:30:00.000Z";

        // From here on the rows must be refused with a Format error. Each differs from an accepted
        // form in one detail, so that a loosened rule shows up under its own name.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("words") << "yesterday"
                               << "";
        QTest::newRow("short month") << "2025-3-01"
                                     << "";
        QTest::newRow("three year digits") << "202-03-01"
                                           << "";
        QTest::newRow("seven year digits") << "2025000-03-01"
                                           << "";
        QTest::newRow("T without time") << "2025-03-01T"
                                        << "";
        QTest::newRow("lower t") << "2025-03-01t09:30Z"
                                 << "";
        // A zone needs a time in front of it; a date alone is accepted only as local midnight.
        QTest::newRow("zone without time") << "2025-03-01Z"
                                           << "";
        QTest::newRow("one-digit offset") << "2025-03-01T10:00:00+2"
                                          << "";
        QTest::newRow("empty fraction") << "2025-03-01T10:00:00.Z"
                                        << "";
        // A fraction belongs to the seconds. It is not taken as a fraction of a minute.
        QTest::newRow("fraction without seconds") << "2025-03-01T10:00.5Z"
                                                  << "";
        // A regular expression that ends in a plain $ also matches before a final newline, so this
        // row fails if the pattern is anchored that way.
        QTest::newRow("trailing newline") << "2025-03-01T10:00:00Z\n"
                                          << "";
        QTest::newRow("leading space") << " 2025-03-01T10:00:00Z"
                                       << "";
        // This row and the next four have the right shape but name a day or time that does not
        // exist. They must be refused and not roll over, as February 30 would to March 2.
        QTest::newRow("month 13") << "2025-13-01T00:00:00Z"
                                  << "";
        QTest::newRow("February 30") << "2025-02-30T00:00:00Z"
                                     << "";
        QTest::newRow("February 29, no leap year") << "2025-02-29T00:00:00Z"
                                                   << "";
        QTest::newRow("minute 60") << "2025-03-01T10:60:00Z"
                                   << "";
        QTest::newRow("24:30") << "2025-03-01T24:30:00Z"
                               << "";
        QTest::newRow("colon without minutes") << "2025-03-01T10:Z"
                                               << "";
        // The parts of the offset have ranges of their own, so 02:60 is not read as three hours.
        QTest::newRow("offset minute 60") << "2025-03-01T10:00+02:60"
                                          << "";
        QTest::newRow("offset colon without minutes") << "2025-03-01T10:00+02:"
                                                      << "";
        // A space is allowed between time and zone, as in "Z after space", but not when no zone
        // follows it.
        QTest::newRow("trailing space") << "2025-03-01T10:00 "
                                        << "";
        QTest::newRow("two zones") << "2025-03-01T10:00Z+02"
                                   << "";
        // Full-width digits count as digits in Unicode, so a check based on QChar::isDigit would
        // let them through. Only ASCII digits are accepted.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("２０２５-03-01") << "";
    }

    // The slot has the same name as the function it tests, so calls in this class need the
    // models:: prefix; without it the name would resolve to the slot.
    void parseInstant() {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        // An empty expectation selects the refusal branch. A row that forgets its second text by
        // writing "" therefore tests the opposite of what it seems to.
        if (utc.isEmpty()) {
            try {
                models::parseInstant(text);
                // QFAIL records the failure and returns from the slot. It throws nothing, so the
                // catch below does not swallow it.
                QFAIL("parsed");
            } catch (const ModelError &e) {
                // The kind is checked too, because unreadable text has to be told apart from a
                // value of the wrong JSON type.
                QCOMPARE(e.kind(), ModelError::Kind::Format);
            }
            return;
        }
        // Comparing the formatted text keeps the rows readable, but it means that an error in
        // formatInstant fails here as well; the formatInstant test tells the two apart, since it
        // starts from plain numbers.
        QCOMPARE(models::formatInstant(models::parseInstant(text)), utc);
    }

    // The counts are microseconds since 1970 in UTC. 1740821400 seconds is 2025-03-01T09:30:00,
    // and the last six digits of the count are the fraction.
    void formatInstant_data() {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("text");
        QTest::newRow("epoch") << qint64(0) << "1970-01-01T00:00:00.000Z";
        // 123000 microseconds are whole milliseconds, so three digits are written. The next row
        // has 4 microseconds more and needs all six: .123004.
        QTest::newRow("millis only") << qint64(1740821400123000) << "2025-03-01T09:30:00.123Z";
        QTest::newRow("micros") << qint64(1740821400123004) << "2025-03-01T09:30:00.123004Z";
        // Negative counts have to round down: -1 is second -1 plus 999999 microseconds. The row
        // after it, -1000, is second -1 plus 999 milliseconds and goes back to three digits.
        QTest::newRow("before epoch") << qint64(-1) << "1969-12-31T23:59:59.999999Z";
        QTest::newRow("before epoch, whole ms") << qint64(-1000) << "1969-12-31T23:59:59.999Z";
    }

    // Checks both directions from the same row, so no microsecond may get lost between the number
    // and its text.
    void formatInstant() {
        QFETCH(qint64, micros);
        QFETCH(QString, text);
        QCOMPARE(models::formatInstant(Instant::fromMicros(micros)), text);
        QCOMPARE(models::parseInstant(text).micros(), micros);
    }

    // Reads the smallest valid post and fixes the default of each optional field. Servers or
    // stored data that leave a key out depend on these values, for example version 1, timezone
    // "UTC" and approval state "none".
    void minimalPost() {
        const Post p = Post::fromJson(parse(kMinimalPost));
        QCOMPARE(p.id, "p1");
        QCOMPARE(p.clientId, "c1");
        QCOMPARE(p.status, "draft");
        QCOMPARE(p.caption, "");
        QCOMPARE(p.timezone, "UTC");
        QCOMPARE(p.version, 1);
        QCOMPARE(p.createdAt, at("2025-03-01T09:30:00Z"));
        // Absent times stay unset and do not turn into the epoch or the current time.
        QVERIFY(!p.scheduledAt);
        QVERIFY(!p.publishedAt);
        QCOMPARE(p.lastError, "");
        QVERIFY(p.targets.isEmpty() && p.media.isEmpty() && p.approvals.isEmpty());
        QCOMPARE(p.pending, false);
        QCOMPARE(p.approvalState, "none");

        // Written back with every key of the table, in order, nulls included.
        const json out = p.toJson();
        // The expected list is not alphabetical, so this holds only while json keeps keys in order
        // of insertion. A JSON type that sorts its keys would put "_pending" first and fail.
        std::vector<std::string> keys;
        for (auto it = out.begin(); it != out.end(); ++it)
            keys.push_back(it.key());
        const std::vector<std::string> expected{"id",           "client_id",    "status",         "caption",
                                                "timezone",     "version",      "created_at",     "updated_at",
                                                "scheduled_at", "published_at", "last_error",     "targets",
                                                "media",        "_pending",     "approval_state", "approvals"};
        QCOMPARE(keys, expected);
        // Reading a missing key through operator[] on a const json is undefined. The key
        // comparison above returns on a mismatch, so this line is reached only when the key
        // exists.
        QVERIFY(out["scheduled_at"].is_null());
        // The input had no fraction; writing normalises it to three digits. This is why
        // kMinimalPost itself cannot serve as the expected text of a round trip.
        QCOMPARE(out["created_at"].get<std::string>(), "2025-03-01T09:30:00.000Z");
    }

    // The single fields are checked before the text, because a value read into the wrong field and
    // written back from there would leave the text unchanged.
    void fullPostRoundTrip() {
        const json input = parse(kFullPost);
        const Post p = Post::fromJson(input);
        QCOMPARE(p.targets.size(), 2);
        QCOMPARE(p.targets[1].captionOverride, std::optional<QString>("Shorter"));
        QCOMPARE(p.media[0].mediaId, "m2");
        QCOMPARE(p.media[0].item.width, std::optional<int>(1080));
        QCOMPARE(p.approvals[1].decision, "approved");
        // The remainder after whole seconds is the fraction alone: .123456 of the input has to
        // survive in full and not be cut to milliseconds.
        QCOMPARE(p.updatedAt.micros() % 1000000, 123456);
        // The input is already in written form, so writing gives it back
        // exactly, key order and list order included.
        QCOMPARE(p.toJson().dump(), input.dump());
        // A second pass shows that the output of toJson is itself valid input and that nothing
        // drifts when data is stored and read repeatedly.
        QCOMPARE(Post::fromJson(p.toJson()).toJson().dump(), input.dump());
    }

    void otherRecordsRoundTrip_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("text");
        QTest::newRow("client") << "client"
                                << R"({"id":"c1","name":"Blue Fern","color":"\u002334C759","timezone":"Asia/Tokyo",)"
                                   R"("posting_times":["18:00","09:30"],"avatar_url":"https:\/\/a/b.png",)"
                                   R"("notes":"VIP","archived":true})";
        // Covers the other side of the optional fields: an unset avatar is written as null and not
        // left out, and an empty list stays a list.
        QTest::newRow("client nulls") << "client"
                                      << R"({"id":"c1","name":"n","color":"\u0023000000","timezone":"UTC",)"
                                         R"("posting_times":[],"avatar_url":null,"notes":"","archived":false})";
        QTest::newRow("account") << "account"
                                 << R"({"id":"a1","client_id":"c1","platform":"x","handle":"fern",)"
                                    R"("status":"expiring","display_name":"Fern","avatar_url":null,)"
                                    R"("status_detail":"soon","inbox_status":"needs_permission",)"
                                    R"("inbox_detail":"grant","token_expires_at":"2025-04-01T00:00:00.000Z"})";
        QTest::newRow("me") << "me"
                            << R"({"role":"client","client_id":"c1","name":"Ann","email":"a@b.c",)"
                               R"("workspace_name":"Agency","is_platform":false})";
        // The id is empty but still written, so a target without an id keeps its key.
        QTest::newRow("target") << "target"
                                << R"({"id":"","account_id":"a1","caption_override":null,"options":{},)"
                                   R"("status":"pending","platform_post_id":null,"permalink":null,)"
                                   R"("error_message":null,"published_at":null})";
        QTest::newRow("brief") << "brief"
                               << R"({"kind":"image","storage_key":"k","thumb_key":"t","width":1,"height":2})";
        // One microsecond forces the six-digit form, which shows that approvals keep the full
        // precision too.
        QTest::newRow("approval") << "approval"
                                  << R"({"decision":"approved","comment":"ok","at":"2025-03-01T00:00:00.000001Z"})";
    }

    // Both sides are parsed and dumped the same way, so spacing and escapes in the table do not
    // matter, while key order and the difference between null and a missing key do.
    void otherRecordsRoundTrip() {
        QFETCH(QString, record);
        QFETCH(QString, text);
        const json input = json::parse(text.toStdString());
        const json out = readRecord(record, input);
        QCOMPARE(out.dump(), input.dump());
        QCOMPARE(readRecord(record, out).dump(), input.dump());
    }

    // Each case changes one key of a valid object (or removes it, for the
    // value "REMOVE") and says how reading then ends.
    void readErrors_data() {
        // The value column holds JSON source and not plain text: the string 2 is written with its
        // own quotes, R"("2")", while 2 would be a number.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("outcome");  // "ok", "type" or "format"

        // For the five required keys null is no better than a missing key: both end in a type
        // error. addRow builds the row name from the key, so each of the ten rows can be told
        // apart in the output.
        for (const char *key : {"id", "client_id", "status", "created_at", "updated_at"}) {
            QTest::addRow("post %s missing", key) << "post" << key << "REMOVE"
                                                  << "type";
            QTest::addRow("post %s null", key) << "post" << key << "null"
                                               << "type";
        }
        QTest::newRow("post version text") << "post"
                                           << "version"
                                           << R"("2")"
                                           << "type";
        // 2.0 is a floating-point number to the JSON parser, even though its value is whole. It is
        // refused and not converted.
        QTest::newRow("post version float") << "post"
                                            << "version"
                                            << "2.0"
                                            << "type";
        // The value is above 2147483647, the largest 32-bit int. It has to be refused and not cut
        // down; its low 32 bits alone would give a plausible 1410065407.
        QTest::newRow("post version huge") << "post"
                                           << "version"
                                           << "9999999999"
                                           << "type";
        // Optional keys treat null like a missing key and take the default, here 1. A value of the
        // wrong type is still an error, as the rows around this one show.
        QTest::newRow("post version null") << "post"
                                           << "version"
                                           << "null"
                                           << "ok";
        QTest::newRow("post caption number") << "post"
                                             << "caption"
                                             << "5"
                                             << "type";
        QTest::newRow("post caption null") << "post"
                                           << "caption"
                                           << "null"
                                           << "ok";
        QTest::newRow("post targets null") << "post"
                                           << "targets"
                                           << "null"
                                           << "ok";
        // Null stands for an empty list, but an empty object does not, although it has no elements
        // that could fail.
        QTest::newRow("post targets map") << "post"
                                          << "targets"
                                          << "{}"
                                          << "type";
        QTest::newRow("post targets of numbers") << "post"
                                                 << "targets"
                                                 << "[1]"
                                                 << "type";
        // The list itself is fine and its element is an object, but the element lacks account_id.
        // An error inside a nested record has to end the read of the whole post.
        QTest::newRow("post target without account") << "post"
                                                     << "targets"
                                                     << R"([{"id":"t"}])"
                                                     << "type";
        QTest::newRow("post media null") << "post"
                                         << "media"
                                         << "null"
                                         << "ok";
        QTest::newRow("post approvals of text") << "post"
                                                << "approvals"
                                                << R"(["yes"])"
                                                << "type";
        QTest::newRow("post _pending text") << "post"
                                            << "_pending"
                                            << R"("true")"
                                            << "type";
        // The number would make sense as seconds since 1970, but times are accepted as text only.
        // The error is about the type, so it is "type"; the next row has the right type and
        // unreadable text, which is "format".
        QTest::newRow("post created_at number") << "post"
                                                << "created_at"
                                                << "1740821400"
                                                << "type";
        QTest::newRow("post created_at words") << "post"
                                               << "created_at"
                                               << R"("yesterday")"
                                               << "format";
        QTest::newRow("post scheduled_at null") << "post"
                                                << "scheduled_at"
                                                << "null"
                                                << "ok";
        // An optional time may be null, but a bad one must not quietly count as unset, or a
        // scheduled post would lose its time without notice.
        QTest::newRow("post scheduled_at bad") << "post"
                                               << "scheduled_at"
                                               << R"("2025-02-30")"
                                               << "format";
        QTest::newRow("post scheduled_at bool") << "post"
                                                << "scheduled_at"
                                                << "true"
                                                << "type";

        QTest::newRow("target account missing") << "target"
                                                << "account_id"
                                                << "REMOVE"
                                                << "type";
        QTest::newRow("target options null") << "target"
                                             << "options"
                                             << "null"
                                             << "ok";
        // Options have to be an object. An empty list is refused, whereas the null of the row
        // before becomes an empty object, as targetDefaults checks.
        QTest::newRow("target options list") << "target"
                                             << "options"
                                             << "[]"
                                             << "type";
        QTest::newRow("target status number") << "target"
                                              << "status"
                                              << "1"
                                              << "type";
        // The override may be null or text; a number is not turned into text.
        QTest::newRow("target override number") << "target"
                                                << "caption_override"
                                                << "1"
                                                << "type";

        QTest::newRow("media item missing") << "media"
                                            << "item"
                                            << "REMOVE"
                                            << "type";
        QTest::newRow("media item text") << "media"
                                         << "item"
                                         << R"("k")"
                                         << "type";
        // The outer record is complete here. The error comes from the nested brief, which requires
        // its kind.
        QTest::newRow("media item without kind") << "media"
                                                 << "item"
                                                 << R"({"storage_key":"k"})"
                                                 << "type";
        QTest::newRow("media position text") << "media"
                                             << "position"
                                             << R"("1")"
                                             << "type";
        // Unlike the version of a post, the position has no default, so a list entry without one
        // is refused and not placed at 0.
        QTest::newRow("media position missing") << "media"
                                                << "position"
                                                << "REMOVE"
                                                << "type";
        QTest::newRow("media crop null") << "media"
                                         << "crop"
                                         << "null"
                                         << "ok";

        QTest::newRow("brief width text") << "brief"
                                          << "width"
                                          << R"("3")"
                                          << "type";
        QTest::newRow("brief storage key missing") << "brief"
                                                   << "storage_key"
                                                   << "REMOVE"
                                                   << "type";

        QTest::newRow("approval at missing") << "approval"
                                             << "at"
                                             << "REMOVE"
                                             << "type";
        QTest::newRow("approval at number") << "approval"
                                            << "at"
                                            << "5"
                                            << "type";
        // Together with the two rows before it this separates the cases of a required time:
        // missing and wrong type are "type", unreadable text is "format".
        QTest::newRow("approval at bad text") << "approval"
                                              << "at"
                                              << R"("soon")"
                                              << "format";
        QTest::newRow("approval comment null") << "approval"
                                               << "comment"
                                               << "null"
                                               << "ok";

        // A client must name its timezone, whereas a post without one falls back to "UTC".
        QTest::newRow("client timezone missing") << "client"
                                                 << "timezone"
                                                 << "REMOVE"
                                                 << "type";
        QTest::newRow("client color missing") << "client"
                                              << "color"
                                              << "REMOVE"
                                              << "type";
        QTest::newRow("client times null") << "client"
                                           << "posting_times"
                                           << "null"
                                           << "ok";
        // Elements are checked one by one: 930 is a number and does not become the text "930" or
        // "09:30".
        QTest::newRow("client times of numbers") << "client"
                                                 << "posting_times"
                                                 << "[930]"
                                                 << "type";
        QTest::newRow("client times map") << "client"
                                          << "posting_times"
                                          << "{}"
                                          << "type";
        QTest::newRow("client archived text") << "client"
                                              << "archived"
                                              << R"("no")"
                                              << "type";

        QTest::newRow("account status missing") << "account"
                                                << "status"
                                                << "REMOVE"
                                                << "type";
        // The status of an account is required but the inbox status is not; derivedValues checks
        // that it then reads as "ok".
        QTest::newRow("account inbox status missing") << "account"
                                                      << "inbox_status"
                                                      << "REMOVE"
                                                      << "ok";
        QTest::newRow("account expiry bad") << "account"
                                            << "token_expires_at"
                                            << R"("x")"
                                            << "format";

        // Me has defaults even for its role, so a missing one is accepted. A role of the wrong
        // type still has to fail and not fall back to the default "owner".
        QTest::newRow("me role number") << "me"
                                        << "role"
                                        << "1"
                                        << "type";
        QTest::newRow("me is_platform null") << "me"
                                             << "is_platform"
                                             << "null"
                                             << "ok";

        // Items and activity entries come back from readRecord as {}, so these rows can show
        // whether reading fails but not which values were read.
        QTest::newRow("item filename missing") << "item"
                                               << "filename"
                                               << "REMOVE"
                                               << "type";
        QTest::newRow("item height text") << "item"
                                          << "height"
                                          << R"("3")"
                                          << "type";

        QTest::newRow("activity ts missing") << "activity"
                                             << "ts"
                                             << "REMOVE"
                                             << "type";
        QTest::newRow("activity id text") << "activity"
                                          << "id"
                                          << R"("1")"
                                          << "type";
        QTest::newRow("activity summary missing") << "activity"
                                                  << "summary"
                                                  << "REMOVE"
                                                  << "type";
        // The diff is either an object or unset. Null means unset, and a list is refused even when
        // it is empty.
        QTest::newRow("activity diff list") << "activity"
                                            << "diff"
                                            << "[]"
                                            << "type";
        QTest::newRow("activity diff null") << "activity"
                                            << "diff"
                                            << "null"
                                            << "ok";
    }

    // Takes the valid object of the record, changes one key and turns the way the read ends into a
    // word. As the rest of the object is valid, a failure can be traced to that one key.
    void readErrors() {
        QFETCH(QString, record);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, outcome);
        // Built once and shared by all rows, so each row changes a copy parsed from the text and
        // not the table. A record named in readErrors_data needs an entry here, because value()
        // gives a null pointer for an unknown name. Each object also has to contain the keys that
        // its REMOVE rows name.
        static const QHash<QString, const char *> valid{
            {"post", kMinimalPost},
            {"target", R"({"account_id":"a1","status":"pending"})"},
            {"media", R"({"media_id":"m","position":0,"crop":"1:1","item":{"kind":"image","storage_key":"k"}})"},
            {"brief", R"({"kind":"image","storage_key":"k","width":1})"},
            {"approval", R"({"decision":"approved","comment":"","at":"2025-03-01T00:00:00Z"})"},
            {"client",
             R"({"id":"c","name":"n","color":"\u0023000000","timezone":"UTC","posting_times":["09:00"],"archived":false})"},
            {"account",
             R"({"id":"a","client_id":"c","platform":"x","handle":"h","status":"connected","inbox_status":"ok","token_expires_at":null})"},
            {"me", R"({"role":"owner","is_platform":true})"},
            {"item", R"({"id":"i","client_id":"c","kind":"image","filename":"f.jpg","storage_key":"k","height":3})"},
            {"activity",
             R"({"id":1,"ts":"2025-03-01T00:00:00Z","actor":"ann","action":"post.create","summary":"s","diff":{"a":1}})"},
        };
        json j = parse(valid.value(record));
        if (value == "REMOVE") {
            // Without this check a misspelled key would remove nothing, the object would stay
            // valid, and a row expecting "ok" would pass without testing anything.
            QVERIFY(j.contains(key.toStdString()));
            j.erase(key.toStdString());
        } else {
            // Replaces the key or adds it if the valid object lacks it, as with "version" on the
            // minimal post. A misspelled key is therefore not caught on this path.
            j[key.toStdString()] = json::parse(value.toStdString());
        }

        // Stays "ok" unless a ModelError arrives. Other exceptions are not caught, so an error of
        // the JSON library leaking out of a record fails the test and does not count as a refusal.
        QString got = "ok";
        try {
            readRecord(record, j);
        } catch (const ModelError &e) {
            // Anything that is not Kind::Type is reported as "format".
            got = e.kind() == ModelError::Kind::Type ? "type" : "format";
        }
        QCOMPARE(got, outcome);
    }

    // The outer value is checked before the keys. For Me this matters most: it accepts an empty
    // object, as derivedValues shows, so no missing key would reveal that the value is text. Only
    // the type of the exception is checked here, not its kind.
    void notAnObject() {
        QVERIFY_THROWS_EXCEPTION(ModelError, Post::fromJson(json::array()));
        QVERIFY_THROWS_EXCEPTION(ModelError, Me::fromJson(json("me")));
        QVERIFY_THROWS_EXCEPTION(ModelError, ActivityEntry::fromJson(json(nullptr)));
    }

    // The offset is used for the conversion and then lost: 10:00 at +02:00 is stored and written
    // as 08:00 in UTC. Code that needs the sender's zone cannot get it from this field.
    void offsetTimeReadsAsUtc() {
        json j = parse(kMinimalPost);
        j["created_at"] = "2025-03-01T10:00:00+02:00";
        const Post p = Post::fromJson(j);
        QCOMPARE(p.createdAt, at("2025-03-01T08:00:00Z"));
        QCOMPARE(p.toJson()["created_at"].get<std::string>(), "2025-03-01T08:00:00.000Z");
    }

    // The account is the one key a target cannot do without. Null options become an empty object
    // and not a null, so callers can look up keys in them without a check.
    void targetDefaults() {
        const PostTarget t = PostTarget::fromJson(parse(R"({"account_id": "a1", "options": null})"));
        QCOMPARE(t.id, "");
        QCOMPARE(t.status, "pending");
        QVERIFY(t.options.is_object() && t.options.empty());
        QVERIFY(!t.captionOverride && !t.publishedAt);
    }

    // copyWith takes a set of changes in which a field left out means "keep". Besides the named
    // changes it marks the copy as pending and sets updatedAt from the clock, and both checks
    // below rely on that.
    void copyWith() {
        // The fixed time has microseconds, so the test also notices if updatedAt were cut to
        // milliseconds. cleanup removes this clock again.
        Instant::clock() = [] { return at("2025-03-04T12:00:00.000123Z"); };
        const Post scheduled = Post::fromJson(parse(kFullPost));

        const Post draft = scheduled.copyWith({.status = QStringLiteral("draft")});
        QCOMPARE(draft.status, "draft");
        // Going back to draft does not clear the planned time; the status and the time are
        // independent of each other.
        QCOMPARE(draft.scheduledAt, scheduled.scheduledAt);
        // The full post is pending already, so this line alone does not show that copyWith sets
        // the flag. The check on edited does, because the minimal post starts with false.
        QCOMPARE(draft.pending, true);
        QCOMPARE(draft.updatedAt, at("2025-03-04T12:00:00.000123Z"));
        // Everything else is carried over unchanged.
        json expected = scheduled.toJson();
        // Assigning to an existing key keeps its place in the object, so the two dumps can still
        // be compared as text. Building the expected object anew would need the full key order.
        expected["status"] = "draft";
        expected["updated_at"] = "2025-03-04T12:00:00.000123Z";
        QCOMPARE(draft.toJson().dump(), expected.dump());

        PostTarget target{.accountId = "a9"};
        // Designated initialisers must follow the order in which the fields are declared, so
        // reordering the fields of the change set breaks this call at compile time.
        const Post edited = Post::fromJson(parse(kMinimalPost))
                                .copyWith({.caption = QStringLiteral("New"),
                                           .lastError = QStringLiteral("boom"),
                                           .media = QList<PostMedia>{},
                                           .scheduledAt = at("2025-05-01T08:00:00Z"),
                                           .targets = QList<PostTarget>{target},
                                           .version = 4});
        QCOMPARE(edited.caption, "New");
        QCOMPARE(edited.lastError, "boom");
        QCOMPARE(edited.scheduledAt, std::optional<Instant>(at("2025-05-01T08:00:00Z")));
        QCOMPARE(edited.targets.size(), 1);
        QCOMPARE(edited.targets[0].accountId, "a9");
        QCOMPARE(edited.version, 4);
        // The status was not among the changes, so it keeps the value of the original.
        QCOMPARE(edited.status, "draft");
        QCOMPARE(edited.pending, true);
    }

    // Three statuses allow editing and the rest do not. The last row fixes the rule for a status
    // the code does not know: it counts as not editable, so a new status stays locked until it is
    // added.
    void isEditable_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("editable");
        QTest::newRow("draft") << "draft" << true;
        QTest::newRow("scheduled") << "scheduled" << true;
        QTest::newRow("failed") << "failed" << true;
        QTest::newRow("publishing") << "publishing" << false;
        QTest::newRow("published") << "published" << false;
        QTest::newRow("unknown") << "archived" << false;
    }

    // The other fields keep their initial values, so the answer here comes from the status alone.
    void isEditable() {
        QFETCH(QString, status);
        QFETCH(bool, editable);
        QCOMPARE(Post{.status = status}.isEditable(), editable);
    }

    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        // The first letters of the first two words count; the third word is ignored.
        QTest::newRow("three words") << "Blue Fern Studio"
                                     << "BF";
        // A single word gives its first two letters, in upper case. With one letter, as in the
        // next row, there is no second to take, and the result is just as short.
        QTest::newRow("one word") << "acme"
                                  << "AC";
        QTest::newRow("one letter") << "x"
                                    << "X";
        QTest::newRow("empty") << ""
                               << "";
        // Runs of spaces and tabs count as one gap and the outer ones are skipped, so no empty
        // word can supply a letter.
        QTest::newRow("padded words") << "  blue \t  fern "
                                      << "BF";
        // There is one word here, so the first two characters are taken, but from the name as it
        // stands: a space and an "a" become " A".
        QTest::newRow("padded one word keeps the padding") << " acme"
                                                           << " A";
        // Upper case has to follow Unicode and not just ASCII, or the first letter would stay a
        // small é.
        QTest::newRow("non-ASCII") << QString::fromUtf8("élan vital") << QString::fromUtf8("ÉV");
    }

    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(Client{.name = name}.initials(), initials);
    }

    // An invalid QColor stands for a refusal, as the empty text does in parseInstant_data. A row
    // that expects a colour must therefore use valid components.
    void parseHex_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");  // invalid: a format error
        // The hex pairs read as red, green and blue: 34 is 52, C7 is 199 and 59 is 89. The "FF" in
        // front makes the colour opaque.
        QTest::newRow("opaque") << "#34C759" << QColor(52, 199, 89, 255);
        QTest::newRow("lower case") << "#34c759" << QColor(52, 199, 89, 255);
        // Without the sign no "FF" is put in front, so the alpha byte stays 0 and the colour is
        // fully transparent. Callers have to pass the # to get a visible colour.
        QTest::newRow("without sign") << "34C759" << QColor(52, 199, 89, 0);
        // Only the low 32 bits count: "FF" then eight digits puts "00" in the alpha byte.
        QTest::newRow("eight digits") << "#00000080" << QColor(0, 0, 128, 0);
        QTest::newRow("not hex") << "#GGGGGG" << QColor();
        QTest::newRow("empty") << "" << QColor();
        // One sign is taken care of; a second one stays in the text and is not a hex digit.
        QTest::newRow("two signs") << "##34C759" << QColor();
        // Eighteen hex digits do not fit into 64 bits, which hold sixteen. The text is refused and
        // not cut to its low 32 bits like the ten digits of the case above.
        QTest::newRow("too long") << "#1234567890ABCDEF12" << QColor();
    }

    void parseHex() {
        QFETCH(QString, text);
        QFETCH(QColor, color);
        if (!color.isValid()) {
            try {
                models::parseHex(text);
                QFAIL("parsed");
            } catch (const ModelError &e) {
                QCOMPARE(e.kind(), ModelError::Kind::Format);
            }
            return;
        }
        const QColor got = models::parseHex(text);
        // rgba() converts from other colour models, so comparing it alone would also accept a
        // colour stored as HSV, for example.
        QCOMPARE(got.spec(), QColor::Rgb);
        // Compares all four channels as bytes, alpha included, which the rows with alpha 0 depend
        // on.
        QCOMPARE(got.rgba(), color.rgba());
    }

    // Covers values computed from a record and the defaults that the round trips cannot show,
    // since their texts spell out each key.
    void derivedValues() {
        const Client c = Client::fromJson(parse(R"({"id":"c","name":"n","color":"\u0023FF5A36","timezone":"UTC"})"));
        QCOMPARE(c.dot().rgba(), qRgba(0xFF, 0x5A, 0x36, 0xFF));
        QVERIFY(c.postingTimes.isEmpty());
        QCOMPARE(c.notes, "");
        QCOMPARE(c.archived, false);

        // %1 is filled in by QString::arg before parsing, so the text is not valid input for parse
        // as it stands.
        const char *account = R"({"id":"a","client_id":"c","platform":"%1","handle":"h","status":"connected"})";
        const Account ig = Account::fromJson(json::parse(QString(account).arg("instagram").toStdString()));
        QCOMPARE(ig.platformName(), "Instagram");
        QCOMPARE(ig.inboxStatus, "ok");
        QCOMPARE(ig.displayName, "");
        QCOMPARE(Account{.platform = "x"}.platformName(), "X");
        // A platform without a display name of its own falls back to its key, unchanged and in
        // lower case, so an unknown platform still has a label.
        QCOMPARE(Account{.platform = "threads"}.platformName(), "threads");

        // An empty object is a valid Me and reads as an owner on the platform, not as a client.
        // Changing these defaults changes what a reply without keys allows.
        const Me me = Me::fromJson(json::object());
        QCOMPARE(me.role, "owner");
        QVERIFY(!me.clientId);
        // The joined text is empty only if all three parts are, so one comparison covers the three
        // defaults.
        QCOMPARE(me.name + me.email + me.workspaceName, "");
        QCOMPARE(me.isPlatform, true);
        QCOMPARE(me.isClient(), false);
        QCOMPARE(Me{.role = "client"}.isClient(), true);

        const MediaItem item = MediaItem::fromJson(parse(
            R"({"id":"i","client_id":"c","kind":"video","filename":"a.mov","storage_key":"k","thumb_key":"t","width":640,"height":null})"));
        // The brief carries over five fields and drops id, client and filename. The unset height
        // is written as null and not left out, and comparing the dumps fixes the key order as
        // well.
        QCOMPARE(item.brief().toJson().dump(),
                 parse(R"({"kind":"video","storage_key":"k","thumb_key":"t","width":640,"height":null})").dump());
    }

    // Two fields have names that differ from their keys: source_device is read into device and
    // source_platform into platform. With no toJson for this record, the fields have to be checked
    // one by one.
    void activityEntry() {
        const ActivityEntry e = ActivityEntry::fromJson(parse(
            R"({"id": 42, "ts": "2025-03-01T10:00:00+01:00", "actor": "ann", "action": "post.create",
                "summary": "Created a post", "client_id": null, "source_device": "macOS app",
                "source_platform": "macos", "diff": {"caption": ["a", "b"]}})"));
        QCOMPARE(e.id, 42);
        QCOMPARE(e.ts, at("2025-03-01T09:00:00Z"));
        QVERIFY(!e.clientId);
        QCOMPARE(e.device, "macOS app");
        QCOMPARE(e.platform, "macos");
        // The check for a set diff comes first, since dereferencing an empty optional is
        // undefined. The nested lookup shows that the content is kept as it came.
        QVERIFY(e.diff && (*e.diff)["caption"][1] == "b");

        const ActivityEntry bare = ActivityEntry::fromJson(
            parse(R"({"id": 1, "ts": "2025-03-01T10:00:00Z", "actor": "a", "action": "b", "summary": "c"})"));
        // A missing device reads as empty text, while a missing diff stays unset, so "no diff" can
        // be told from an empty one.
        QCOMPARE(bare.device, "");
        QVERIFY(!bare.diff);
    }
};

// Runs the tests with a QCoreApplication and so needs no display; QColor is a plain value and
// works without a GUI application. The moc file has to be included after the class because
// Q_OBJECT is used in a source file and not in a header.
QTEST_GUILESS_MAIN(TestModels)
#include "tst_models.moc"
