/*
 * Runs the cost report state, and the screen drawn from it, against a fake server that also
 * records the requests it gets. Most tests build an environment, start a state with a fixed or
 * default date, wait for loading to end, and then compare the state with the server's answer or
 * with the months asked for. Exports are checked through the request sent and the file handed to
 * the fake messenger. Other tests change the signed-in role to check the router's redirects and
 * the server's refusals, and the last ones load the QML screen and click it. The environment is
 * fresh for each test, but the Feedback object is one shared instance.
 */
#include "features/admin_pages_fixture.h"
#include "features/settings/admin_routes.h"
#include "features/settings/costs_screen.h"
#include "features/sheet_driver.h"
#include "state/navigation/router.h"
#include "state/navigation/router_provider.h"

#include "base/format.h"
#include "data/api/api_exception.h"
#include "support/fail_on_warnings.h"

#include <QSignalSpy>

#include <QTest>
#include <algorithm>

using fake::AdminPagesState;
using fake::waitUntil;

namespace {

// Waits for loading to end, whether it ended well or badly. A failed load settles too, so callers
// check failed() separately.
bool settled(CostsScreenState &costs) {
    return waitUntil([&] { return !costs.loading(); });
}

// Gives one string per row, in row order. A row without the key yields an empty string instead of
// being skipped, so a missing member shows up as a mismatch and not as a shorter list.
QStringList field(const QVariantList &rows, const char *key) {
    QStringList out;
    for (const QVariant &row : rows)
        out << row.toMap().value(QLatin1String(key)).toString();
    return out;
}

// The client list is set to an explicit empty array, because a fresh json value would be null, and
// null members have their own test.
json emptyReport() {
    json report = json::object();
    report["total_usd"] = 0;
    report["clients"] = json::array();
    return report;
}

// Asks for the person again, now answered with that role.
bool reloadMe(AdminPagesState &env, const QString &role) {
    // The new answer is put in place before the provider is invalidated, so the reload that
    // follows can only meet the new role.
    env.server.on("GET", QStringLiteral("/api/auth/me"), fake::Response::ofJson(200, fake::meJson("Lena", role)));
    env.state->meProvider()->invalidate();
    // Any role other than "client" counts as staff here, so "owner" waits for false. The wait
    // proves a reload only if the call changes the kind of login; asking for the kind already held
    // would pass at once.
    const bool client = role == QLatin1String("client");
    return waitUntil([&] { return env.state->isClientProvider() == client; });
}

}  // namespace

class TestCosts : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and again before each data row, so every row starts with
    // the warning check set up.
    void init() { fake::failOnWarnings(); }
    void steppingMonthsAsksForEachMonthsKey_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("steps");  // "-" back, "+" forward
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("canGoForward");
        QTest::newRow("the current month") << QDate(2026, 12, 16) << ""
                                           << "2026-12"
                                           << "December 2026" << false;
        // Both forward steps must be ignored: December 2026 stays shown, and its key is still
        // asked for only once.
        QTest::newRow("no step past the current month") << QDate(2026, 12, 16) << "++"
                                                        << "2026-12"
                                                        << "December 2026" << false;
        // Stepping back from 31 January must lower the year as well as wrap the month, giving
        // 2025-12.
        QTest::newRow("one back from January") << QDate(2026, 1, 31) << "-"
                                               << "2025-12"
                                               << "December 2025" << true;
        QTest::newRow("back and forward again") << QDate(2026, 1, 1) << "-+"
                                                << "2026-01"
                                                << "January 2026" << false;
        // From March the steps show February, January, December 2025 and then January again.
        // Forward stays on because March, the current month, is still ahead.
        QTest::newRow("three back, one forward") << QDate(2026, 3, 5) << "---+"
                                                 << "2026-01"
                                                 << "January 2026" << true;
    }
    void steppingMonthsAsksForEachMonthsKey() {
        QFETCH(QDate, today);
        QFETCH(QString, steps);
        QFETCH(QString, key);
        QFETCH(QString, title);
        QFETCH(bool, canGoForward);
        AdminPagesState env;
        CostsScreenState costs;
        costs.start(env.state.get(), today);
        QVERIFY(settled(costs));
        // Each step is settled before the next, so every month passed through finishes loading and
        // can be reused when it is shown again.
        for (const QChar step : steps) {
            if (step == u'-')
                costs.previousMonth();
            else
                costs.nextMonth();
            QVERIFY(settled(costs));
        }
        QCOMPARE(costs.monthKey(), key);
        QCOMPARE(costs.monthTitle(), title);
        QCOMPARE(costs.canGoForward(), canGoForward);
        QVERIFY(env.monthsAsked().contains(key));
        // Each month shown was asked for once.
        const QStringList asked = env.monthsAsked();
        // A set drops duplicates, so the sizes match only if no month was asked for twice. With
        // "---+", a second request for 2026-01 would make the list longer than the set.
        QCOMPARE(QSet<QString>(asked.begin(), asked.end()).size(), asked.size());
    }

    void theReportReadsAsTheServerSentIt() {
        AdminPagesState env;
        CostsScreenState costs;
        costs.start(env.state.get(), QDate(2026, 1, 10));
        // The step back comes straight after start(), with no wait for January's load. What is
        // checked below must therefore belong to December, whatever became of the first request.
        costs.previousMonth();
        QVERIFY(settled(costs));
        QVERIFY(!costs.failed());
        json query = json::object();
        query["month"] = "2025-12";
        // The expected values come from asking the same fake server directly for the same month,
        // so the test follows the fake's data and holds no copied figures.
        const json served = fake::await(env.state->apiProvider()->get(QStringLiteral("/api/reports/costs"), query));
        // At least two clients are needed for the comparison by index below to say anything about
        // their order.
        QVERIFY(served["clients"].size() >= 2);

        QCOMPARE(costs.totalText(), format::formatUsd(served["total_usd"].get<double>()));
        const QVariantList clients = costs.clients();
        QCOMPARE(clients.size(), qsizetype(served["clients"].size()));
        for (qsizetype i = 0; i < clients.size(); ++i) {
            const json &c = served["clients"][size_t(i)];
            const QVariantMap row = clients[i].toMap();
            QCOMPARE(row.value("clientId").toString(), QString::fromStdString(c["client_id"].get<std::string>()));
            QCOMPARE(row.value("name").toString(), QString::fromStdString(c["name"].get<std::string>()));
            QCOMPARE(row.value("totalText").toString(), format::formatUsd(c["total_usd"].get<double>()));
            const QVariantList accounts = row.value("accounts").toList();
            QCOMPARE(accounts.size(), qsizetype(c["accounts"].size()));
            // Only the first account is compared in detail, the others by count alone. Index 0 is
            // read without a check, so the fake report has to give each client at least one
            // account.
            const json &first = c["accounts"][0];
            QCOMPARE(accounts[0].toMap().value("title").toString(),
                     "@" + QString::fromStdString(first["handle"].get<std::string>()));
            QCOMPARE(accounts[0].toMap().value("subtitle").toString(),
                     QString::number(first["requests"].get<int>()) + " requests");
            QCOMPARE(accounts[0].toMap().value("amount").toString(),
                     format::formatUsd(first["total_usd"].get<double>()));
        }
    }

    void missingAndNullMembersCountAsNothing_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("clientTotals");
        // An absent total reads as zero and is shown with three decimals. The number of decimals
        // depends on the amount: further down 0.42 becomes $0.420, while 12.5 becomes $12.50.
        QTest::newRow("no total, no clients") << QByteArray(R"({})") << "$0.000" << QStringList() << QStringList();
        QTest::newRow("null total and clients")
            << QByteArray(R"({"total_usd":null,"clients":null})") << "$0.000" << QStringList() << QStringList();
        // A client whose accounts are null must still be listed with its own total, just with no
        // account rows.
        QTest::newRow("a client with null accounts")
            << QByteArray(
                   R"({"total_usd":12.5,"clients":[{"client_id":"c9","name":"Acme Coffee","total_usd":0.42,"accounts":null}]})")
            << "$12.50" << QStringList{"Acme Coffee"} << QStringList{"$0.420"};
    }
    void missingAndNullMembersCountAsNothing() {
        QFETCH(QByteArray, body);
        QFETCH(QString, total);
        QFETCH(QStringList, names);
        QFETCH(QStringList, clientTotals);
        AdminPagesState env;
        env.server.on("GET", QStringLiteral("/api/reports/costs"),
                      fake::Response::ofText(200, body, "application/json"));
        CostsScreenState costs;
        // No date is passed, which is fine here because the canned body is the answer whichever
        // month is asked for.
        costs.start(env.state.get());
        QVERIFY(settled(costs));
        QVERIFY(!costs.failed());
        QCOMPARE(costs.totalText(), total);
        QCOMPARE(field(costs.clients(), "name"), names);
        QCOMPARE(field(costs.clients(), "totalText"), clientTotals);
        // For the first two data rows there are no clients and the loop does nothing; it matters
        // for the client with null accounts.
        for (const QVariant &c : costs.clients())
            QVERIFY(c.toMap().value("accounts").toList().isEmpty());
    }

    void aFailedLoadShowsItsMessageOnlyForServerRefusals_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("printed");  // an answer that cannot be read is printed, not shown
        QTest::newRow("server refusal") << 503
                                        << QByteArray(R"({"error":{"code":"busy","message":"Reports are resting."}})")
                                        << "Reports are resting."
                                        << "";
        // The status is 200 here, so the request itself succeeds and the failure comes from
        // reading the body. The screen must count as failed yet have no message to show.
        QTest::newRow("not a report") << 200 << QByteArray(R"([1,2])") << ""
                                      << "Uncaught: a costs report must be an object";
        QTest::newRow("a wrongly typed total") << 200 << QByteArray(R"({"total_usd":"a lot"})") << ""
                                               << "Uncaught: total_usd must be a number";
    }
    void aFailedLoadShowsItsMessageOnlyForServerRefusals() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(QString, printed);
        // The expected warning has to be announced before the load that prints it. Qt Test also
        // fails the test if an announced message never arrives, so this checks that the warning is
        // really printed.
        if (!printed.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(printed));
        AdminPagesState env;
        // A queued answer serves one request, here the first load, unlike the lasting answer set
        // with on().
        env.server.enqueue("GET", QStringLiteral("/api/reports/costs"),
                           fake::Response::ofText(status, body, "application/json"));
        CostsScreenState costs;
        costs.start(env.state.get());
        QVERIFY(settled(costs));
        QVERIFY(costs.failed());
        QCOMPARE(costs.error(), error);
        QVERIFY(costs.clients().isEmpty());
    }

    // Months are kept for the run, but a screen opened anew asks again for
    // the current month and for any month whose load failed.
    void openingTheScreenFetchesTheCurrentAndFailedMonthsAgain() {
        // The environment outlives both screens. The months are kept with its state, so they
        // survive the end of the inner block, where the first screen is destroyed.
        AdminPagesState env;
        const QDate today(2026, 12, 16);
        {
            CostsScreenState costs;
            costs.start(env.state.get(), today);
            QVERIFY(settled(costs));
            // The refusal is queued only after December has settled; queued earlier, it would be
            // used up by December's request instead of November's.
            env.server.enqueue("GET", QStringLiteral("/api/reports/costs"),
                               fake::Response::error(503, QStringLiteral("busy"), QStringLiteral("Try later.")));
            costs.previousMonth();  // 2026-11 fails
            QVERIFY(settled(costs));
            QVERIFY(costs.failed());
            QCOMPARE(costs.error(), QStringLiteral("Try later."));
            costs.previousMonth();  // 2026-10 loads
            QVERIFY(settled(costs));
            QVERIFY(!costs.failed());
        }
        QCOMPARE(env.monthsAsked(), (QStringList{"2026-12", "2026-11", "2026-10"}));

        CostsScreenState again;
        again.start(env.state.get(), today);
        // Waiting for the fourth request comes first because December is already kept: loading()
        // could read false before the new request has gone out, and settled() alone would then
        // pass too early.
        QVERIFY(waitUntil([&] { return env.monthsAsked().size() == 4; }));
        QVERIFY(settled(again));
        QCOMPARE(env.monthsAsked().last(), QStringLiteral("2026-12"));
        // November failed on the first screen, so it is asked for again. The queued refusal is
        // used up, and this time the month loads with clients.
        again.previousMonth();
        QVERIFY(settled(again));
        QVERIFY(!again.failed());
        QVERIFY(!again.clients().isEmpty());
        again.previousMonth();
        QVERIFY(settled(again));
        // The month that loaded before is not asked for again.
        QCOMPARE(env.monthsAsked(), (QStringList{"2026-12", "2026-11", "2026-10", "2026-12", "2026-11"}));
    }

    void exportSavesTheServersBytesUnderTheMonthsName_data() {
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("one client as PDF") << "c1"
                                           << "Blue Fern Studio"
                                           << "pdf"
                                           << "tamber-costs-blue-fern-studio-2025-12.pdf";
        // The name is lowercased and its spaces become hyphens, but the ampersand stays: "Harbor &
        // Vine" turns into "harbor-&-vine".
        QTest::newRow("one client as CSV") << "c2"
                                           << "Harbor & Vine"
                                           << "csv"
                                           << "tamber-costs-harbor-&-vine-2025-12.csv";
        // An empty id in this table means no client at all. The test turns it into an empty
        // optional, and the request must then carry no client_id.
        QTest::newRow("every client") << ""
                                      << "all"
                                      << "csv"
                                      << "tamber-costs-all-2025-12.csv";
        QTest::newRow("a name with a slash stays one file name") << "c1"
                                                                 << "Fern/Studio"
                                                                 << "pdf"
                                                                 << "tamber-costs-fern-studio-2025-12.pdf";
    }
    void exportSavesTheServersBytesUnderTheMonthsName() {
        QFETCH(QString, clientId);
        QFETCH(QString, name);
        QFETCH(QString, format);
        QFETCH(QString, fileName);
        AdminPagesState env;
        env.messenger.saveResult = QStringLiteral("/home/robin/costs");
        CostsScreenState costs;
        costs.start(env.state.get(), QDate(2026, 1, 2));
        costs.previousMonth();
        QVERIFY(settled(costs));
        std::optional<QString> client;
        if (!clientId.isEmpty())
            client = clientId;
        // The export is awaited to its end, so the request and the saved file can be checked below
        // without polling.
        fake::await(costs.exportTask(client, name, format));

        const QString path = "/api/reports/costs." + format;
        // The list of sent requests is taken before the direct download further down, which goes
        // to the same path and would otherwise be counted as a second export.
        const QList<fake::Request> sent = env.sent("GET", path);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].queryValue(QStringLiteral("month")), QStringLiteral("2025-12"));
        // Presence is checked apart from the value, since an empty value alone would not tell a
        // missing client_id from one sent empty.
        QCOMPARE(sent[0].hasQuery(QStringLiteral("client_id")), !clientId.isEmpty());
        QCOMPARE(sent[0].queryValue(QStringLiteral("client_id")), clientId);

        QCOMPARE(env.messenger.savedFiles.size(), 1);
        const QVariantMap saved = env.messenger.savedFiles[0].toMap();
        QCOMPARE(saved.value("fileName").toString(), fileName);
        json query = json::object();
        query["month"] = "2025-12";
        if (!clientId.isEmpty())
            query["client_id"] = clientId.toStdString();
        const QByteArray served = fake::await(env.state->apiProvider()->download(path, query));
        // A minimum size keeps the next comparison from passing on two empty answers.
        QVERIFY(served.size() > 20);
        QCOMPARE(saved.value("bytes").toByteArray(), served);
        QVERIFY(!Feedback::instance()->showing());
    }

    void aRefusedExportIsShownAndSavesNothing() {
        AdminPagesState env;
        env.server.enqueue(
            "GET", QStringLiteral("/api/reports/costs.pdf"),
            fake::Response::error(404, QStringLiteral("not_found"), QStringLiteral("No report for that month.")));
        CostsScreenState costs;
        costs.start(env.state.get());
        QVERIFY(settled(costs));
        // The spy is attached before the export starts, so a notice raised early is not missed.
        // This test waits for that notice and not for the export task.
        QSignalSpy notices(Feedback::instance(), &Feedback::noticeChanged);
        costs.exportReport(QStringLiteral("c1"), QStringLiteral("Blue Fern Studio"), QStringLiteral("pdf"));
        QVERIFY(waitUntil([&] { return !notices.isEmpty(); }));
        QCOMPARE(Feedback::instance()->message(), QStringLiteral("No report for that month."));
        QVERIFY(Feedback::instance()->error());
        QVERIFY(env.messenger.savedFiles.isEmpty());
    }

    void clientLoginsAreSentBackAndRefused_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("client");
        QTest::newRow("staff") << fake::staffLogin << false;
        QTest::newRow("client login") << fake::clientLogin << true;
    }
    void clientLoginsAreSentBackAndRefused() {
        QFETCH(QString, email);
        QFETCH(bool, client);
        AdminPagesState env(email);
        QCOMPARE(env.state->isClientProvider(), client);
        Router *router = RouterProvider::router(env.state.get());
        // Both ways of opening a page, go and push, are tried. The visit to the calendar in
        // between moves the router off the first result, so the second location check depends on
        // the push alone.
        for (const QString &to : {QStringLiteral("/settings/costs"), QStringLiteral("/settings/sessions")}) {
            QVERIFY(router->go(to));
            QCOMPARE(router->location(), client ? QStringLiteral("/settings") : to);
            QVERIFY(router->go(QStringLiteral("/calendar")));
            QVERIFY(router->push(to));
            QCOMPARE(router->location(), client ? QStringLiteral("/settings") : to);
        }
        // The clients page is open to both kinds of login, so the redirect must be empty in either
        // case.
        QCOMPARE(adminRoutes::clientLoginRedirect(QStringLiteral("/settings/clients"), env.state.get()), QString());

        ApiClient *api = env.state->apiProvider();
        json month = json::object();
        month["month"] = "2025-12";
        // Turns a call into a status: 200 if nothing is thrown, otherwise the status carried by
        // the ApiException. Other exceptions pass through. Both returns must have the same type,
        // int, for the lambda's return type to be deduced.
        const auto statusOf = [](auto call) {
            try {
                call();
            } catch (const ApiException &e) {
                return e.status();
            }
            return 200;
        };
        // The server has to refuse client logins by itself, apart from the router's redirect, for
        // the report, its download and the session list.
        const int expected = client ? 403 : 200;
        QCOMPARE(statusOf([&] { fake::await(api->get(QStringLiteral("/api/reports/costs"), month)); }), expected);
        QCOMPARE(statusOf([&] { fake::await(api->download(QStringLiteral("/api/reports/costs.csv"), month)); }),
                 expected);
        QCOMPARE(statusOf([&] { fake::await(api->get(QStringLiteral("/api/auth/sessions"))); }), expected);
    }

    void aPageOpenedBeforeTheRoleIsKnownIsLeftOnceItIs() {
        // Starting as a client login makes both reloads below real changes of role, first to staff
        // and then back, which reloadMe needs for its wait to mean anything.
        AdminPagesState env(fake::clientLogin);
        Router *router = RouterProvider::router(env.state.get());
        // While the role reads as staff the page opens...
        QVERIFY(reloadMe(env, QStringLiteral("owner")));
        QVERIFY(router->go(QStringLiteral("/settings/costs")));
        QCOMPARE(router->location(), QStringLiteral("/settings/costs"));
        // ...and it is left as soon as the person turns out to be a client login.
        QVERIFY(reloadMe(env, QStringLiteral("client")));
        // Nothing navigates between the reload and this check, so the router has to react to the
        // role change on its own, by the time the provider reports a client.
        QCOMPARE(router->location(), QStringLiteral("/settings"));
    }

    void theScreenShowsTheMonthAndItsClients() {
        AdminPagesState env;
        env.messenger.saveResult = QStringLiteral("/home/robin/costs");
        QmlScene scene(900, 2400);
        QQuickItem *screen = scene.load("import Marrowby.Settings\nCostsScreen {}");
        QVERIFY(screen);
        QVERIFY(scene.show());
        // The screen exposes its own state object, so the test compares what is drawn with the
        // very state that drives it.
        auto *costs = screen->property("costs").value<CostsScreenState *>();
        QVERIFY(costs);
        QVERIFY(settled(*costs));
        const QString current = costs->monthTitle();
        QCOMPARE(fake::shownText(screen, "monthTitle"), current);
        // The rows can appear a little after the state has settled, so they are waited for before
        // being counted.
        QVERIFY(waitUntil([&] { return !visibleItemsNamed(screen, "clientCosts").isEmpty(); }));
        QCOMPARE(visibleItemsNamed(screen, "clientCosts").size(), costs->clients().size());
        QCOMPARE(fake::shownText(screen, "costsTotal"), costs->totalText());
        QVERIFY(visibleItemsNamed(screen, "noSpend").isEmpty());
        // "Next month" is off in the current month.
        QQuickItem *next = visibleItemsNamed(screen, "nextMonth").value(0);
        QVERIFY(next);
        QVERIFY(sheets::click(next));
        // Nothing is expected to happen, so there is no change to wait for. The short pause gives
        // a wrong step time to show in the title.
        QTest::qWait(100);
        QCOMPARE(fake::shownText(screen, "monthTitle"), current);

        // Back a month by the chevron; the title follows.
        QQuickItem *previous = visibleItemsNamed(screen, "previousMonth").value(0);
        QVERIFY(sheets::click(previous));
        QVERIFY(waitUntil([&] { return fake::shownText(screen, "monthTitle") != current; }));
        QVERIFY(settled(*costs));
        QVERIFY(costs->canGoForward());

        // A row exports that client's report for the month shown.
        // The rows of the new month, laid out top to bottom.
        QList<QQuickItem *> exports;
        // Rows just created may not have their final positions yet. The items are looked up and
        // sorted afresh on each try, and accepted only when every row lies strictly below the one
        // before and there is one per client. Two rows both at y 0, for example, mean another try.
        QVERIFY(waitUntil([&] {
            exports = visibleItemsNamed(screen, "exportCsv");
            std::sort(exports.begin(), exports.end(),
                      [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
            for (qsizetype i = 1; i < exports.size(); ++i)
                if (exports[i]->mapToScene({}).y() <= exports[i - 1]->mapToScene({}).y())
                    return false;
            return !exports.isEmpty() && exports.size() == costs->clients().size();
        }));
        QQuickItem *exportCsv = exports.first();
        QVERIFY(sheets::click(exportCsv));
        QVERIFY(waitUntil([&] { return env.messenger.savedFiles.size() == 1; }));
        // The topmost button belongs to the first client in the state only because the layout
        // check above has passed. The expected file name uses the month now shown, not the current
        // one.
        const QString first = costs->clients().value(0).toMap().value("name").toString();
        QCOMPARE(env.messenger.savedFiles[0].toMap().value("fileName").toString(),
                 costs::suggestedFileName(first, costs->monthKey(), QStringLiteral("csv")));
    }

    void aMonthWithoutSpendStillOffersTheExportOfAll() {
        AdminPagesState env;
        // The empty report is set as the lasting answer, so it is served however often the screen
        // asks.
        env.server.on("GET", QStringLiteral("/api/reports/costs"), fake::Response::ofJson(200, emptyReport()));
        QmlScene scene(900, 1600);
        QQuickItem *screen = scene.load("import Marrowby.Settings\nCostsScreen {}");
        QVERIFY(screen);
        QVERIFY(scene.show());
        auto *costs = screen->property("costs").value<CostsScreenState *>();
        QVERIFY(settled(*costs));
        QVERIFY(waitUntil([&] { return !visibleItemsNamed(screen, "noSpend").isEmpty(); }));
        QVERIFY(visibleItemsNamed(screen, "clientCosts").isEmpty());
        // With no client rows there are no row exports, but the single button for all clients must
        // remain.
        QCOMPARE(visibleItemsNamed(screen, "exportAll").size(), 1);
        QCOMPARE(fake::shownText(screen, "costsTotal"), QStringLiteral("$0.000"));
    }
};

// The test class is declared in this source file and not in a header, so its generated meta-object
// code has to be included here, after the class.
QTEST_MAIN(TestCosts)
#include "tst_costs.moc"
