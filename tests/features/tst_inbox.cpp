/*
 * Tests the inbox without any user interface: the list's state, the state of one open
 * conversation, and the text helpers both use. The tests that need a server build an InboxRig,
 * which holds the app state and a fake server with seeded threads, then read the state objects and
 * the requests the server recorded. Server answers arrive later, so a test waits on a phase or a
 * request count before it compares. An answer queued on the server stands in for the next request
 * with that method and path, and later ones get the seeded data again. Queue it before the action
 * that sends the request.
 */
#include "core/widgets/feedback.h"
#include "features/inbox/conversation_state.h"
#include "features/inbox/inbox_screen_state.h"
#include "features/inbox/inbox_store.h"
#include "features/inbox/inbox_thread.h"
#include "features/inbox_rig.h"
#include "support/fail_on_warnings.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include <memory>

using fake::InboxRig;
using fake::waitUntil;

namespace {

// As text, both sides are printed when a QCOMPARE of two JSON values fails.
QString dumped(const json &value) { return QString::fromStdString(value.dump()); }

// A column of the current data row, where QFETCH's declaration does not fit.
template <typename T>
T fetched(const char *column) {
    // Qt Test hands out a pointer to the cell, so T must be exactly the type the column was added
    // with. The value is copied out.
    return *static_cast<T *>(QTest::qData(column, qMetaTypeId<T>()));
}

// True once the list has loaded, with or without rows. The phase "failed" does not count, so a
// failed load makes this wait run out.
bool listed(const InboxScreenState &screen) {
    return waitUntil(
        [&] { return screen.phase() == QLatin1String("threads") || screen.phase() == QLatin1String("empty"); });
}

// Collects one role from every row, in the list's order. A row without that role gives an empty
// string, so the result has as many entries as the model has rows.
QStringList rowValues(const RecordListModel *rows, const char *role) {
    QStringList values;
    for (int i = 0; i < rows->count(); ++i)
        values.append(rows->get(i).value(QString::fromLatin1(role)).toString());
    return values;
}

QVariantMap pill(const InboxScreenState &screen, const QString &key) {
    for (const QVariant &p : screen.pills())
        if (p.toMap().value(QStringLiteral("key")) == key)
            return p.toMap();
    // An unknown key gives an empty map, in which "selected" reads as false and "count" is absent.
    // A mistyped key could therefore pass a negative check.
    return {};
}

// Builds a complete open comment thread and lays the given keys over it. A null removes the key,
// so {"author_handle": null} tests a thread without an author, while "" tests one whose author is
// empty.
json threadJson(const json &extra) {
    json t = json{{"id", "t1"},
                  {"client_id", "c1"},
                  {"platform", "instagram"},
                  {"status", "open"},
                  {"label", "question"},
                  {"account_handle", "bluefernstudio"},
                  {"kind", "comment"},
                  {"author_handle", "lena"},
                  {"last_inbound_text", "Hello?"},
                  {"last_message_at", "2025-03-02T10:00:00Z"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        if (it->is_null())
            t.erase(it.key());
        else
            t[it.key()] = *it;
    }
    return t;
}

}  // namespace

// Tests with a _data method run once for each of its rows. Where a server is needed, the rig is
// created inside the test, so requests and seeded threads start fresh for each row.
class TestInbox : public QObject {
    Q_OBJECT

private slots:
    void init() { fake::failOnWarnings(); }
    void rowTexts_data() {
        // JSON text that threadJson lays over its default thread, so a row names only what
        // differs.
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("showClient");
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("meta");
        QTest::addColumn<QString>("accessible");
        QTest::newRow("comment for one client") << QByteArray("{}") << false << "lena"
                                                << "L"
                                                << "Hello?"
                                                << "Comment to @bluefernstudio"
                                                << "Comment from lena, Question, 2 Mar: Hello?";
        // The string "yes" is not the boolean true, so the row is not marked hidden. With all
        // clients shown, the client's name closes the meta line.
        QTest::newRow("dm for all clients, hidden only when true")
            << QByteArray(R"({"kind":"dm","label":"none","hidden":"yes"})") << true << "lena"
            << "L"
            << "Hello?"
            << "DM to @bluefernstudio · Blue Fern"
            << "Message from lena, No label, 2 Mar: Hello?";
        QTest::newRow("hidden comment") << QByteArray(R"({"hidden":true,"label":"spam"})") << false << "lena"
                                        << "L"
                                        << "Hello?"
                                        << "Comment to @bluefernstudio · hidden"
                                        << "Comment from lena, Spam, 2 Mar: Hello?";
        // An empty author reads the same as a missing one, "someone". The visible text gets a
        // placeholder, but the accessible name has nothing after its colon.
        QTest::newRow("no author, no text")
            << QByteArray(R"({"author_handle":"","last_inbound_text":null})") << false << "someone"
            << "S"
            << "(no text)"
            << "Comment to @bluefernstudio"
            << "Comment from someone, Question, 2 Mar: ";
        QTest::newRow("author absent") << QByteArray(R"({"author_handle":null})") << false << "someone"
                                       << "S"
                                       << "Hello?"
                                       << "Comment to @bluefernstudio"
                                       << "Comment from someone, Question, 2 Mar: Hello?";
    }
    void rowTexts() {
        QFETCH(QByteArray, extra);
        QFETCH(bool, showClient);
        const InboxThread thread{threadJson(json::parse(extra.toStdString()))};
        // Ten days after the default message of 2 March, so the time part of the accessible name
        // is a date and not a weekday.
        const QDateTime now = QDateTime(QDate(2025, 3, 12), QTime(12, 0));
        // describe needs no screen object and no server: the thread, the client's name and the
        // current time all come in as arguments.
        const QVariantMap row = InboxScreenState::describe(thread, showClient, QStringLiteral("Blue Fern"), now);
        QCOMPARE(row.value("author").toString(), fetched<QString>("author"));
        QCOMPARE(row.value("initial").toString(), fetched<QString>("initial"));
        QCOMPARE(row.value("text").toString(), fetched<QString>("text"));
        QCOMPARE(row.value("meta").toString(), fetched<QString>("meta"));
        QCOMPARE(row.value("accessibleName").toString(), fetched<QString>("accessible"));
    }

    void whenLabels_data() {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("label");
        // Now is Wednesday 12 March 2025, 14:00 local time.
        QTest::newRow("30 seconds ago") << qint64(30) << "now";
        // A negative age lies in the future, as when the server's clock runs ahead, and still
        // reads "now".
        QTest::newRow("in the future") << qint64(-300) << "now";
        QTest::newRow("a minute ago, today") << qint64(60) << "13:59";
        // 14:00 less 4 hours 55 minutes is 09:05, the same day, so the clock time is shown.
        QTest::newRow("this morning") << qint64(4 * 3600 + 55 * 60) << "09:05";
        // 15 hours back is 23:00 on Tuesday. The calendar day decides here, not the 24 hours, so
        // it gets a weekday.
        QTest::newRow("yesterday late") << qint64(15 * 3600) << "Tue";
        QTest::newRow("3 days ago") << qint64(3 * 86400) << "Sun";
        // One minute short of seven days is 14:01 on Wednesday 5 March and still shows the
        // weekday. The next row is exactly seven days and switches to the date, which keeps last
        // Wednesday apart from today.
        QTest::newRow("just under 7 days") << qint64(7 * 86400 - 60) << "Wed";
        QTest::newRow("7 days ago") << qint64(7 * 86400) << "5 Mar";
        QTest::newRow("10 days ago") << qint64(10 * 86400) << "2 Mar";
    }
    void whenLabels() {
        QFETCH(qint64, secondsAgo);
        const QDateTime now(QDate(2025, 3, 12), QTime(14, 0));
        // Works back from the same fixed time that is passed to inbox::when, so the test never
        // reads the real clock.
        const Instant at = Instant::fromDateTime(now).plusSeconds(-secondsAgo);
        QCOMPARE(inbox::when(at, now), fetched<QString>("label"));
    }

    void threadTextGettersDemandText() {
        // The null takes account_handle out of the thread, and the getter throws rather than give
        // an empty string. The thread itself can still be built.
        const InboxThread missing{threadJson(json{{"account_handle", nullptr}})};
        QVERIFY_THROWS_EXCEPTION(models::ModelError, missing.accountHandle());
        // A value of the wrong type is refused like a missing one.
        const InboxThread wrong{threadJson(json{{"label", 3}})};
        QVERIFY_THROWS_EXCEPTION(models::ModelError, wrong.label());
        // Read only when asked for: the rest of the thread still reads.
        QCOMPARE(wrong.author(), QStringLiteral("lena"));
        // These two may be absent: the link comes back as no value, the context as an empty
        // string.
        QVERIFY(!wrong.contextUrl().has_value());
        QCOMPARE(wrong.context(), QString());
    }

    void labelLook_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pillText");
        QTest::addColumn<QColor>("ink");
        // 0.14 in the light theme and 0.22 in the dark one, the same for every label.
        QTest::addColumn<double>("tintAlpha");
        QTest::newRow("complaint, light") << "complaint" << false << "Complaint"
                                          << "Complaint" << QColor("#C4261B") << 0.14;
        QTest::newRow("complaint, dark") << "complaint" << true << "Complaint"
                                         << "Complaint" << QColor("#FF3B30") << 0.22;
        QTest::newRow("lead, light") << "lead" << false << "Lead"
                                     << "Lead" << QColor("#0A5FC2") << 0.14;
        QTest::newRow("question, dark") << "question" << true << "Question"
                                        << "Question" << QColor("#8E8E93") << 0.22;
        QTest::newRow("praise, light") << "praise" << false << "Praise"
                                       << "Praise" << QColor("#1E7B3B") << 0.14;
        // Spam is the one label here whose pill says more than its name.
        QTest::newRow("spam says hidden") << "spam" << false << "Spam"
                                          << "Spam, hidden" << QColor("#6E6A62") << 0.14;
        QTest::newRow("none shows nothing") << "none" << true << "No label"
                                            << "" << QColor("#B4B2AC") << 0.22;
        // A label the app does not know gets the name, the empty pill and the colours of "none"
        // instead of an error.
        QTest::newRow("unknown is no label") << "urgent" << false << "No label"
                                             << "" << QColor("#6E6A62") << 0.14;
    }
    void labelLook() {
        QFETCH(QString, label);
        QFETCH(bool, dark);
        QCOMPARE(inbox::labelName(label), fetched<QString>("name"));
        QCOMPARE(inbox::labelPillText(label), fetched<QString>("pillText"));
        // The pair holds the tint first and the ink second.
        const auto [tint, ink] = inbox::labelColors(label, dark);
        QCOMPARE(ink, fetched<QColor>("ink"));
        // The tint takes its red, green and blue from the dark theme's ink in both themes. A light
        // complaint has the ink #C4261B but a tint made from #FF3B30. The mask keeps those three
        // bytes and leaves the alpha to the next check.
        QCOMPARE(tint.rgb() & 0xFFFFFF, (dark ? ink.rgb() : inbox::labelColors(label, true).second.rgb()) & 0xFFFFFF);
        // A colour stores its alpha in whole steps, so 0.14 does not come back exactly.
        QVERIFY(qAbs(tint.alphaF() - fetched<double>("tintAlpha")) < 0.01);
    }

    void allAsksForFiveLabelsAndNamesClients() {
        InboxRig rig;
        InboxScreenState screen;
        QVERIFY(listed(screen));
        const fake::Request first = rig.listRequests().last();
        // "All" is sent as five label parameters with spam missing, so the server does the
        // filtering. "none" must be among them, or threads without a label would vanish from the
        // list.
        QCOMPARE(first.queryValues(QStringLiteral("label")),
                 QStringList({"complaint", "lead", "question", "praise", "none"}));
        QCOMPARE(first.queryValue(QStringLiteral("status")), QStringLiteral("open"));
        QCOMPARE(first.queryValue(QStringLiteral("limit")), QStringLiteral("200"));
        // With no client selected the parameter is left out altogether, not sent empty.
        QVERIFY(!first.hasQuery(QStringLiteral("client_id")));
        // The counts go out beside the list on another connection: the list
        // can be in before the server has even read them.
        const auto counts = [&] { return rig.f.server.requestsTo("GET", QStringLiteral("/api/inbox/counts")); };
        QVERIFY(waitUntil([&] { return !counts().isEmpty(); }));
        QVERIFY(!counts().last().hasQuery(QStringLiteral("client_id")));
        // Newest first, spam left out, every row names its client.
        const QStringList ids = rowValues(screen.threads(), "threadId");
        QCOMPARE(ids.first(), QStringLiteral("t-c1-01"));
        QVERIFY(!ids.contains(QStringLiteral("t-c1-05")) && !ids.contains(QStringLiteral("t-c2-06")));
        // This thread is already handled, so a list of open threads must not hold it.
        QVERIFY(!ids.contains(QStringLiteral("t-c1-08")));
        const QStringList meta = rowValues(screen.threads(), "meta");
        QCOMPARE(meta.first(), QStringLiteral("Comment to @bluefernstudio · Blue Fern Studio"));
        // The separator comes before the client's name, so finding it in every row shows that no
        // row lacks one.
        QVERIFY(
            std::all_of(meta.begin(), meta.end(), [](const QString &m) { return m.contains(QStringLiteral(" · ")); }));

        QVERIFY(pill(screen, "all").value("selected").toBool());
        // Spam only under its own pill, and one client's list carries its id.
        screen.setLabel(QStringLiteral("spam"));
        QVERIFY(pill(screen, "spam").value("selected").toBool());
        QVERIFY(!pill(screen, "all").value("selected").toBool());
        const RecordListModel *pillRows = screen.pillRows();
        // "none" is a label to ask for but has no pill. Spam sits last, at index 5.
        QCOMPARE(pillRows->count(), 6);
        QCOMPARE(pillRows->get(5).value("key").toString(), QStringLiteral("spam"));
        QVERIFY(pillRows->get(5).value("selected").toBool());
        QVERIFY(!pillRows->get(0).value("selected").toBool());
        // Both conditions are needed: the phase may still be that of the earlier list, and only
        // the count of two shows that the spam list is in.
        QVERIFY(
            waitUntil([&] { return screen.phase() == QLatin1String("threads") && screen.threads()->count() == 2; }));
        QCOMPARE(rig.listRequests().last().queryValues(QStringLiteral("label")), QStringList({"spam"}));
        QCOMPARE(rowValues(screen.threads(), "meta").first(),
                 QStringLiteral("Comment to @harborandvine · Harbor & Vine"));
        rig.selectClient(QStringLiteral("c1"));
        QVERIFY(waitUntil([&] { return screen.threads()->count() == 1; }));
        QCOMPARE(rig.listRequests().last().queryValue(QStringLiteral("client_id")), QStringLiteral("c1"));
        // With one client selected the meta line drops the client's name; what follows the
        // separator is the hidden mark.
        QCOMPARE(rowValues(screen.threads(), "meta"), QStringList({"Comment to @bluefernstudio · hidden"}));
        QVERIFY(
            waitUntil([&] { return counts().last().queryValue(QStringLiteral("client_id")) == QLatin1String("c1"); }));
    }

    // A client login's lists, counts and syncs name its own client whatever
    // the switcher says, and the seeded server answers it only with that
    // client's threads, as a real one must.
    void clientLoginAsksForItsOwnClient() {
        InboxRig rig(QStringLiteral("lena@bluefern.example"));
        QVERIFY(rig.state->meProvider()->isClient());
        // The switcher is set to another client on purpose. The requests below must name c1 all
        // the same.
        rig.selectClient(QStringLiteral("c2"));
        InboxScreenState screen;
        QVERIFY(listed(screen));
        QCOMPARE(rig.listRequests().last().queryValue(QStringLiteral("client_id")), QStringLiteral("c1"));
        const auto counts = [&] { return rig.f.server.requestsTo("GET", QStringLiteral("/api/inbox/counts")); };
        QVERIFY(waitUntil([&] { return !counts().isEmpty(); }));
        QCOMPARE(counts().last().queryValue(QStringLiteral("client_id")), QStringLiteral("c1"));
        const QStringList ids = rowValues(screen.threads(), "threadId");
        // Without this the loops below would pass on an empty list.
        QVERIFY(!ids.isEmpty());
        for (const QString &id : ids)
            QVERIFY2(id.startsWith(QStringLiteral("t-c1-")), qPrintable(id));
        // Its own client's rows do not name the client.
        for (const QString &meta : rowValues(screen.threads(), "meta"))
            QVERIFY2(!meta.contains(QStringLiteral("Blue Fern Studio")), qPrintable(meta));
        fake::await(screen.syncTask());
        const auto syncs = rig.f.server.requestsTo("POST", QStringLiteral("/api/inbox/sync"));
        QCOMPARE(syncs.size(), 1);
        // The sync carries the client in its body, while the list and the counts carry it in the
        // query.
        QCOMPARE(dumped(syncs.last().jsonBody()), dumped(json{{"client_id", "c1"}}));

        // The server's side, asked as the app never would.
        ApiClient *api = rig.state->apiProvider();
        // Asks once without a client and once for somebody else's. Both must be answered with c1's
        // threads, and the check for items keeps the inner loop from passing on nothing.
        for (const json &query : {json{{"status", "open"}}, json{{"status", "open"}, {"client_id", "c2"}}}) {
            const json answer = fake::await(api->get(QStringLiteral("/api/inbox"), query));
            QVERIFY(!answer["items"].empty());
            for (const json &t : answer["items"])
                QCOMPARE(QString::fromStdString(t["client_id"].get<std::string>()), QStringLiteral("c1"));
        }
        const json own = fake::await(api->get(QStringLiteral("/api/inbox/counts")));
        const json other = fake::await(api->get(QStringLiteral("/api/inbox/counts"), json{{"client_id", "c2"}}));
        // Counts asked for c2 must equal the login's own, so the other client's numbers do not
        // show through.
        QCOMPARE(dumped(other), dumped(own));
        bool refused = false;
        try {
            fake::await(api->get(QStringLiteral("/api/inbox/t-c2-01")));
        } catch (const ApiException &e) {
            // Only a 404 counts as refused. A normal answer or another status leaves the flag
            // false and fails the check after it.
            refused = e.status() == 404;
        }
        QVERIFY(refused);
    }

    void selectionsOutliveTheScreen() {
        InboxRig rig;
        {
            // The inner scope destroys this screen before the second one is made, so what the
            // second one shows must have been kept elsewhere.
            InboxScreenState screen;
            screen.setStatus(QStringLiteral("handled"));
            screen.setLabel(QStringLiteral("praise"));
            QVERIFY(listed(screen));
        }
        // Counted after the first screen's list is in, so the comparison at the end sees only
        // requests from the second screen.
        const int before = int(rig.listRequests().size());
        InboxScreenState again;
        QCOMPARE(again.status(), QStringLiteral("handled"));
        QCOMPARE(again.label(), QStringLiteral("praise"));
        // The list is kept too: shown at once, not fetched again.
        QCOMPARE(again.phase(), QStringLiteral("threads"));
        // The one handled thread labelled as praise, which shows that the kept list belongs to the
        // kept selections.
        QCOMPARE(rowValues(again.threads(), "threadId"), QStringList({"t-c1-08"}));
        QCOMPARE(int(rig.listRequests().size()), before);
    }

    void countsOnlyOnToDo() {
        InboxRig rig;
        rig.selectClient(QStringLiteral("c2"));
        InboxScreenState screen;
        // The "count" key appears only once the counts have arrived, separately from the list.
        QVERIFY(waitUntil([&] { return pill(screen, "all").contains("count"); }));
        // Harbor & Vine: four open threads besides spam, one of them a lead, no open complaint.
        QCOMPARE(pill(screen, "all").value("text").toString(), QStringLiteral("All  4"));
        QCOMPARE(pill(screen, "all").value("accessibleName").toString(), QStringLiteral("All, 4 to do"));
        QCOMPARE(pill(screen, "lead").value("text").toString(), QStringLiteral("Lead  1"));
        QCOMPARE(pill(screen, "spam").value("text").toString(), QStringLiteral("Spam  1"));
        // A count of zero is left out of the visible text but is still spoken in the accessible
        // name.
        QCOMPARE(pill(screen, "complaint").value("text").toString(), QStringLiteral("Complaint"));
        QCOMPARE(pill(screen, "complaint").value("accessibleName").toString(), QStringLiteral("Complaint, 0 to do"));

        screen.setStatus(QStringLiteral("handled"));
        for (const QVariant &p : screen.pills()) {
            const QVariantMap m = p.toMap();
            // The counts are of open threads, so under another status the key is gone and the text
            // and accessible name fall back to the bare name.
            QVERIFY2(!m.contains("count"), qPrintable(m.value("key").toString()));
            QCOMPARE(m.value("text"), m.value("name"));
            QCOMPARE(m.value("accessibleName"), m.value("name"));
        }
        QCOMPARE(pill(screen, "all").value("text").toString(), QStringLiteral("All"));
    }

    void countsKeepTheirLastSuccess() {
        InboxRig rig;
        InboxScreenState screen;
        QVERIFY(waitUntil([&] { return pill(screen, "all").contains("count"); }));
        const QString before = pill(screen, "all").value("text").toString();
        rig.f.server.enqueue("GET", QStringLiteral("/api/inbox/counts"), fake::Response::error(503, "down", "Down."));
        // Taken before the refresh, so the wait below ends on the refresh's own request and not on
        // the first one.
        const int requests = int(rig.f.server.requestsTo("GET", QStringLiteral("/api/inbox/counts")).size());
        screen.refresh();
        QVERIFY(waitUntil(
            [&] { return rig.f.server.requestsTo("GET", QStringLiteral("/api/inbox/counts")).size() > requests; }));
        // The request has reached the server, but its failure still has to travel back to the app.
        // Without this pause the old text would be compared before the failure could have changed
        // anything.
        QTest::qWait(50);
        QCOMPARE(pill(screen, "all").value("text").toString(), before);

        // A client whose first counts fail shows no counts at all.
        rig.f.server.enqueue("GET", QStringLiteral("/api/inbox/counts"), fake::Response::error(503, "down", "Down."));
        rig.selectClient(QStringLiteral("c1"));
        QVERIFY(listed(screen));
        QTest::qWait(50);
        // The numbers held for all clients must not be shown as this client's, so no counts is the
        // only right answer here.
        QVERIFY(!pill(screen, "all").contains("count"));
        QCOMPARE(pill(screen, "all").value("text").toString(), QStringLiteral("All"));
    }

    void syncTellsWhatItFound() {
        InboxRig rig;
        InboxScreenState screen;
        QVERIFY(listed(screen));
        const int lists = int(rig.listRequests().size());
        fake::await(screen.syncTask());
        // The number comes from the server's answer to the sync.
        QCOMPARE(InboxRig::notice(), QStringLiteral("3 new"));
        QVERIFY(!Feedback::instance()->error());
        QVERIFY(!screen.syncing());
        const auto syncs = rig.f.server.requestsTo("POST", QStringLiteral("/api/inbox/sync"));
        QCOMPARE(syncs.size(), 1);
        // With no client selected the body is an empty object, which asks for every client.
        QCOMPARE(dumped(syncs.first().jsonBody()), dumped(json::object()));
        // The lists reload, the new threads show, and the repository syncs.
        QVERIFY(waitUntil([&] { return rowValues(screen.threads(), "threadId").contains(QStringLiteral("t-c2-07")); }));
        QVERIFY(int(rig.listRequests().size()) > lists);
        // Clients were fetched once while the rig started, so a second request shows that the sync
        // also refreshed the repository.
        QVERIFY(waitUntil([&] { return rig.f.server.countOf("GET", QStringLiteral("/api/clients")) >= 2; }));

        fake::await(screen.syncTask());
        // The second sync finds nothing more, since the first one took in the new threads.
        QCOMPARE(InboxRig::notice(), QStringLiteral("Up to date"));
    }

    void syncAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("error");
        QTest::newRow("three") << 200 << QByteArray(R"({"new":3})") << "3 new" << false;
        // Zero, a missing key and null all read as nothing new.
        QTest::newRow("none") << 200 << QByteArray(R"({"new":0})") << "Up to date" << false;
        QTest::newRow("absent") << 200 << QByteArray(R"({})") << "Up to date" << false;
        QTest::newRow("null") << 200 << QByteArray(R"({"new":null})") << "Up to date" << false;
        // A refusal shows the message from the server's error body, marked as an error.
        QTest::newRow("refused") << 503
                                 << QByteArray(R"({"error":{"code":"down","message":"Instagram is not answering."}})")
                                 << "Instagram is not answering." << true;
    }
    void syncAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        InboxRig rig;
        rig.selectClient(QStringLiteral("c2"));
        InboxScreenState screen;
        QVERIFY(listed(screen));
        // The delay of 100 ms keeps the first sync running while the second is tried. An instant
        // answer could end it too early to test that.
        rig.f.server.enqueue("POST", QStringLiteral("/api/inbox/sync"),
                             fake::Response::ofJson(status, json::parse(answer.toStdString())).delayed(100));
        screen.sync();
        QVERIFY(screen.syncing());
        // A second sync while one runs does nothing.
        fake::await(screen.syncTask());
        QVERIFY(waitUntil([&] { return !screen.syncing(); }));
        QCOMPARE(InboxRig::notice(), fetched<QString>("notice"));
        QCOMPARE(Feedback::instance()->error(), fetched<bool>("error"));
        const auto syncs = rig.f.server.requestsTo("POST", QStringLiteral("/api/inbox/sync"));
        // One request for two calls: the second call ended without sending anything.
        QCOMPARE(syncs.size(), 1);
        QCOMPARE(dumped(syncs.first().jsonBody()), dumped(json({{"client_id", "c2"}})));
    }

    void liveEventsRefresh_data() {
        // The name of the event as the server pushes it.
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("refreshes");
        // Of the three, only an event about posts leaves the inbox alone.
        QTest::newRow("inbox.updated") << "inbox.updated" << true;
        QTest::newRow("resync") << "resync" << true;
        QTest::newRow("post.updated") << "post.updated" << false;
    }
    void liveEventsRefresh() {
        QFETCH(QString, event);
        QFETCH(bool, refreshes);
        InboxRig rig;
        LiveEvents *live = rig.state->liveProvider();
        QSignalSpy heard(live, &LiveEvents::event);
        live->start();
        // Connected means the stream's own "resync" has been heard: it cannot
        // land later and pass for the pushed event.
        QVERIFY(waitUntil([&] { return live->isConnected() && heard.count() >= 1; }));
        // Held by pointer so that it can be destroyed halfway through, while the live stream goes
        // on.
        auto screen = std::make_unique<InboxScreenState>();
        QVERIFY(listed(*screen));
        // Waits for the counts as well as the list, so the screen's first loads are over before
        // anything is counted.
        QVERIFY(waitUntil([&] { return pill(*screen, "all").contains("count"); }));
        const int lists = int(rig.listRequests().size());
        const int rows = screen->threads()->count();
        const int events = int(heard.count());
        // An empty list makes the change easy to see: the old rows stay until this answer lands,
        // then the phase becomes "empty". The delay leaves time in which the old rows have to
        // stay.
        rig.f.server.enqueue("GET", QStringLiteral("/api/inbox"),
                             fake::Response::ofJson(200, json{{"items", json::array()}}).delayed(150));
        // Read while the server holds the new list, however slowly the test runs.
        int rowsWhileLoading = -1;
        QString phaseWhileLoading;
        // Runs when the server receives a request, before the delayed answer goes out, and so sees
        // the screen in mid-load. The path is checked because the counts are fetched as well.
        QMetaObject::Connection spy = connect(&rig.f.server, &fake::FakeServer::requestReceived, this, [&] {
            if (rig.f.server.requests().last().path == QLatin1String("/api/inbox")) {
                rowsWhileLoading = screen->threads()->count();
                phaseWhileLoading = screen->phase();
            }
        });
        rig.f.server.pushEvent(event, json{{"id", "t-c1-01"}});
        // The event has been heard in both cases. What differs is whether a list request follows.
        QVERIFY(waitUntil([&] { return heard.count() == events + 1; }));
        if (refreshes) {
            QVERIFY(waitUntil([&] { return int(rig.listRequests().size()) == lists + 1; }));
            // The old rows stay until the new list is in.
            QCOMPARE(rowsWhileLoading, rows);
            QCOMPARE(phaseWhileLoading, QStringLiteral("threads"));
            QVERIFY(waitUntil([&] { return screen->phase() == QLatin1String("empty"); }));
        } else {
            // Nothing can be waited for when no request should come, so the test gives a wrong one
            // 150 ms to show up.
            QTest::qWait(150);
            QCOMPARE(int(rig.listRequests().size()), lists);
        }
        // The handler reads through the screen pointer, which is null after the reset below.
        disconnect(spy);
        // Once the screen is gone, events no longer reach it.
        screen.reset();
        const int after = int(rig.listRequests().size());
        rig.f.server.pushEvent(QStringLiteral("inbox.updated"), json::object());
        // Waits until the app has heard the event, so the unchanged request count shows that it
        // was ignored and not just late.
        QVERIFY(waitUntil([&] { return heard.count() == events + 2; }));
        QTest::qWait(150);
        QCOMPARE(int(rig.listRequests().size()), after);
    }

    void failedListOffersTryAgain() {
        InboxRig rig;
        // Queued before the screen is made, because making it starts the first load.
        rig.f.server.enqueue("GET", QStringLiteral("/api/inbox"),
                             fake::Response::error(500, "internal", "Something broke on the server."));
        InboxScreenState screen;
        QVERIFY(waitUntil([&] { return screen.phase() == QLatin1String("failed"); }));
        QCOMPARE(screen.errorMessage(), QStringLiteral("Something broke on the server."));
        // The queued error is used up, so this second request gets the seeded threads.
        screen.refresh();
        QVERIFY(listed(screen));
        QVERIFY(screen.threads()->count() > 0);
    }

    void emptyStatesAndBanners_data() {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // Compared with hasInstagram, which tells whether the client has an account worth
        // checking.
        QTest::addColumn<bool>("checkNow");
        QTest::addColumn<QStringList>("banners");
        QTest::newRow("to do, with instagram")
            << "c3"
            << "open"
            << "All sorted."
            << "New comments and DMs land here, already labelled. We check every few minutes." << true
            << QStringList{"@koyo.teahouse: Allow message access in Instagram to see direct messages here."};
        QTest::newRow("handled, with instagram")
            << "c3"
            << "handled"
            << "Nothing handled yet"
            << "Replies and anything you mark handled show up here." << true
            << QStringList{"@koyo.teahouse: Allow message access in Instagram to see direct messages here."};
        // The client's account is switched to disconnected in the test body. It then counts as no
        // account at all, so the message asks for one and its inbox error raises no banner.
        QTest::newRow("no instagram") << "c6"
                                      << "open"
                                      << "All sorted."
                                      << "Connect an Instagram account to see its comments and messages here." << false
                                      << QStringList{};
        // An account in trouble whose detail is empty gets a general sentence with its handle in
        // place of the server's text.
        QTest::newRow("attention without detail")
            << "c4"
            << "open"
            << "All sorted."
            << "New comments and DMs land here, already labelled. We check every few minutes." << true
            << QStringList{"The inbox for @southerlysurf needs attention."};
    }
    void emptyStatesAndBanners() {
        QFETCH(QString, client);
        InboxRig rig;
        // Nairobi's Instagram account is disconnected: no banner, and no account to speak of.
        for (json &a : rig.backend->accountRecords()) {
            if (a["id"] == "c6-ig1") {
                a["status"] = "disconnected";
                a["inbox_status"] = "error";
            }
            if (a["id"] == "c4-ig1")
                a["inbox_detail"] = "";
        }
        // The records were changed on the server after the rig had started, so the app has to
        // fetch them again before the screen is made.
        fake::await(rig.state->repoProvider()->syncAll());
        // The sync and the provider's list are separate steps. Waiting for the changed account to
        // show keeps the screen from reading the old one.
        QVERIFY(waitUntil([&] {
            for (const Account &a : rig.state->accountsProvider()->items())
                if (a.id == QLatin1String("c6-ig1"))
                    return a.status == QLatin1String("disconnected");
            return false;
        }));
        rig.selectClient(client);
        InboxScreenState screen;
        screen.setStatus(fetched<QString>("status"));
        // Waits for "empty" alone, since listed would also accept a list with rows.
        QVERIFY(waitUntil([&] { return screen.phase() == QLatin1String("empty"); }));
        QCOMPARE(screen.emptyTitle(), fetched<QString>("title"));
        QCOMPARE(screen.emptyMessage(), fetched<QString>("message"));
        QCOMPARE(screen.hasInstagram(), fetched<bool>("checkNow"));
        QStringList banners;
        for (const QVariant &b : screen.banners()) {
            banners.append(b.toMap().value("message").toString());
            // Each banner leads to the settings of the client whose account it is about.
            QCOMPARE(b.toMap().value("route").toString(), QStringLiteral("/settings/clients/") + client);
        }
        QCOMPARE(banners, fetched<QStringList>("banners"));
    }

    void allClientsBannersInAccountOrder() {
        InboxRig rig;
        InboxScreenState screen;
        QStringList banners;
        // Read without waiting for the list: the banners come from the accounts, not from the
        // threads.
        for (const QVariant &b : screen.banners())
            banners.append(b.toMap().value("message").toString());
        QCOMPARE(banners,
                 QStringList({"@koyo.teahouse: Allow message access in Instagram to see direct messages here.",
                              "@southerlysurf: The inbox stopped syncing when the account was disconnected."}));
    }

    void replySendsTrimmedTextAndClearsAfterSuccess() {
        InboxRig rig;
        InboxScreenState screen;
        QVERIFY(listed(screen));
        ConversationState sheet;
        sheet.setThreadId(QStringLiteral("t-c2-01"));
        QVERIFY(waitUntil([&] { return sheet.phase() == QLatin1String("thread"); }));
        QCOMPARE(sheet.messages()->count(), 1);
        const QString path = QStringLiteral("/api/inbox/t-c2-01/reply");

        // A reply of spaces sends nothing.
        sheet.setReply(QStringLiteral("   "));
        fake::await(sheet.sendTask());
        QCOMPARE(rig.f.server.countOf("POST", path), 0);

        // Refused: the text stays, the user can send again.
        rig.f.server.enqueue("POST", path, fake::Response::error(503, "down", "Instagram is not answering."));
        sheet.setReply(QStringLiteral("  hi  "));
        fake::await(sheet.sendTask());
        // The spaces are still there: trimming is done on what is sent, not on what the user
        // typed.
        QCOMPARE(sheet.reply(), QStringLiteral("  hi  "));
        QVERIFY(!sheet.busy());
        QCOMPARE(InboxRig::notice(), QStringLiteral("Instagram is not answering."));
        QVERIFY(Feedback::instance()->error());
        // The thread was loaded once on opening, and the refused reply did not load it again.
        QCOMPARE(rig.f.server.countOf("GET", QStringLiteral("/api/inbox/t-c2-01")), 1);

        // Taken: the field keeps the text while the server has it, then clears.
        QString fieldWhileSending;
        bool busyWhileSending = false;
        // Looks at the field when the request reaches the server, the one moment that tells
        // clearing on sending apart from clearing on success.
        QMetaObject::Connection spy = connect(&rig.f.server, &fake::FakeServer::requestReceived, this, [&] {
            if (rig.f.server.requests().last().path == path) {
                fieldWhileSending = sheet.reply();
                busyWhileSending = sheet.busy();
            }
        });
        const int lists = int(rig.listRequests().size());
        fake::await(sheet.sendTask());
        disconnect(spy);
        const auto replies = rig.f.server.requestsTo("POST", path);
        // One refused and one taken. The reply made of spaces never got this far.
        QCOMPARE(replies.size(), 2);
        QCOMPARE(dumped(replies.last().jsonBody()), dumped(json({{"text", "hi"}})));
        QCOMPARE(fieldWhileSending, QStringLiteral("  hi  "));
        QVERIFY(busyWhileSending);
        QCOMPARE(sheet.reply(), QString());
        QVERIFY(!sheet.busy());
        QCOMPARE(InboxRig::notice(), QStringLiteral("Sent"));
        QVERIFY(!Feedback::instance()->error());
        // The thread and the inbox load again.
        QVERIFY(waitUntil([&] { return sheet.messages()->count() == 2; }));
        QCOMPARE(sheet.messages()->get(1).value("fromUs").toBool(), true);
        QVERIFY(sheet.messages()->get(1).value("footer").toString().startsWith(QStringLiteral("You · ")));
        // Sending a reply also marks the thread handled, so the action offered is now the way
        // back.
        QCOMPARE(sheet.statusAction(), QStringLiteral("Move back to to do"));
        QVERIFY(waitUntil([&] { return int(rig.listRequests().size()) > lists; }));
    }

    void failedThreadLoadsAgainOnReopening() {
        InboxRig rig;
        const QString path = QStringLiteral("/api/inbox/t-c1-02");
        rig.f.server.enqueue("GET", path, fake::Response::error(502, "bad_gateway", "The server is restarting."));
        {
            // The first sheet is gone before the thread is opened again, so the retry comes from
            // opening it and not from the failed sheet.
            ConversationState sheet;
            sheet.setThreadId(QStringLiteral("t-c1-02"));
            QVERIFY(waitUntil([&] { return sheet.phase() == QLatin1String("failed"); }));
            QCOMPARE(sheet.errorMessage(), QStringLiteral("The server is restarting."));
        }
        // The inbox's own refresh leaves the thread alone.
        InboxScreenState screen;
        screen.refresh();
        // Gives a stray thread request time to arrive before the count is read.
        QTest::qWait(50);
        QCOMPARE(rig.f.server.countOf("GET", path), 1);

        ConversationState reopened;
        reopened.setThreadId(QStringLiteral("t-c1-02"));
        QVERIFY(waitUntil([&] { return reopened.phase() == QLatin1String("thread"); }));
        // A failed load is not kept, so opening the thread again sends a second request.
        QCOMPARE(rig.f.server.countOf("GET", path), 2);
        QCOMPARE(reopened.title(), QStringLiteral("@northwind.cafe"));
        QCOMPARE(reopened.messages()->count(), 3);

        // A thread that loaded is shown again at once, without a request.
        ConversationState third;
        third.setThreadId(QStringLiteral("t-c1-02"));
        // Checked with no wait in between: the phase has to be right as soon as the id is set.
        QCOMPARE(third.phase(), QStringLiteral("thread"));
        QTest::qWait(50);
        QCOMPARE(rig.f.server.countOf("GET", path), 2);
    }

    void sheetOffersWhatTheThreadAllows_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("contextUrl");
        QTest::addColumn<bool>("canReply");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("statusAction");
        QTest::addColumn<QString>("hideAction");
        // A direct message has no post to refer to and nothing to hide, so the context, the link
        // and the hide action are empty. It alone carries a note about the reply window.
        QTest::newRow("dm") << "t-c1-02"
                            << "Direct message to @bluefernstudio"
                            << ""
                            << "" << true << "Instagram lets you answer within 7 days of their last message."
                            << "Write a message"
                            << "Mark handled"
                            << "";
        QTest::newRow("comment with post") << "t-c1-01"
                                           << "Comment on @bluefernstudio"
                                           << "On your post: “New week, new light. ☀️”"
                                           << "https://www.instagram.com/p/BFS0001/" << true << ""
                                           << "Write a reply"
                                           << "Mark handled"
                                           << "Hide on Instagram";
        // The hide action follows the thread's present state, so a hidden comment offers the
        // reverse.
        QTest::newRow("hidden comment") << "t-c1-05"
                                        << "Comment on @bluefernstudio"
                                        << "On your post: “Thank you for 10k! 🎉🎉🎉”"
                                        << "https://www.instagram.com/p/BFS0004/" << true << ""
                                        << "Write a reply"
                                        << "Mark handled"
                                        << "Unhide on Instagram";
        // The context line does not depend on a link: the post's text is shown and the link stays
        // empty.
        QTest::newRow("handled comment without a link")
            << "t-c1-07"
            << "Comment on @bluefernstudio"
            << "On your post: “Sunday reset. Coffee, a notebook and no notifications.”"
            << "" << true << ""
            << "Write a reply"
            << "Move back to to do"
            << "Hide on Instagram";
        // Once the window has closed, replying is off and the note says where to answer instead.
        // Marking the thread handled is still offered.
        QTest::newRow("closed dm") << "t-c1-06"
                                   << "Direct message to @bluefernstudio"
                                   << ""
                                   << "" << false
                                   << "The 7-day window to reply has closed. Answer from the Instagram app."
                                   << "Write a message"
                                   << "Mark handled"
                                   << "";
    }
    void sheetOffersWhatTheThreadAllows() {
        InboxRig rig;
        ConversationState sheet;
        sheet.setThreadId(fetched<QString>("id"));
        QVERIFY(waitUntil([&] { return sheet.phase() == QLatin1String("thread"); }));
        QCOMPARE(sheet.subtitle(), fetched<QString>("subtitle"));
        QCOMPARE(sheet.contextLine(), fetched<QString>("context"));
        QCOMPARE(sheet.contextUrl(), fetched<QString>("contextUrl"));
        QCOMPARE(sheet.canReply(), fetched<bool>("canReply"));
        QCOMPARE(sheet.replyNote(), fetched<QString>("note"));
        QCOMPARE(sheet.replyHint(), fetched<QString>("hint"));
        QCOMPARE(sheet.statusAction(), fetched<QString>("statusAction"));
        QCOMPARE(sheet.hideAction(), fetched<QString>("hideAction"));
        // One pill per label, the thread's own selected.
        QStringList keys, selected;
        for (int i = 0; i < sheet.labelPills()->count(); ++i) {
            const QVariantMap p = sheet.labelPills()->get(i);
            keys.append(p.value("key").toString());
            if (p.value("selected").toBool())
                selected.append(p.value("key").toString());
        }
        // The sheet has the same labels as the list's pills, without "all".
        QCOMPARE(keys, QStringList({"complaint", "lead", "question", "praise", "spam"}));
        // "none" is no pill.
        QCOMPARE(selected, keys.contains(sheet.threadLabel()) ? QStringList({sheet.threadLabel()}) : QStringList());
    }

    void replyLimits_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("limit");
        QTest::newRow("dm") << "t-c1-02" << 1000;
        QTest::newRow("comment") << "t-c1-01" << 2200;
    }
    void replyLimits() {
        QFETCH(int, limit);
        InboxRig rig;
        ConversationState sheet;
        sheet.setThreadId(fetched<QString>("id"));
        QVERIFY(waitUntil([&] { return sheet.phase() == QLatin1String("thread"); }));
        QCOMPARE(sheet.maxLength(), limit);
        // A text of exactly the limit is kept whole.
        sheet.setReply(QString(limit, QLatin1Char('a')));
        QCOMPARE(sheet.reply().size(), limit);
        // Created after the first text is set, so it sees only the signal for the text that is one
        // too long.
        QSignalSpy changed(&sheet, &ConversationState::replyChanged);
        // The cut text equals what was already held, and the signal has to come all the same.
        // Without it the field would go on showing the extra letter.
        sheet.setReply(QString(limit, QLatin1Char('a')) + QStringLiteral("b"));
        QCOMPARE(sheet.reply(), QString(limit, QLatin1Char('a')));
        // The field is told, so it shows the cut text.
        QCOMPARE(changed.count(), 1);
        // Emoji count as one character each and are never split.
        const QString emoji = QString::fromUtf8("🙂");
        QString many;
        // Five more than allowed, so the text has to be cut between emoji.
        for (int i = 0; i < limit + 5; ++i)
            many += emoji;
        sheet.setReply(many);
        QCOMPARE(inbox::characterCount(sheet.reply()), limit);
        // A high surrogate at the end would be the first half of an emoji cut in two.
        QVERIFY(!sheet.reply().back().isHighSurrogate());
        // The longest reply is taken by the server.
        fake::await(sheet.sendTask());
        QCOMPARE(sheet.reply(), QString());
        QCOMPARE(InboxRig::notice(), QStringLiteral("Sent"));
    }

    void changesFromTheSheet_data() {
        QTest::addColumn<QString>("id");
        // "status" and "hide" name the two toggles; any other text is the label to set.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notice");
        QTest::newRow("mark handled") << "t-c1-01"
                                      << "status" << QByteArray("PATCH") << "/api/inbox/t-c1-01"
                                      << QByteArray(R"({"status":"handled"})") << "Marked handled";
        // The same toggle as in the row above, from a handled thread: the request carries the new
        // status, worked out from the current one.
        QTest::newRow("back to to do") << "t-c1-07"
                                       << "status" << QByteArray("PATCH") << "/api/inbox/t-c1-07"
                                       << QByteArray(R"({"status":"open"})") << "Moved back to to do";
        QTest::newRow("hide") << "t-c1-01"
                              << "hide" << QByteArray("POST") << "/api/inbox/t-c1-01/hide"
                              << QByteArray(R"({"hidden":true})") << "Hidden from everyone but its author";
        QTest::newRow("unhide") << "t-c1-05"
                                << "hide" << QByteArray("POST") << "/api/inbox/t-c1-05/hide"
                                << QByteArray(R"({"hidden":false})") << "Visible again";
        // The empty text stands for no notice at all: setting a label succeeds silently.
        QTest::newRow("label") << "t-c1-01"
                               << "lead" << QByteArray("PATCH") << "/api/inbox/t-c1-01"
                               << QByteArray(R"({"label":"lead"})") << "";
        // Picking the label the thread already has still sends the request.
        QTest::newRow("same label again")
            << "t-c1-01"
            << "question" << QByteArray("PATCH") << "/api/inbox/t-c1-01" << QByteArray(R"({"label":"question"})") << "";
    }
    void changesFromTheSheet() {
        QFETCH(QString, id);
        QFETCH(QString, action);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        InboxRig rig;
        InboxScreenState screen;
        QVERIFY(listed(screen));
        ConversationState sheet;
        sheet.setThreadId(id);
        QVERIFY(waitUntil([&] { return sheet.phase() == QLatin1String("thread"); }));
        // Taken when both the list and the thread are loaded, so any later request comes from the
        // change.
        const int lists = int(rig.listRequests().size());
        const QString threadPath = QStringLiteral("/api/inbox/") + id;

        // Refused: an error notice, and nothing reloads.
        rig.f.server.enqueue(method, path, fake::Response::error(409, "conflict", "Instagram refused the change."));
        // Performs the row's change and waits for it to end. It is called twice, first for the
        // refusal and then for the success, so both runs take the same path.
        auto run = [&] {
            if (action == QLatin1String("status"))
                fake::await(sheet.toggleStatusTask());
            else if (action == QLatin1String("hide"))
                fake::await(sheet.toggleHiddenTask());
            else
                fake::await(sheet.setLabelTask(action));
        };
        run();
        QCOMPARE(InboxRig::notice(), QStringLiteral("Instagram refused the change."));
        QVERIFY(Feedback::instance()->error());
        // Gives a reload time to reach the server, so that the two counts below would catch one.
        QTest::qWait(50);
        QCOMPARE(rig.f.server.countOf("GET", threadPath), 1);
        QCOMPARE(int(rig.listRequests().size()), lists);

        // Removes the refusal's notice. In the label rows nothing replaces it, and the expected
        // empty notice would otherwise meet the old text.
        Feedback::instance()->hideNotice();
        run();
        const auto sent = rig.f.server.requestsTo(method, path);
        // The refused request and the one that was taken; only the last one's body is compared.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(dumped(sent.last().jsonBody()), dumped(json::parse(fetched<QByteArray>("body").toStdString())));
        QCOMPARE(InboxRig::notice(), fetched<QString>("notice"));
        // One load on opening and one after the change. The inbox list loads again too, since the
        // thread may have moved out of it.
        QVERIFY(waitUntil([&] { return rig.f.server.countOf("GET", threadPath) == 2; }));
        QVERIFY(waitUntil([&] { return int(rig.listRequests().size()) > lists; }));
    }
};

// Runs without a GUI application, as these tests use state objects only and open no window.
QTEST_GUILESS_MAIN(TestInbox)
#include "tst_inbox.moc"
