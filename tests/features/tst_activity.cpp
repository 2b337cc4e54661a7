/*
 * Tests the models behind the activity area: the filtered and paged log, the wording of its
 * entries, the report export, and the presence strip and screen. Tests that need a server sign in
 * to a seeded fake one, act on a model, and check both the requests it sent and the rows it then
 * shows; the others call the text and geometry functions directly. Answers set with on stay in
 * force, while those put in with enqueue are used once and come first. The search delay, tick
 * interval, clock and notice host are shared by the whole process, so a change to one lasts until
 * something sets it again.
 */
#include "features/activity/activity_log.h"
#include "features/activity/activity_text.h"
#include "features/activity/presence_data.h"
#include "features/activity/report_export.h"

#include "base/format.h"
#include "core/widgets/feedback.h"
#include "data/api/live_events.h"
#include "features/activity_fixture.h"
#include "features/admin_pages_fixture.h"
#include "state/save_file.h"
#include "support/fail_on_warnings.h"
#include "support/seeded_activity.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {

using fake::SeededState;
using fake::waitUntil;

// Keeps the order of the list, so comparing the result checks the sorting as well as the content.
QList<qint64> idsOf(const ActivityLog &log) {
    QList<qint64> ids;
    for (const ActivityEntry &e : log.entries())
        ids << e.id;
    return ids;
}

// Sets just the two times; a session without an end is one still open.
PresenceSession session(Instant start, std::optional<Instant> end) {
    PresenceSession s;
    s.start = start;
    s.end = end;
    return s;
}

// The expected texts repeat the hour and minute given here, so this must use the same time zone as
// the code that formats them.
Instant localTime(const QDate &date, int hour, int minute) {
    return format::fromZone(QString(), date.year(), date.month(), date.day(), hour, minute);
}

}  // namespace

class TestActivity : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each row of a data-driven one.
    void init() {
        fake::failOnWarnings();
        // Typing in the search field starts a request only after this many milliseconds; a short
        // delay keeps the waits below brief.
        ActivityLog::searchDebounceMs = 5;
    }

    // Each row pairs what is chosen and typed with what may then stand in the query. "all" sends
    // no action, "any" sends no actor, and a search of nothing but spaces sends no "q".
    void queryFollowsFiltersActorAndTrimmedSearch_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QStringList>("sentActions");
        QTest::addColumn<QString>("sentActor");  // "-": left out
        QTest::addColumn<QString>("sentQ");      // "-": left out
        QTest::newRow("posts only") << "post.*"
                                    << "any"
                                    << ""
                                    << "" << QStringList{"post.*"} << "-"
                                    << "-";
        // The spaces around the word are cut off, but its capital letter is kept.
        QTest::newRow("system, padded word") << "all"
                                             << "system"
                                             << "  Published  "
                                             << "" << QStringList{} << "system"
                                             << "Published";
        QTest::newRow("blank search, one client") << "publish.*"
                                                  << "client_link"
                                                  << "   "
                                                  << "c1" << QStringList{"publish.*"} << "client_link"
                                                  << "-";
    }
    void queryFollowsFiltersActorAndTrimmedSearch() {
        QFETCH(QString, action);
        QFETCH(QString, actor);
        QFETCH(QString, typed);
        QFETCH(QString, client);
        QFETCH(QStringList, sentActions);
        QFETCH(QString, sentActor);
        QFETCH(QString, sentQ);
        SeededState env;
        // Chosen before the log starts, so that the first load is already limited to this client
        // and the choice causes no extra request later.
        if (!client.isEmpty())
            env.state->selectedClientIdProvider()->select(std::optional<QString>(client));
        ActivityLog log;
        log.start(env.state.get());
        QVERIFY(env.settled(log));
        // The first load has ended by now, so the requests counted from here on come from the
        // three changes below.
        env.server.clear();

        log.setActionFilter(action);
        log.setActorFilter(actor);
        log.editSearch(typed);
        // The three changes are made without a turn of the event loop between them and must end in
        // a single request that carries them all.
        QVERIFY(waitUntil([&] { return env.activityRequests().size() == 1; }));
        QVERIFY(env.settled(log));

        const fake::Request sent = env.activityRequests().constLast();
        QCOMPARE(sent.queryValues(QStringLiteral("action")), sentActions);
        // The dash tells a parameter that was left out from one that was sent empty; reading the
        // value alone would not show the difference.
        QCOMPARE(
            sent.hasQuery(QStringLiteral("actor")) ? sent.queryValue(QStringLiteral("actor")) : QStringLiteral("-"),
            sentActor);
        QCOMPARE(sent.hasQuery(QStringLiteral("q")) ? sent.queryValue(QStringLiteral("q")) : QStringLiteral("-"),
                 sentQ);
        QCOMPARE(sent.queryValue(QStringLiteral("limit")), QStringLiteral("50"));
        QCOMPARE(sent.hasQuery(QStringLiteral("client_id")), !client.isEmpty());
        QVERIFY(!sent.hasQuery(QStringLiteral("before_id")));
        // The entries must fit the filters too, not just the request. Cutting the star off
        // "post.*" leaves the prefix "post." that each action has to start with.
        for (const ActivityEntry &e : log.entries()) {
            if (!sentActions.isEmpty())
                QVERIFY2(e.action.startsWith(sentActions[0].chopped(1)), qPrintable(e.action));
            if (sentActor != QLatin1String("-"))
                QCOMPARE(e.actor, sentActor);
            if (!client.isEmpty())
                QCOMPARE(e.clientId.value_or(QString()), client);
        }
        // Clearing the field takes "q" out again.
        log.editSearch(QString());
        QVERIFY(waitUntil([&] { return env.activityRequests().size() == 2; }));
        QVERIFY(!env.activityRequests().constLast().hasQuery(QStringLiteral("q")));
        QVERIFY(env.settled(log));
    }

    // A client login's log is its own client's: every request names that
    // client whatever the switcher says, and what a server still sends of
    // another client, or of no client (the agency's own sign-ins), is not shown.
    void clientLoginSeesOnlyItsClient() {
        // Only the answer to "me" says client here; the session itself was opened with the default
        // login. That is why the server does not narrow the log by itself.
        SeededState env(fake::meJson(QStringLiteral("Lena"), QStringLiteral("client")));
        // The role comes from the server. The log must not start before it is known, or its first
        // request could go out as for staff.
        QVERIFY(waitUntil([&] { return env.state->meProvider()->isClient(); }));
        // The switcher points at c2 while the login's own client is c1, so a log that followed the
        // switcher would be caught.
        env.state->selectedClientIdProvider()->select(std::optional<QString>(QStringLiteral("c2")));
        // This server leaks: the session is the agency's, and the answer the whole workspace.
        auto entry = [](qint64 id, const char *summary, const json &client) {
            return json{{"id", id},
                        {"ts", models::formatInstant(Instant::now().plusSeconds(-id)).toStdString()},
                        {"actor", "operator"},
                        {"action", "auth.signin"},
                        {"summary", summary},
                        {"client_id", client},
                        {"device", "Robin's MacBook"}};
        };
        // Entries 5 and 2 belong to c1, 3 to another client and 4 to none, so just 5 and 2 may
        // remain, in that order.
        const json page = {
            {"items", json::array({entry(5, "Own client's post", "c1"), entry(4, "Owner signed in", nullptr),
                                   entry(3, "Other client's post", "c2"), entry(2, "Own client's approval", "c1")})}};
        env.server.on("GET", QStringLiteral("/api/activity"), fake::Response::ofJson(200, page));
        ActivityLog log;
        log.start(env.state.get());
        QVERIFY(env.settled(log));
        QCOMPARE(idsOf(log), (QList<qint64>{5, 2}));
        QStringList summaries;
        // The rows are what a list shows, so they are checked apart from the entries behind them.
        for (int i = 0; i < log.rows()->count(); ++i)
            summaries << log.rows()->get(i).value(QStringLiteral("summary")).toString();
        QCOMPARE(summaries, (QStringList{"Own client's post", "Own client's approval"}));
        QVERIFY(!env.activityRequests().isEmpty());
        for (const fake::Request &r : env.activityRequests())
            QCOMPARE(r.queryValue(QStringLiteral("client_id")), QStringLiteral("c1"));

        // The live refresh holds the same line.
        env.state->liveProvider()->start();
        // An event pushed before the stream is open would reach nobody, and the wait further down
        // would run out.
        QVERIFY(env.server.waitForStreams(1));
        json newer = page;
        // Both are put in at the front, so 7 goes first and 8 ends up above it: 8, 7, 5, 4, 3, 2.
        newer["items"].insert(newer["items"].begin(), entry(7, "Other client's new post", "c2"));
        newer["items"].insert(newer["items"].begin(), entry(8, "Own client's new post", "c1"));
        // Has to be in place before the event is pushed, as the event makes the log ask again.
        env.server.on("GET", QStringLiteral("/api/activity"), fake::Response::ofJson(200, newer));
        const int asked = int(env.activityRequests().size());
        env.server.pushEvent(QStringLiteral("activity.new"), json{{"id", "8"}});
        // Of the six entries sent, 8 is added, 7 is dropped as another client's, and 5 and 2 are
        // not added a second time, which makes three.
        QVERIFY(waitUntil([&] { return log.count() == 3; }));
        QCOMPARE(idsOf(log), (QList<qint64>{8, 5, 2}));
        QCOMPARE(env.activityRequests().constLast().queryValue(QStringLiteral("client_id")), QStringLiteral("c1"));
        // Shows that the new row came through a further request and not from the event's own data.
        QVERIFY(int(env.activityRequests().size()) > asked);
        env.quiesce();
    }

    // The seeded server scopes a client login's log to its client, as a real one must.
    void seededServerScopesAClientLoginsLog() {
        fake::AdminPagesState env(fake::clientLogin);
        ApiClient *api = env.state->apiProvider();
        // Once without naming a client and once asking for another one; both must give c1's
        // entries alone.
        for (const json &query : {json{{"limit", "200"}}, json{{"limit", "200"}, {"client_id", "c2"}}}) {
            const json page = fake::await(api->get(QStringLiteral("/api/activity"), query));
            // An empty page would make the loop below pass without checking anything.
            QVERIFY(!page["items"].empty());
            // An entry that lacks the field reads as "-" and so fails the comparison.
            for (const json &e : page["items"])
                QCOMPARE(QString::fromStdString(e.value("client_id", json("-")).get<std::string>()),
                         QStringLiteral("c1"));
        }
    }

    void pagesUntilTheServerGivesNoCursor() {
        SeededState env;
        ActivityLog log;
        log.start(env.state.get());
        QVERIFY(env.settled(log));
        QCOMPARE(log.count(), activity::pageLimit);
        QVERIFY(log.nextBeforeId());
        // The cursor for the next page is the id of the last entry held.
        QCOMPARE(*log.nextBeforeId(), log.entries().constLast().id);

        // Scrolling far from the end asks for nothing; near it, for the next page.
        env.server.clear();
        // The arguments are the position and the full extent: 100 of 5000 is far from the end,
        // while 4500 below is near enough to load more.
        log.scrolled(100, 5000);
        env.settle();
        QCOMPARE(env.activityRequests().size(), 0);
        while (!log.exhausted()) {
            // Cursor and request count are both noted before scrolling, since the load that
            // follows changes them.
            const qint64 cursor = *log.nextBeforeId();
            const int before = env.activityRequests().size();
            log.scrolled(4500, 5000);
            QVERIFY(waitUntil([&] { return env.activityRequests().size() == before + 1; }));
            QCOMPARE(env.activityRequests().constLast().queryValue(QStringLiteral("before_id")),
                     QString::number(cursor));
            // The page must be in before the next round, which reads the new cursor and whether
            // the list is exhausted.
            QVERIFY(env.settled(log));
        }
        // Every seeded entry once, newest first.
        const QList<qint64> ids = idsOf(log);
        // More than two pages, so the loop above has followed a cursor at least twice.
        QVERIFY(ids.size() > 2 * activity::pageLimit);
        // Strictly falling ids prove two things at once: the order is right, and no entry appears
        // twice where pages meet.
        for (int i = 1; i < ids.size(); ++i)
            QVERIFY(ids[i - 1] > ids[i]);
        QVERIFY(!log.nextBeforeId());

        // Exhausted: the end of the list asks for nothing more...
        const int asked = env.activityRequests().size();
        log.scrolled(4900, 5000);
        env.settle();
        QCOMPARE(env.activityRequests().size(), asked);
        // ...while a reload starts again from the first page.
        log.reloadNow();
        QVERIFY(waitUntil([&] { return env.activityRequests().size() == asked + 1; }));
        QVERIFY(!env.activityRequests().constLast().hasQuery(QStringLiteral("before_id")));
        QVERIFY(env.settled(log));
        // The reload drops the older pages: the list is back to a single page and can be scrolled
        // on again.
        QCOMPARE(log.count(), activity::pageLimit);
        QVERIFY(!log.exhausted());
    }

    void liveEventAddsOnlyNewerEntries() {
        SeededState env;
        ActivityLog log;
        log.start(env.state.get());
        QVERIFY(env.settled(log));
        // Started only after the first page is in, so the ids noted below are a settled starting
        // point.
        env.state->liveProvider()->start();
        QVERIFY(env.server.waitForStreams(1));
        const QList<qint64> before = idsOf(log);

        // Two entries, two announcements: each refresh compares with the list
        // as it is then, so nothing is added twice.
        const qint64 first = fake::recordActivity(*env.backend, QStringLiteral("post.created"),
                                                  QStringLiteral("Drafted a post for Blue Fern Studio"));
        const qint64 second = fake::recordActivity(*env.backend, QStringLiteral("publish.failed"),
                                                   QStringLiteral("Publishing failed"), QStringLiteral("system"));
        QVERIFY(waitUntil([&] { return log.count() == before.size() + 2; }));
        // The wait above ends as soon as the count is right. These 100 ms give a late second
        // refresh the time to add a duplicate, if it were to.
        env.settle(100);
        QCOMPARE(log.count(), before.size() + 2);
        const QList<qint64> after = idsOf(log);
        QCOMPARE(after.mid(0, 2), (QList<qint64>{second, first}));
        // The entries already held keep their order below the new ones.
        QCOMPARE(after.mid(2), before);
        const fake::Request refresh = env.activityRequests().constLast();
        // A refresh asks for the 20 newest entries rather than a page of 50, and without a cursor,
        // so it starts at the top.
        QCOMPARE(refresh.queryValue(QStringLiteral("limit")), QStringLiteral("20"));
        QVERIFY(!refresh.hasQuery(QStringLiteral("before_id")));
        // The newest rows lead the first day group.
        QCOMPARE(log.rows()->get(0).value(QStringLiteral("id")).toString(), QString::number(second));
        QCOMPARE(log.rows()->get(0).value(QStringLiteral("dayHeader")).toString(), QStringLiteral("Today"));
        // The mark follows from the action: "publish.failed" sets it, "post.created" in the row
        // below does not.
        QVERIFY(log.rows()->get(0).value(QStringLiteral("failed")).toBool());
        QVERIFY(!log.rows()->get(1).value(QStringLiteral("failed")).toBool());
        env.quiesce();
    }

    void filterChangeDuringSlowLoadShowsTheNewFilter() {
        SeededState env;
        // The first page of the old query answers late, with an entry that
        // the new filter would never give.
        json stale = json::object();
        stale["items"] = json::array();
        json old = json::object();
        // The same striking number serves as entry id and as cursor, so either one leaking into
        // the new list would be noticed.
        old["id"] = 999999;
        old["ts"] = models::formatInstant(Instant::now()).toStdString();
        old["actor"] = "operator";
        old["action"] = "auth.signin";
        old["summary"] = "Signed in";
        stale["items"].push_back(old);
        stale["next_before_id"] = 999999;
        // Queued for the first request only; the one after it gets the seeded server's own answer.
        env.server.enqueue("GET", QStringLiteral("/api/activity"), fake::Response::ofJson(200, stale).delayed(400));

        ActivityLog log;
        log.start(env.state.get());
        // The old query must have reached the server before the filter changes, or there would be
        // no stale answer to discard.
        QVERIFY(waitUntil([&] { return env.activityRequests().size() == 1; }));
        QVERIFY(log.loading());
        log.setActionFilter(QStringLiteral("post.*"));
        log.reloadNow();
        // Much shorter than the 400 ms the answer is held back, so the first request is still open
        // when the count is taken.
        env.settle(20);
        // Still the one request: no second page request runs beside it.
        QCOMPARE(env.activityRequests().size(), 1);
        // The change is not lost: once the held request is over, the log asks again with the new
        // filter.
        QVERIFY(waitUntil([&] { return env.activityRequests().size() == 2; }));
        QVERIFY(env.settled(log));

        QCOMPARE(env.activityRequests().constLast().queryValues(QStringLiteral("action")), QStringList{"post.*"});
        // With no entries the loop below would prove nothing.
        QVERIFY(log.count() > 0);
        for (const ActivityEntry &e : log.entries())
            QVERIFY2(e.action.startsWith(QLatin1String("post.")), qPrintable(e.action));
        // The late answer must not leave its cursor behind either, or the next page would be asked
        // for from the wrong place.
        QVERIFY(log.nextBeforeId() != std::optional<qint64>(999999));
    }

    void failedFirstPageShowsTheServersMessage() {
        SeededState env;
        // Used up by the first request, so the reload at the end gets a normal page.
        env.server.enqueue("GET", QStringLiteral("/api/activity"),
                           fake::Response::error(503, QStringLiteral("unavailable"), QStringLiteral("Back soon.")));
        ActivityLog log;
        log.start(env.state.get());
        QVERIFY(env.settled(log));
        QCOMPARE(log.error(), QStringLiteral("Back soon."));
        QCOMPARE(log.count(), 0);
        // A failed load says nothing about where the list ends, so it must not count as exhausted.
        QVERIFY(!log.exhausted());
        // "Try again".
        log.reloadNow();
        QVERIFY(waitUntil([&] { return log.count() > 0; }));
        // A successful load clears the earlier message.
        QCOMPARE(log.error(), QString());
    }

    void diffIsShownKeyByKey_data() {
        QTest::addColumn<QByteArray>("diff");    // JSON; "" for none
        QTest::addColumn<QString>("kind");       // blocks, change, details, none
        QTest::addColumn<QStringList>("lines");  // key|before|after per block
        const QString longText(401, QLatin1Char('a'));
        const QString exact(400, QLatin1Char('b'));
        // Keys keep the order in which they were written, so b stands before a; c and d, found
        // only in "after", follow. A missing side and a null both show as a dash, text is shown
        // without quotes, and a list as compact JSON.
        QTest::newRow("keys of both, before's first")
            << QByteArray(R"({"before":{"b":"x","a":1},"after":{"a":2,"c":null,"d":[1,"2"]}})") << "blocks"
            << QStringList{"b|x|—", "a|1|2", "c|—|—", "d|—|[1,\"2\"]"};
        // The limit is 400 characters: the text of 401 loses its last one and gains an ellipsis,
        // the text of exactly 400 stays whole.
        QTest::newRow("401 characters are cut, 400 are not")
            << QByteArray("{\"before\":{\"t\":\"" + longText.toLatin1() + "\"},\"after\":{\"t\":\"" + exact.toLatin1() +
                          "\"}}")
            << "blocks" << QStringList{"t|" + longText.left(400) + "…|" + exact};
        // Without both sides there is nothing to compare key by key, so the JSON is shown as it is
        // under the heading "Change".
        QTest::newRow("one side only") << QByteArray(R"({"after":{"a":1}})") << "change" << QStringList{};
        // A side that is a plain string has no keys, so this too falls back to the JSON text.
        QTest::newRow("sides that are not objects")
            << QByteArray(R"({"before":"x","after":{"a":1}})") << "change" << QStringList{};
        // With neither "before" nor "after" the data is no change at all, and the heading becomes
        // "Details".
        QTest::newRow("neither side") << QByteArray(R"({"reason":"limit"})") << "details" << QStringList{};
        QTest::newRow("no diff") << QByteArray() << "none" << QStringList{};
    }
    void diffIsShownKeyByKey() {
        QFETCH(QByteArray, diff);
        QFETCH(QString, kind);
        QFETCH(QStringList, lines);
        std::optional<json> value;
        if (!diff.isEmpty())
            value = json::parse(diff.toStdString());
        const activity::DiffView view = activity::diffView(value);
        QStringList shown;
        for (const activity::DiffBlock &b : view.items)
            shown << b.key + "|" + b.before + "|" + b.after;
        QCOMPARE(shown, lines);
        // Indexed by the view's kind, so the order here must match the values of that enumeration.
        const QString kinds[] = {"none", "blocks", "change", "details"};
        QCOMPARE(kinds[view.kind], kind);
        QCOMPARE(view.heading, kind == "none" ? QString() : kind == "details" ? QString("Details") : QString("Change"));
        // These two kinds show the whole value as JSON, indented by two spaces.
        if (kind == "change" || kind == "details")
            QCOMPARE(view.jsonText, QString::fromStdString(value->dump(2)));
    }

    void rowsGroupByLocalDayAndSayWhoActed() {
        // A fixed date handed to dayHeader, so "Today" and "Yesterday" do not depend on when the
        // test runs.
        const QDate today(2026, 3, 10);
        // Five minutes past the given hour, so many days before the fixed date.
        auto at = [&](int daysBack, int hour) { return localTime(today.addDays(-daysBack), hour, 5); };
        auto make = [](qint64 id, Instant ts, const char *actor, const char *device = "") {
            ActivityEntry e;
            e.id = id;
            e.ts = ts;
            e.actor = QString::fromLatin1(actor);
            e.action = QStringLiteral("post.created");
            e.summary = QStringLiteral("Entry %1").arg(id);
            e.device = QString::fromLatin1(device);
            return e;
        };
        // The server interleaves two days; each day stays one group, placed
        // where its first entry stands.
        const QList<ActivityEntry> entries{make(9, at(0, 10), "operator", "Studio iMac"),
                                           make(8, at(1, 23), "system", "Cron"), make(7, at(0, 9), "client_user"),
                                           make(6, at(4, 8), "client_link")};
        // Each text reads heading, entry id and place within the group, then "<" if the entry
        // opens its group and ">" if it closes it.
        QStringList groups;
        for (const activity::GroupedEntry &g : activity::groupByDay(entries))
            groups << QStringLiteral("%1:%2:%3%4%5")
                          .arg(activity::dayHeader(g.day, today))
                          .arg(entries[g.index].id)
                          .arg(g.indexInGroup)
                          .arg(g.groupStart ? "<" : "")
                          .arg(g.groupEnd ? ">" : "");
        // Entry 7 moves up beside 9 although 8 stands between them in the input. A group of one,
        // such as 8, both opens and closes. Four days before March 10 is a Friday, which is named
        // with its date.
        QCOMPARE(groups, (QStringList{"Today:9:0<", "Today:7:1>", "Yesterday:8:0<>", "Friday, March 6:6:0<>"}));

        // The device is shown for the person's own entry; the system entry has one as well,
        // "Cron", but its line leaves it out.
        QCOMPARE(activity::metaLine(entries[0]), QStringLiteral("10:05 · You · Studio iMac"));
        QCOMPARE(activity::metaLine(entries[1]), QStringLiteral("23:05 · System"));
        QCOMPARE(activity::metaLine(entries[2]), QStringLiteral("09:05 · Client"));
        QCOMPARE(activity::whoLabel(entries[2].actor), QStringLiteral("Client"));
        QCOMPARE(activity::whoLabel(entries[3].actor), QStringLiteral("Client via approval link"));
        QCOMPARE(activity::accessibleLabel(entries[1]), QStringLiteral("Entry 8. By the system. 23:05"));
        // A lost connection counts as failed although its action does not contain the word.
        QVERIFY(activity::isFailed(QStringLiteral("account.reconnect_needed")));
        // The failure wording is found inside a longer action, not just when the whole name
        // matches.
        QVERIFY(activity::isFailed(QStringLiteral("x.publish_failed_twice")));
        QVERIFY(!activity::isFailed(QStringLiteral("publish.succeeded")));
        // This text uses the twelve-hour clock and keeps the seconds, so 13:05:09 becomes 1:05:09
        // PM, unlike the short 24-hour times above.
        QCOMPARE(activity::whenText(localTime(QDate(2026, 12, 16), 13, 5).plusSeconds(9)),
                 QStringLiteral("Dec 16, 2026 1:05:09 PM"));
    }

    void exportSavesTheServersBytesUnderItsName_data() {
        QTest::addColumn<QString>("client");  // "" for all clients
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("namePart");
        QTest::newRow("work log as PDF, one client") << "c1"
                                                     << "activity"
                                                     << "pdf" << 30 << "/api/reports/activity.pdf"
                                                     << "tamber-work-log-blue-fern-studio-";
        // PDF is chosen, yet both the path and the saved name end in csv, because sessions are
        // exported in that format alone.
        QTest::newRow("sessions, all clients, 90 days") << ""
                                                        << "sessions"
                                                        << "pdf" << 90 << "/api/reports/sessions.csv"
                                                        << "tamber-sessions-all-";
        // The client's name is put in lower case with hyphens for its spaces, but the ampersand is
        // left in.
        QTest::newRow("an ampersand stays") << "c2"
                                            << "activity"
                                            << "csv" << 7 << "/api/reports/activity.csv"
                                            << "tamber-work-log-harbor-&-vine-";
    }
    void exportSavesTheServersBytesUnderItsName() {
        QFETCH(QString, client);
        QFETCH(QString, kind);
        QFETCH(QString, format);
        QFETCH(int, days);
        QFETCH(QString, path);
        QFETCH(QString, namePart);
        SeededState env;
        if (!client.isEmpty()) {
            env.state->selectedClientIdProvider()->select(std::optional<QString>(client));
            // The file name contains the client's name, so the chosen client must have been loaded
            // before the export runs.
            QVERIFY(waitUntil([&] { return env.state->selectedClientProvider()->exists(); }));
        }
        // Plays the part of the place picked in the save panel; with no value here the panel would
        // count as cancelled.
        env.messenger.saveResult = QStringLiteral("/home/robin/report");
        ReportExport sheet;
        sheet.start(env.state.get());
        sheet.setKind(kind);
        sheet.setExportFormat(format);
        sheet.setDays(days);
        // Drops what signing in and syncing have sent, so the one request counted below is the
        // export's.
        env.server.clear();
        QVERIFY(fake::await(sheet.run()));
        QVERIFY(!sheet.busy());

        const QList<fake::Request> sent = env.server.requestsTo("GET", path);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].hasQuery(QStringLiteral("client_id")), !client.isEmpty());
        const Instant from = models::parseInstant(sent[0].queryValue(QStringLiteral("from")));
        const Instant to = models::parseInstant(sent[0].queryValue(QStringLiteral("to")));
        // The period is an exact number of 24-hour days in microseconds. The conversion comes
        // first because 30 days are 2,592,000,000,000, far beyond a 32-bit int.
        QCOMPARE(to.micros() - from.micros(), qint64(days) * 24 * 3600 * 1000000);

        QCOMPARE(env.messenger.savedFiles.size(), 1);
        const QVariantMap saved = env.messenger.savedFiles[0].toMap();
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        // Uses the effective format and not the chosen one, since the two differ for sessions.
        QCOMPARE(saved.value("fileName").toString(), namePart + today + "." + sheet.effectiveFormat());
        // The very bytes the server sent for that request.
        json query = json::object();
        // The same from and to are sent again, so the second download covers the same period as
        // the exported one and can be compared byte for byte.
        for (const auto &[key, value] : sent[0].query)
            query[key.toStdString()] = value.toStdString();
        const QByteArray served = fake::await(env.state->apiProvider()->download(path, query));
        // Two empty downloads would match as well, so emptiness is ruled out first.
        QVERIFY(!served.isEmpty());
        QCOMPARE(saved.value("bytes").toByteArray(), served);
    }

    void exportRefusalKeepsTheSheetOpen() {
        SeededState env;
        env.server.enqueue(
            "GET", QStringLiteral("/api/reports/activity.pdf"),
            fake::Response::error(403, QStringLiteral("forbidden"), QStringLiteral("Reports are for staff.")));
        Feedback::instance()->attachHost();
        // Created before the export starts, so the notice is caught however early it comes.
        QSignalSpy notices(Feedback::instance(), &Feedback::noticeChanged);
        ReportExport sheet;
        sheet.start(env.state.get());
        QSignalSpy closed(&sheet, &ReportExport::closeRequested);
        sheet.exportReport();
        // The export reports back only through the notice and the busy flag, so both are awaited:
        // the message has appeared and the work is over.
        QVERIFY(waitUntil([&] { return !notices.isEmpty() && !sheet.busy(); }));
        QCOMPARE(Feedback::instance()->message(), QStringLiteral("Reports are for staff."));
        QVERIFY(env.messenger.savedFiles.isEmpty());
        // After a refusal the sheet must not ask to be closed, so that the person can try again.
        QCOMPARE(closed.size(), 0);
        // A cancelled save panel is no error: the sheet closes.
        env.messenger.saveResult = QVariant();
        // The queued refusal is used up, so this time the download succeeds and the save panel is
        // reached.
        sheet.exportReport();
        QVERIFY(closed.wait());
        // The messenger records the request to save even though no place was chosen, so one entry
        // appears now and none did after the refusal.
        QCOMPARE(env.messenger.savedFiles.size(), 1);
        // The notice and its host belong to the whole process, so they are cleared for the tests
        // that follow.
        Feedback::instance()->hideNotice();
        Feedback::instance()->detachHost();
    }

    void formatChoiceOutlivesTheSessionsKind() {
        // Never started, so kind, format and subtitle have to work without an application state.
        ReportExport sheet;
        sheet.setExportFormat(QStringLiteral("csv"));
        sheet.setKind(QStringLiteral("sessions"));
        sheet.setKind(QStringLiteral("activity"));
        QCOMPARE(sheet.effectiveFormat(), QStringLiteral("csv"));
        sheet.setExportFormat(QStringLiteral("pdf"));
        sheet.setKind(QStringLiteral("sessions"));
        // Sessions force csv, but the choice of pdf made just before is only covered up: it
        // returns with the next change of kind.
        QCOMPARE(sheet.effectiveFormat(), QStringLiteral("csv"));
        sheet.setKind(QStringLiteral("activity"));
        QCOMPARE(sheet.effectiveFormat(), QStringLiteral("pdf"));
        QCOMPARE(sheet.subtitle(), QStringLiteral("All clients"));
    }

    void clientNameCannotLeaveTheChosenFolder_data() {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("saved");
        // Each slash becomes a hyphen while the dots stay. Without a separator the dots are mere
        // characters of a file name.
        QTest::newRow("parent folders") << "../../.ssh/x"
                                        << "tamber-work-log-..-..-.ssh-x-20261216.pdf";
        // The colon and the backslash after it are replaced one by one, which gives the two
        // hyphens after "c".
        QTest::newRow("backslash and colon") << "C:\\Users\\A B"
                                             << "tamber-work-log-c--users-a-b-20261216.pdf";
        QTest::newRow("a plain name") << "Acme Studio"
                                      << "tamber-work-log-acme-studio-20261216.pdf";
    }
    void clientNameCannotLeaveTheChosenFolder() {
        QFETCH(QString, client);
        QFETCH(QString, saved);
        // Goes through both steps, the suggested name and then the cleaning, so the result is what
        // would reach the save panel.
        const QString name =
            save_file::safeName(ReportExport::suggestedFileName("activity", client, "pdf", QDate(2026, 12, 16)));
        QCOMPARE(name, saved);
        // Joins the name to a folder and asks for the parent. Had a separator survived, the parent
        // would be some other folder.
        QCOMPARE(QFileInfo(QDir(QStringLiteral("/chosen")).filePath(name)).absolutePath(), QStringLiteral("/chosen"));
    }

    // The track stands for the day's 1440 minutes, so x is the start minute times the width
    // divided by 1440. In the overnight row the part before midnight is cut off: the bar begins at
    // 0 and, ending at 00:45, is 45 wide on a track of 1440.
    void timelineBarGeometry_data() {
        QTest::addColumn<int>("startDay");  // days from the drawn day
        QTest::addColumn<int>("startMinute");
        QTest::addColumn<int>("endMinute");  // from the drawn day's midnight; -1: open
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("barWidth");
        // The drawn day's "now" is 15:00.
        QTest::newRow("overnight from the evening before") << -1 << 23 * 60 + 30 << 45 << 1440.0 << 0.0 << 45.0;
        // From 9:00 to 15:00 is minute 540 to 900; at half a unit per minute that gives x 270 and
        // a width of 180.
        QTest::newRow("open session reaches now") << 0 << 9 * 60 << -1 << 720.0 << 270.0 << 180.0;
        // One minute would be 0.2 wide on this track and is raised to the minimum of 3.
        QTest::newRow("one minute is still visible") << 0 << 12 * 60 << 12 * 60 + 1 << 288.0 << 144.0 << 3.0;
        // The session ends at 2:00 the next day, minute 1560, and is cut at 1440, which leaves
        // 120.
        QTest::newRow("into the next day stops at the end") << 0 << 22 * 60 << 26 * 60 << 1440.0 << 1320.0 << 120.0;
        // The start lies at 143.9, where a bar of the minimum width would stick out, so it is
        // moved back to 144 - 3 = 141.
        QTest::newRow("last minute stays on the track") << 0 << 1439 << 1440 << 144.0 << 141.0 << 3.0;
        // The minimum of 3 gives way to the track's own width of 2, and the bar begins at 0.
        QTest::newRow("track narrower than the minimum") << 0 << 600 << 601 << 2.0 << 0.0 << 2.0;
    }
    void timelineBarGeometry() {
        QFETCH(int, startDay);
        QFETCH(int, startMinute);
        QFETCH(int, endMinute);
        QFETCH(double, width);
        QFETCH(double, x);
        QFETCH(double, barWidth);
        const QDate day(2026, 3, 12);
        const Instant midnight = localTime(day, 0, 0);
        // The start lies 20 seconds and the end 50 seconds past the minute. The table's
        // whole-minute results hold only if the seconds are dropped from both.
        const Instant start = localTime(day.addDays(startDay), 0, 0).plusSeconds(qint64(startMinute) * 60 + 20);
        // Counted from the drawn day's midnight even when the session began the day before, so 45
        // means 00:45 on the drawn day.
        const std::optional<Instant> end =
            endMinute < 0 ? std::nullopt : std::optional<Instant>(midnight.plusSeconds(qint64(endMinute) * 60 + 50));
        // The day is given as an instant one hour past midnight, so the function has to find the
        // start of that day itself.
        const QList<presence::Segment> bars =
            presence::timeline(midnight.plusSeconds(3600), {session(start, end)}, width, localTime(day, 15, 0));
        QCOMPARE(bars.size(), 1);
        QCOMPARE(bars[0].x, x);
        QCOMPARE(bars[0].width, barWidth);
    }

    void presenceStatusText_data() {
        QTest::addColumn<QByteArray>("now");  // "" for no object yet
        QTest::addColumn<QString>("text");
        const QString fiveAgo = models::formatInstant(Instant::fromUtc(2026, 3, 1, 11, 55));
        QTest::newRow("no answer yet") << QByteArray() << "Checking…";
        // Without a device the separator still stands at the end of the text.
        QTest::newRow("online without a device") << QByteArray(R"({"online":true,"device":null})") << "Online now · ";
        QTest::newRow("online on a device")
            << QByteArray(R"({"online":true,"device":"macOS app"})") << "Online now · macOS app";
        // The text "yes" is not the value true, so the person counts as offline, and without a
        // last time as never seen.
        QTest::newRow("only true counts") << QByteArray(R"({"online":"yes","last_seen_at":null})") << "Not seen yet";
        QTest::newRow("seen before") << QByteArray("{\"online\":false,\"last_seen_at\":\"" + fiveAgo.toLatin1() + "\"}")
                                     << "Last seen 5 min ago";
    }
    void presenceStatusText() {
        QFETCH(QByteArray, now);
        QFETCH(QString, text);
        std::optional<json> object;
        if (!now.isEmpty())
            object = json::parse(now.toStdString());
        // The current time is passed in, which makes 11:55 exactly five minutes ago.
        QCOMPARE(presence::statusText(object, Instant::fromUtc(2026, 3, 1, 12, 0)), text);
    }

    void stripFollowsTheDateAndRetriesAFailedDay() {
        SeededState env;
        // Must be set before the strip is created, so that its ticks come every 100 ms.
        LiveTick::intervalMs = 100;
        env.server.enqueue("GET", QStringLiteral("/api/presence/days"),
                           fake::Response::error(500, QStringLiteral("internal"), QStringLiteral("Broken.")));
        auto strip = std::make_unique<PresenceStripState>();
        strip->start(env.state.get());
        QVERIFY(waitUntil([&] { return env.server.countOf("GET", QStringLiteral("/api/presence/days")) == 1; }));
        env.settle();
        // After a failed load the strip shows an empty day; it does not stay without text.
        QCOMPARE(strip->todayText(), QStringLiteral("Today 0 min"));
        QVERIFY(strip->sessions().isEmpty());
        // The status comes from a separate request, so the failure of the day's request must not
        // hold it back.
        QVERIFY(strip->statusText() != QStringLiteral("Checking…"));

        // The next tick asks again, and the day arrives.
        QVERIFY(waitUntil([&] { return env.server.countOf("GET", QStringLiteral("/api/presence/days")) == 2; }));
        const fake::Request asked = env.server.requestsTo("GET", QStringLiteral("/api/presence/days")).constLast();
        const QString today = presence::ymd(QDate::currentDate());
        // The same date at both ends asks for a single day.
        QCOMPARE(asked.queryValue(QStringLiteral("from")), today);
        QCOMPARE(asked.queryValue(QStringLiteral("to")), today);

        // After midnight "today" is the next date.
        const Instant tomorrow = Instant::now().plusSeconds(24 * 3600);
        // Moves the clock one day ahead, and the next tick has to notice the new date by itself.
        Instant::clock() = [tomorrow] { return tomorrow; };
        QVERIFY(waitUntil([&] { return env.server.countOf("GET", QStringLiteral("/api/presence/days")) == 3; }));
        // Put back as soon as the request is seen, since every reading of the time goes through
        // this clock. The expected date below comes from QDate, which the change never touched.
        Instant::clock() = nullptr;
        QCOMPARE(env.server.requestsTo("GET", QStringLiteral("/api/presence/days")).constLast().queryValue("to"),
                 presence::ymd(QDate::currentDate().addDays(1)));
        // "now" is asked at every tick while the strip exists, and no more after.
        QVERIFY(env.server.countOf("GET", QStringLiteral("/api/presence/now")) >= 2);
        strip.reset();
        // Lets a request that was already under way arrive before the count is taken.
        env.settle(150);
        const int nowAsked = env.server.countOf("GET", QStringLiteral("/api/presence/now"));
        // Three tick intervals: a timer that outlived the strip would raise the count in this
        // time.
        env.settle(300);
        QCOMPARE(env.server.countOf("GET", QStringLiteral("/api/presence/now")), nowAsked);
        LiveTick::intervalMs = 60000;
    }

    void presenceScreenListsDaysNewestFirst() {
        SeededState env;
        const QDate today = QDate::currentDate();
        // Builds a session of yesterday from whole hours; a negative end hour gives a null end,
        // which is an open session.
        auto sessionJson = [&](int fromH, int toH, const char *device) {
            json s = json::object();
            s["device"] = device;
            s["platform"] = "macos";
            s["start"] = models::formatInstant(localTime(today.addDays(-1), fromH, 0)).toStdString();
            s["end"] = toH < 0 ? json(nullptr)
                               : json(models::formatInstant(localTime(today.addDays(-1), toH, 0)).toStdString());
            // A fraction of a second is accepted. It shows below as 30 min, which is the active
            // time and not the hour between start and end.
            s["active_seconds"] = 1800.7;
            return s;
        };
        json days = json::array();
        // The three days differ in their sessions: this one has no such key, the busy one has two,
        // and the last has null. Quiet and busy share a date, and the screen is expected to show
        // the server's order turned round.
        json quiet = json::object();
        quiet["date"] = presence::ymd(today.addDays(-1)).toStdString();
        quiet["active_seconds"] = 0;
        json busy = json::object();
        busy["date"] = presence::ymd(today.addDays(-1)).toStdString();
        busy["active_seconds"] = 3600;
        busy["sessions"] = json::array({sessionJson(9, 10, "Studio iMac"), sessionJson(11, -1, "")});
        json offline = json::object();
        offline["date"] = presence::ymd(today).toStdString();
        // Added to the week's total although the day shows as offline: 0 + 3600 + 500 = 4100
        // seconds, or 1 h 8 min with the odd 20 seconds dropped.
        offline["active_seconds"] = 500;
        offline["sessions"] = nullptr;
        days.push_back(quiet);
        days.push_back(busy);
        days.push_back(offline);
        env.server.enqueue("GET", QStringLiteral("/api/presence/days"), fake::Response::ofJson(200, days));

        PresenceScreenState screen;
        screen.start(env.state.get());
        QVERIFY(waitUntil([&] { return !screen.loading(); }));
        QVERIFY(!screen.failed());
        // Fewer than seven days: all of them count.
        QCOMPARE(screen.weekTotal(), QStringLiteral("1 h 8 min"));
        const QVariantList sections = screen.sections();
        QCOMPARE(sections.size(), 3);
        const QVariantMap last = sections[0].toMap();
        // The null in place of the sessions is what marks this day as offline, and such a day has
        // no footer.
        QVERIFY(last.value("offline").toBool());
        QCOMPARE(last.value("footer").toString(), QString());
        const QVariantMap middle = sections[1].toMap();
        QCOMPARE(middle.value("footer").toString(), QStringLiteral("Active 1 h"));
        const QVariantList rows = middle.value("rows").toList();
        QCOMPARE(rows[0].toMap().value("title").toString(), QStringLiteral("Studio iMac"));
        QCOMPARE(rows[0].toMap().value("subtitle").toString(), QStringLiteral("09:00 – 10:00"));
        QCOMPARE(rows[0].toMap().value("duration").toString(), QStringLiteral("30 min"));
        // An empty device name is replaced by the platform.
        QCOMPARE(rows[1].toMap().value("title").toString(), QStringLiteral("macos"));
        // The open session reads "now" where the end would stand, even though it began on an
        // earlier day.
        QCOMPARE(rows[1].toMap().value("subtitle").toString(), QStringLiteral("11:00 – now"));
        QCOMPARE(middle.value("heading").toString(), activity::longDay(today.addDays(-1)));
    }
};

QTEST_MAIN(TestActivity)
#include "tst_activity.moc"
