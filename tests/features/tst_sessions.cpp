/*
 * Tests the sessions screen's state object, and in the last test its QML screen, against a fake
 * server. A test builds an AdminPagesState, may script answers on its server, starts a
 * SessionsScreenState with the fixture's app state and waits for loading to end before it reads
 * rows. Expectations come from those rows and from the requests the fixture recorded, so a test
 * can tell a reload from a list that merely stayed the same. Answers that differ from the seeded
 * data have to be set up before start(), because that is what begins the load.
 */
#include "features/admin_pages_fixture.h"
#include "features/settings/sessions_screen.h"
#include "features/sheet_driver.h"

#include "data/api/api_exception.h"
#include "data/api/token_store.h"
#include "support/fail_on_warnings.h"

#include <QTest>

using fake::AdminPagesState;
using fake::waitUntil;

namespace {

// Waits for loading() to turn false, which says nothing about success: a failed load settles too.
// Tests that need rows therefore check failed() or the rows themselves afterwards.
bool settled(SessionsScreenState &sessions) {
    return waitUntil([&] { return !sessions.loading(); });
}

// Projects one key out of the rows, keeping their order and one entry per row, so a whole column
// can be compared at once. A row without the key gives an empty string rather than being skipped,
// and a bool comes out as "true" or "false".
QStringList field(const QVariantList &rows, const char *key) {
    QStringList out;
    for (const QVariant &row : rows)
        out << row.toMap().value(QLatin1String(key)).toString();
    return out;
}

// Builds one session as the server would send it. The start lies 7200 seconds back, which is where
// the expected "Signed in 2 h ago" comes from. An open session has a null ended_at; an ended one
// stopped 60 seconds ago, still after its start.
json session(const QString &id, const QString &device, const QString &platform, bool ended) {
    json s = json::object();
    s["id"] = id.toStdString();
    s["started_at"] = models::formatInstant(Instant::now().plusSeconds(-7200)).toStdString();
    s["ended_at"] = ended ? json(models::formatInstant(Instant::now().plusSeconds(-60)).toStdString()) : json(nullptr);
    s["device"] = device.toStdString();
    s["platform"] = platform.toStdString();
    s["ip"] = "10.1.2.3";
    return s;
}

}  // namespace

// Qt Test runs the private slots as tests and feeds a slot from the one of the same name ending in
// _data. The tests share no members. Within a test the fixture is declared before the screen
// state, so the screen state, which was given a plain pointer to the app state, is destroyed
// first.
class TestSessions : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and again before each data row, so the
    // warning check is set up anew every time.
    void init() { fake::failOnWarnings(); }
    void theSeededSessionsListThisDeviceFirstAndTenRecent() {
        AdminPagesState env;
        const QString own = env.tokens.sessionId().value_or(QString());
        QVERIFY(!own.isEmpty());
        // Fetches the list directly, so the expected ids and their order come from the server's
        // own answer instead of being written out here.
        const json served = fake::await(env.state->apiProvider()->get(QStringLiteral("/api/auth/sessions")));
        SessionsScreenState sessions;
        sessions.start(env.state.get());
        QVERIFY(settled(sessions));
        QVERIFY(!sessions.failed());

        QStringList openIds;
        QStringList endedIds;
        // A null ended_at means the session is still open. Both lists keep the served order, so
        // the comparisons below check order as well as membership.
        for (const json &s : served)
            (s["ended_at"].is_null() ? openIds : endedIds) << QString::fromStdString(s["id"].get<std::string>());
        // With no more ended sessions than the limit, mid() would cut nothing off and the test
        // could not show that the recent list is capped.
        QVERIFY(endedIds.size() > SessionsScreenState::recentLimit);

        const QVariantList open = sessions.openRows();
        QCOMPARE(field(open, "id"), openIds);
        QCOMPARE(field(sessions.recentRows(), "id"), endedIds.mid(0, SessionsScreenState::recentLimit));
        // Only this device is marked, and only the other open sessions can be ended here.
        for (const QVariant &v : open) {
            const QVariantMap row = v.toMap();
            const bool mine = row.value("id").toString() == own;
            QCOMPARE(row.value("title").toString().endsWith(" (this device)"), mine);
            QCOMPARE(row.value("canSignOut").toBool(), !mine);
        }
        QCOMPARE(open[0].toMap().value("title").toString(), QStringLiteral("macOS app (this device)"));
        QVERIFY(open[0].toMap().value("subtitle").toString().startsWith("Signed in just now · 127.0.0.1"));
        for (const QVariant &v : sessions.recentRows())
            QVERIFY(!v.toMap().value("canSignOut").toBool());
    }

    void eachRowReadsItsSession_data() {
        // An empty member leaves the plain session untouched; otherwise it is a JSON object merged
        // over it.
        QTest::addColumn<QByteArray>("member");  // replaces or adds one member of a plain session
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("a device label") << QByteArray() << "Studio iMac"
                                        << "Signed in 2 h ago · 10.1.2.3";
        QTest::newRow("an empty label shows the platform") << QByteArray(R"({"device":""})") << "ios"
                                                           << "Signed in 2 h ago · 10.1.2.3";
        QTest::newRow("no label at all") << QByteArray(R"({"device":null})") << "ios"
                                         << "Signed in 2 h ago · 10.1.2.3";
        QTest::newRow("no address") << QByteArray(R"({"ip":null})") << "Studio iMac"
                                    << "Signed in 2 h ago";
        // Setting ended_at moves this row to the recent list. The age in the subtitle still counts
        // from started_at, so it stays at 2 h whatever the end time is.
        QTest::newRow("an end reason") << QByteArray(R"({"ended_at":"2026-01-01T00:00:00Z","end_reason":"revoked"})")
                                       << "Studio iMac"
                                       << "Signed in 2 h ago · 10.1.2.3 · revoked";
    }
    void eachRowReadsItsSession() {
        QFETCH(QByteArray, member);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        AdminPagesState env;
        json s = session(QStringLiteral("x1"), QStringLiteral("Studio iMac"), QStringLiteral("ios"), false);
        // update() overwrites the keys named in member and adds new ones such as end_reason,
        // leaving the others as session() set them.
        if (!member.isEmpty())
            s.update(json::parse(member.toStdString()));
        env.server.on("GET", QStringLiteral("/api/auth/sessions"), fake::Response::ofJson(200, json::array({s})));
        SessionsScreenState sessions;
        sessions.start(env.state.get());
        QVERIFY(settled(sessions));
        // The row is looked for in the list its ended_at calls for, and the size check then proves
        // it landed there.
        const QVariantList rows = s["ended_at"].is_null() ? sessions.openRows() : sessions.recentRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].toMap().value("title").toString(), title);
        QCOMPARE(rows[0].toMap().value("subtitle").toString(), subtitle);
    }

    void withoutAStoredSessionIdNoRowIsThisDevice() {
        AdminPagesState env;
        // Read before the save below replaces the stored id, so that the list can still contain
        // the session that was this device's.
        const QString own = env.tokens.sessionId().value_or(QString());
        // The same pair, stored without a session id.
        json tokens = json::object();
        tokens["access_token"] = env.tokens.accessToken()->toStdString();
        tokens["access_expires_at"] = models::formatInstant(*env.tokens.accessExpiresAt()).toStdString();
        tokens["refresh_token"] = env.tokens.refreshToken()->toStdString();
        tokens["session_id"] = "";
        fake::await(env.tokens.save(tokens, env.tokens.server()));
        // The "?" stands in for an absent id, so this passes only if an id is stored and is empty.
        QCOMPARE(env.tokens.sessionId().value_or(QStringLiteral("?")), QString());
        env.server.on("GET", QStringLiteral("/api/auth/sessions"),
                      fake::Response::ofJson(200, json::array({session(own, "Mac", "macos", false),
                                                               session(QStringLiteral(""), "Other", "macos", false)})));
        SessionsScreenState sessions;
        sessions.start(env.state.get());
        QVERIFY(settled(sessions));
        QCOMPARE(field(sessions.openRows(), "title"), (QStringList{"Mac", "Other"}));
        // The bools arrive as text through field(). Both rows can be signed out, even the one with
        // the id this device had before.
        QCOMPARE(field(sessions.openRows(), "canSignOut"), (QStringList{"true", "true"}));
    }

    void signingOutAnotherSessionEndsItAndLoadsAgain() {
        AdminPagesState env;
        SessionsScreenState sessions;
        sessions.start(env.state.get());
        QVERIFY(settled(sessions));
        const QVariantList open = sessions.openRows();
        QVERIFY(open.size() >= 2);
        // The row at index 0 is this device, which cannot be signed out here, so index 1 is the
        // first session that can be ended.
        const QString other = open[1].toMap().value("id").toString();
        const auto listsBefore = env.sent("GET", QStringLiteral("/api/auth/sessions")).size();
        fake::await(sessions.signOutTask(other));
        QCOMPARE(env.sent("DELETE", "/api/auth/sessions/" + other).size(), 1);
        // The reload runs on after the sign-out task is done, so it is waited for. A sent request
        // does not mean its answer has been applied, hence the second wait on the rows.
        QVERIFY(waitUntil([&] { return env.sent("GET", QStringLiteral("/api/auth/sessions")).size() > listsBefore; }));
        QVERIFY(waitUntil([&] { return !field(sessions.openRows(), "id").contains(other); }));
        QCOMPARE(field(sessions.recentRows(), "id").value(0), other);
    }

    void aFailedSignOutLeavesTheListAsItWas() {
        AdminPagesState env;
        SessionsScreenState sessions;
        sessions.start(env.state.get());
        QVERIFY(settled(sessions));
        const QString other = sessions.openRows().value(1).toMap().value("id").toString();
        env.server.enqueue("DELETE", "/api/auth/sessions/" + other,
                           fake::Response::error(500, QStringLiteral("boom"), QStringLiteral("Could not end it.")));
        const auto listsBefore = env.sent("GET", QStringLiteral("/api/auth/sessions")).size();
        bool thrown = false;
        try {
            fake::await(sessions.signOutTask(other));
        } catch (const ApiException &e) {
            // The flag is set by the message, not by the exception alone, so an ApiException with
            // another text fails the test too.
            thrown = e.message() == QLatin1String("Could not end it.");
        }
        QVERIFY(thrown);
        // A reload that must not happen gives no condition to wait for. The pause lets a wrongly
        // started one reach the server before the requests are counted.
        QTest::qWait(100);
        QCOMPARE(env.sent("GET", QStringLiteral("/api/auth/sessions")).size(), listsBefore);
        QVERIFY(field(sessions.openRows(), "id").contains(other));
    }

    void aFailedLoadShowsTheServersMessageOnly_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("printed");  // an answer that cannot be read is printed, not shown
        QTest::newRow("server refusal") << 409
                                        << QByteArray(R"({"error":{"code":"busy","message":"Sessions are resting."}})")
                                        << "Sessions are resting."
                                        << "";
        // Status 200 with an object where an array is expected: the request succeeds and reading
        // it fails, so failed() is true while error() stays empty.
        QTest::newRow("not a list") << 200 << QByteArray(R"({"sessions":[]})") << ""
                                    << "Uncaught: the sessions must be a list";
        QTest::newRow("a session without its start") << 200 << QByteArray(R"([{"id":"a"}])") << ""
                                                     << "Uncaught: started_at must be a time";
    }
    void aFailedLoadShowsTheServersMessageOnly() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(QString, printed);
        // Has to be registered before the load prints the warning. It also makes the warning
        // compulsory, since Qt Test fails a test whose expected message never arrives.
        if (!printed.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(printed));
        AdminPagesState env;
        env.server.enqueue("GET", QStringLiteral("/api/auth/sessions"),
                           fake::Response::ofText(status, body, "application/json"));
        SessionsScreenState sessions;
        sessions.start(env.state.get());
        QVERIFY(settled(sessions));
        QVERIFY(sessions.failed());
        QCOMPARE(sessions.error(), error);
        QVERIFY(sessions.openRows().isEmpty());
    }

    void theListIsSharedWhileShownAndFetchedAnewAfter() {
        AdminPagesState env;
        const auto lists = [&] { return env.sent("GET", QStringLiteral("/api/auth/sessions")).size(); };
        {
            SessionsScreenState first;
            first.start(env.state.get());
            QVERIFY(settled(first));
            // The first state is still alive here, so the second start must reuse its list: one
            // request serves both.
            SessionsScreenState second;
            second.start(env.state.get());
            QVERIFY(settled(second));
            QCOMPARE(lists(), 1);
            QCOMPARE(second.openRows(), first.openRows());
        }
        // Both earlier states were destroyed at the end of the block above, so nothing shows the
        // list any more and this start brings the count to 2.
        SessionsScreenState again;
        again.start(env.state.get());
        QVERIFY(settled(again));
        QCOMPARE(lists(), 2);
    }

    void theScreenSignsAnotherSessionOutFromItsRow() {
        AdminPagesState env;
        QmlScene scene(900, 2000);
        QQuickItem *screen = scene.load("import Marrowby.Settings\nSessionsScreen {}");
        QVERIFY(screen);
        QVERIFY(scene.show());
        auto *sessions = screen->property("sessions").value<SessionsScreenState *>();
        QVERIFY(sessions);
        QVERIFY(settled(*sessions));
        QVERIFY(waitUntil([&] { return !visibleItemsNamed(screen, "sessionRow").isEmpty(); }));
        // The rows are placed when the window next draws; a click before that
        // lands where the layout was, which a slow machine can reach.
        QSignalSpy drawn(&scene.window, &QQuickWindow::frameSwapped);
        // Asks for a new frame, as an idle window may not draw one by itself. The spy is created
        // first so that this frame is counted.
        scene.window.update();
        QVERIFY(waitUntil([&] { return drawn.count() > 0; }));
        const qsizetype rows = sessions->openRows().size() + sessions->recentRows().size();
        QCOMPARE(visibleItemsNamed(screen, "sessionRow").size(), rows);
        // Every open row but this device's offers "Sign out".
        const QList<QQuickItem *> actions = visibleItemsNamed(screen, "signOutAction");
        QCOMPARE(actions.size(), sessions->openRows().size() - 1);
        // This device's row has no action, so the first action belongs to the open row at index 1.
        // Its id is read before the click because the reload changes the list.
        const QString other = sessions->openRows().value(1).toMap().value("id").toString();
        QVERIFY(sheets::click(actions.first()));
        QVERIFY(waitUntil([&] { return env.sent("DELETE", "/api/auth/sessions/" + other).size() == 1; }));
        // actions was collected before the click, so its size is still the old count. Only the
        // size is used, as the reload may have destroyed the items it points to.
        QVERIFY(waitUntil([&] { return visibleItemsNamed(screen, "signOutAction").size() == actions.size() - 1; }));
    }
};

// The test class is declared in a .cpp file, so the generated moc code has to be included here as
// well.
QTEST_MAIN(TestSessions)
#include "tst_sessions.moc"
