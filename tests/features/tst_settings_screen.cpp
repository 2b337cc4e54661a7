/*
 * Tests the settings page of the application against a fake server with seeded data. The label
 * helpers are checked as plain functions; the other cases build a Rig, which starts the
 * application state and signs in, and then either load the QML page and click its rows or call
 * SettingsScreenState directly. Outcomes are read back from item properties, the requests the
 * server recorded, the notice held by Feedback, the local database and the router. A test that
 * changes an answer used by the first load must build the Rig with an empty email, register the
 * answer and only then sign in. Feedback and Pages are shared instances that outlive a Rig, so the
 * Rig clears the notice when it goes.
 */
#include "base/view_urls.h"
#include "core/widgets/feedback.h"
#include "core/widgets/pages.h"
#include "data/api/api_client.h"
#include "features/settings/settings_screen.h"
#include "features/settings/team_section.h"
#include "features/sheet_driver.h"
#include "state/navigation/router.h"
#include "state/navigation/router_provider.h"
#include "state/server_info.h"
#include "state/state_fixture.h"
#include "support/fail_on_warnings.h"
#include "support/seeded_backend.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Three accounts of the seeded server, one for each kind of view the page has: an owner and a
// plain member, who both see the team section, and a client login, who gets the client layout. The
// tests choose the role by choosing the address.
const QString ownerEmail = QStringLiteral("robin@northlight.example");
const QString memberEmail = QStringLiteral("priya@northlight.example");
const QString clientLoginEmail = QStringLiteral("lena@bluefern.example");

// The application state over the seeded server; signed in with `email`
// unless it is empty, the first sync and the person's load done.
struct Rig {
    // Declared first and so destroyed last, after the view. The state pointer below is the address
    // of what f.start() returns, so it must not be used once the Rig is gone.
    fake::StateFixture f;
    fake::SeededBackend *backend = nullptr;
    AppState *state = nullptr;
    std::unique_ptr<QQuickView> view;

    explicit Rig(const QString &email = ownerEmail) {
        // The seeded answers go in before the application starts, so whatever it asks for from
        // then on finds them. Tests that replace an answer do so later with f.server.on().
        backend = fake::installSeededBackend(f.server);
        state = &f.start(f.server.url());
        Feedback::instance()->attachHost();
        if (email.isEmpty())
            return;
        // A finished load is not enough to go on, since a failed one has also stopped loading;
        // hasValue() makes sure the person, and with it the role, is known. Tests can then check
        // role-dependent sections right after showing the page, without retrying.
        signIn(email);
        QVERIFY(fake::waitUntil([&] {
            return !state->repoProvider()->syncing() && !state->meProvider()->loading() &&
                   state->meProvider()->hasValue();
        }));
    }
    ~Rig() {
        // The page is destroyed before the feedback host is detached, so no QML item is left to
        // react to the next two calls. Hiding the notice keeps its text from being taken for the
        // result of the next test.
        view.reset();
        Feedback::instance()->detachHost();
        Feedback::instance()->hideNotice();
    }
    void signIn(const QString &email) {
        fake::await(state->authProvider()->signIn(email, QStringLiteral("marrowby"), f.server.url(), false, QString()));
    }

    // The settings page in a window tall enough for every section.
    QQuickItem *showScreen() {
        view = std::make_unique<QQuickView>();
        // The application's QML modules are compiled into the resources, so the engine has to be
        // told to look for imports there.
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The root item takes the size of the window, which also makes scene positions and window
        // positions the same; the click in themeControlSetsTheMode counts on that.
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(900, 2600);
        view->setSource(views::url(QStringLiteral("Settings"), QStringLiteral("SettingsScreen")));
        // Prints the QML errors, which would otherwise show up only as a null root object with no
        // reason given.
        if (view->status() != QQuickView::Ready)
            qWarning() << view->errors();
        view->show();
        // Items are clicked by position, which needs a window that is really on screen. Both a
        // window that never appears and a page that failed to load end in a null result, so
        // QVERIFY(showScreen()) catches either.
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view->rootObject();
    }
    // Finds the first item with this object name, or null when there is none or no page has been
    // shown. Callers that go on to read a property from the result should have checked shown()
    // first, unless the item is part of the page from the start.
    QQuickItem *item(const char *name) const {
        return view ? itemsNamed(view->rootObject(), QString::fromLatin1(name)).value(0) : nullptr;
    }
    // isVisible() is the effective visibility: an item inside a hidden section counts as not shown
    // even if its own flag is set. A missing item is not shown either, so a negative check passes
    // both for hidden items and for items never created.
    bool shown(const char *name) const {
        QQuickItem *i = item(name);
        return i && i->isVisible();
    }
    // A missing item and an empty text both give an empty string, so compare the result with a
    // text that is not empty.
    QString textOf(const char *name) const {
        QQuickItem *i = item(name);
        return i ? i->property("text").toString() : QString();
    }
    // Clicks the item once the page has stopped moving it: sections above it
    // grow as their loads come in.
    static bool steadyClick(QQuickItem *item) {
        if (!item)
            return false;
        // Samples the scene position every 50 ms and stops at the first two equal samples. After
        // 40 rounds, about two seconds, it clicks wherever the item is, so a page that never
        // settles slows the test but does not hang it.
        QPointF at = item->mapToScene(QPointF());
        for (int i = 0; i < 40; ++i) {
            QTest::qWait(50);
            const QPointF now = item->mapToScene(QPointF());
            if (now == at)
                break;
            at = now;
        }
        return sheets::click(item);
    }
    // Clicks the row of the open sheet whose title is `title`.
    bool pickInSheet(const QString &title) {
        // The title has to match exactly, and the first match is clicked. False means that no open
        // row carries it, which makes the surrounding QVERIFY fail instead of clicking something
        // else.
        QQuickItem *content = sheets::openContent();
        for (QQuickItem *row : itemsNamed(content, QStringLiteral("choiceRow")))
            if (row->property("title").toString() == title)
                return sheets::click(row);
        return false;
    }
    // Gives the titles in the order the rows are found, so a comparison checks the set of choices
    // and their order at once.
    QStringList sheetChoices() {
        QStringList out;
        for (QQuickItem *row : itemsNamed(sheets::openContent(), QStringLiteral("choiceRow")))
            out.append(row->property("title").toString());
        return out;
    }

    // Covers requests recorded since the server started, including those of the sign-in and the
    // first sync. A test that wants to see a new request notes the size first and compares with it
    // later.
    QList<fake::Request> sent(const QByteArray &method, const QString &path) const {
        return f.server.requestsTo(method, path);
    }
    // Answers the next destructive question and keeps what it asked.
    void answerConfirm(bool yes) {
        // The list is shared between the handler and the Rig, so it stays valid whichever of them
        // goes first. Call this before the action that asks; a question raised earlier is missed.
        auto asked = std::make_shared<QStringList>();
        // The connection is single shot, so a second question needs a second call. With state as
        // the context object, Qt drops an unused connection when the state is destroyed.
        QObject::connect(
            Feedback::instance(), &Feedback::confirmRequested, state,
            [yes, asked](int id, const QString &label, const QString &message, const QString &title) {
                *asked << title << message << label;
                Feedback::instance()->answerConfirm(id, yes);
            },
            Qt::SingleShotConnection);
        // Replaces the list of any earlier question, so asked() is empty again until the new one
        // arrives. removeNamesTheAddress waits on exactly that. The order kept is title, message,
        // button label, not the order of the signal's arguments.
        _asked = asked;
    }
    QStringList asked() const { return _asked ? *_asked : QStringList(); }

private:
    std::shared_ptr<QStringList> _asked;
};

}  // namespace

// Each test function with a partner ending in _data runs once for each row of that table, and
// QFETCH reads the columns by name and type. A column renamed or retyped in one place has to
// change in the other too.
class TestSettingsScreen : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before each test function and before each data row, so the check is set
    // up anew for every case.
    void init() { fake::failOnWarnings(); }
    // A key that is absent and a key that is null must give the same label, which is why "empty"
    // and "nulls" expect identical texts. The two filled rows cover a zone with one underscore and
    // one with several, since all of them have to turn into spaces while the slash stays.
    void labelsOfServerSettings_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("digest");
        QTest::addColumn<QString>("retention");
        QTest::newRow("empty") << QByteArray("{}") << "UTC"
                               << "Off"
                               << "Forever";
        QTest::newRow("nulls") << QByteArray(R"({"timezone":null,"digest_hour":null,"retention_days":null})") << "UTC"
                               << "Off"
                               << "Forever";
        QTest::newRow("morning") << QByteArray(
                                        R"({"timezone":"America/New_York","digest_hour":9,"retention_days":365})")
                                 << "America/New York"
                                 << "9:00"
                                 << "365 days";
        QTest::newRow("evening")
            << QByteArray(R"({"timezone":"America/Port_of_Spain","digest_hour":18,"retention_days":1825})")
            << "America/Port of Spain"
            << "18:00"
            << "1825 days";
    }
    // Calls the static label functions on parsed JSON, with neither a page nor a server. An hour
    // of 9 reads "9:00" without a leading zero, and 1825 days stay days and are not turned into
    // years.
    void labelsOfServerSettings() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, zone);
        QFETCH(QString, digest);
        QFETCH(QString, retention);
        const json s = json::parse(settings.toStdString());
        QCOMPARE(SettingsScreenState::zoneLabel(s), zone);
        QCOMPARE(SettingsScreenState::digestLabel(s), digest);
        QCOMPARE(SettingsScreenState::retentionLabel(s), retention);
    }

    // The waiting text has its own singular, "1 change" against "3 changes", while the sign-out
    // text uses "change(s)" for any number above zero. Zero selects a different sentence in both.
    void countTexts_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("signOut");
        QTest::newRow("none") << 0 << "All changes synced"
                              << "Cached data is removed from this device.";
        QTest::newRow("one") << 1 << "1 change waiting to sync"
                             << "1 unsynced change(s) on this device will be lost.";
        QTest::newRow("three") << 3 << "3 changes waiting to sync"
                               << "3 unsynced change(s) on this device will be lost.";
    }
    void countTexts() {
        QFETCH(int, count);
        QFETCH(QString, pending);
        QFETCH(QString, signOut);
        QCOMPARE(SettingsScreenState::pendingLabel(count), pending);
        QCOMPARE(SettingsScreenState::signOutMessage(count), signOut);
    }

    // The owner stands for staff here; what differs between an owner and a plain member is covered
    // by teamSectionByRole.
    void sectionsByRole_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("staff");
        QTest::newRow("owner") << ownerEmail << true;
        QTest::newRow("client login") << clientLoginEmail << false;
    }
    void sectionsByRole() {
        QFETCH(QString, email);
        QFETCH(bool, staff);
        Rig rig(email);
        // The footer checked at the end contains the server's version, so the answer to the health
        // request has to be in before the page is compared.
        QTRY_VERIFY(serverInfoProvider(rig.state)->hasValue());
        QVERIFY(rig.showScreen());

        // These sections need only the signed-in person, which the Rig has already waited for, so
        // they are checked without a retry.
        for (const char *everyone : {"dryRunSection", "appearanceSection", "syncSection", "signOutSection"})
            QVERIFY2(rig.shown(everyone), everyone);
        // This section is the mirror image of the staff sections: the client login sees it, and
        // staff do not.
        QCOMPARE(rig.shown("signedInSection"), !staff);
        for (const char *staffOnly : {"teamLoader", "workspaceSection", "defaultsSection", "dataSection"})
            QVERIFY2(rig.shown(staffOnly) == staff, staffOnly);
        if (staff) {
            // The rows with values come from a request of their own and may appear after their
            // section, hence the retry. The values that follow are those of the seeded workspace.
            QTRY_VERIFY(rig.shown("digestRow"));
            QCOMPARE(rig.textOf("digestValue"), QStringLiteral("9:00"));
            QCOMPARE(rig.textOf("zoneValue"), QStringLiteral("Europe/Berlin"));
            QCOMPARE(rig.textOf("retentionValue"), QStringLiteral("365 days"));
            QVERIFY(rig.shown("backupRow"));
            QTRY_VERIFY(rig.shown("workspaceRow"));
        } else {
            QCOMPARE(rig.item("personRow")->property("title").toString(), QStringLiteral("Lena Hart"));
            QCOMPARE(rig.item("personRow")->property("subtitle").toString(), clientLoginEmail);
            // Long enough for a fetch to have gone out.
            QTest::qWait(300);
            // Hiding the staff sections is not enough: a client login must not even request the
            // staff data. The check only means something after the wait above, because an empty
            // list right after showing the page would prove nothing.
            QVERIFY(rig.sent("GET", QStringLiteral("/api/settings")).isEmpty());
            QVERIFY(rig.sent("GET", QStringLiteral("/api/workspace")).isEmpty());
        }
        QCOMPARE(rig.item("signOutSection")->property("footer").toString(),
                 QStringLiteral("Marrowby 0.1.0 · macOS app · server 0.9.4-dev"));
        QCOMPARE(rig.item("statusText")->property("text").toString(), QStringLiteral("Connected"));
        QCOMPARE(rig.textOf("serverUrl"), rig.f.server.url());
        QCOMPARE(rig.item("pendingRow")->property("title").toString(), QStringLiteral("All changes synced"));
    }

    // The person's role decides the staff rows only once it is known: not
    // while the first load runs, and not after it failed.
    void staffRowsWaitForTheRole_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("loading") << false;
        QTest::newRow("failed") << true;
    }
    void staffRowsWaitForTheRole() {
        QFETCH(bool, fails);
        // Braces are needed here: with round brackets the line would declare a function instead of
        // a variable. The empty email leaves the Rig signed out, so the answer for the person can
        // be replaced before anything asks for it.
        Rig rig{QString()};
        rig.f.server.on("GET", QStringLiteral("/api/auth/me"),
                        fails ? fake::Response::error(500, QStringLiteral("internal"), QStringLiteral("Broken"))
                              : fake::Response::stalled());
        rig.signIn(clientLoginEmail);
        QVERIFY(rig.showScreen());
        MeNotifier *me = rig.state->meProvider();
        // Makes sure the intended situation has really been reached before the hidden rows are
        // checked. Otherwise the test could pass simply because nothing had started yet.
        if (fails)
            QTRY_VERIFY(!me->error().isEmpty());
        else
            QTRY_VERIFY(me->loading());
        // Gives a wrongly shown section or a stray request time to turn up. The list below
        // includes signedInSection, because an unknown role must select neither the staff layout
        // nor the client one.
        QTest::qWait(300);
        for (const char *staffOnly :
             {"teamLoader", "workspaceSection", "defaultsSection", "dataSection", "signedInSection"})
            QVERIFY2(!rig.shown(staffOnly), staffOnly);
        QVERIFY(rig.shown("appearanceSection"));
        QVERIFY(rig.sent("GET", QStringLiteral("/api/settings")).isEmpty());
        QVERIFY(rig.sent("GET", QStringLiteral("/api/workspace")).isEmpty());

        // Once the server tells who it is, the client layout shows.
        rig.f.server.on("GET", QStringLiteral("/api/auth/me"), [&](const fake::Request &) {
            json m = fake::meJson(QStringLiteral("Lena Hart"), QStringLiteral("client"));
            m["email"] = clientLoginEmail.toStdString();
            return fake::Response::ofJson(200, m);
        });
        // Asks for the person again, now with the working answer. This has to succeed both after a
        // failed load and while the first one is still stalled.
        me->invalidate();
        QTRY_VERIFY(rig.shown("signedInSection"));
        QVERIFY(!rig.shown("defaultsSection"));
        QVERIFY(rig.sent("GET", QStringLiteral("/api/settings")).isEmpty());
    }

    void choicesPatchOneKeyAndRowsFollow_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shows");
        // The full lists the sheets must offer, in order. The digest rows pick something other
        // than the seeded 9:00, so the value shown afterwards proves that the row followed the
        // change.
        const QStringList hours = {"7:00", "8:00", "9:00", "18:00", "Off"};
        const QStringList keep = {"Keep forever", "1 year", "2 years", "5 years"};
        QTest::newRow("digest off") << QByteArray("digestRow") << QByteArray("digestValue") << hours << "Off"
                                    << QByteArray(R"({"digest_hour":null})") << "Off";
        QTest::newRow("digest 18") << QByteArray("digestRow") << QByteArray("digestValue") << hours << "18:00"
                                   << QByteArray(R"({"digest_hour":18})") << "18:00";
        QTest::newRow("keep forever") << QByteArray("retentionRow") << QByteArray("retentionValue") << keep
                                      << "Keep forever" << QByteArray(R"({"retention_days":null})") << "Forever";
        // The sheet speaks of years and the row of days: "2 years" is sent as 730, which is 2 ×
        // 365, and the row then reads "730 days". Keeping forever and switching the digest off are
        // both sent as null, not as 0.
        QTest::newRow("two years") << QByteArray("retentionRow") << QByteArray("retentionValue") << keep << "2 years"
                                   << QByteArray(R"({"retention_days":730})") << "730 days";
    }
    void choicesPatchOneKeyAndRowsFollow() {
        QFETCH(QByteArray, row);
        QFETCH(QByteArray, value);
        QFETCH(QStringList, choices);
        QFETCH(QString, choice);
        QFETCH(QByteArray, body);
        QFETCH(QString, shows);
        Rig rig;
        QVERIFY(rig.showScreen());
        QTRY_VERIFY(rig.shown(row.constData()));
        // Noted just before the click, so that the comparison at the end shows a fetch made after
        // this point and not the one that filled the page.
        const qsizetype fetches = rig.sent("GET", QStringLiteral("/api/settings")).size();

        QVERIFY(rig.steadyClick(rig.item(row.constData())));
        QCOMPARE(rig.sheetChoices(), choices);
        QVERIFY(rig.pickInSheet(choice));
        QTRY_COMPARE(rig.sent("PATCH", QStringLiteral("/api/settings")).size(), 1);
        // Compared byte for byte, so a patch that also sent the unchanged settings would fail.
        // Sending one key keeps a choice made here from overwriting other settings.
        QCOMPARE(rig.sent("PATCH", QStringLiteral("/api/settings"))[0].body, body);
        QTRY_COMPARE(rig.textOf(value.constData()), shows);
        QVERIFY(rig.sent("GET", QStringLiteral("/api/settings")).size() > fetches);
    }

    void cancelledChoiceAndRefusedPatchKeepTheRows() {
        Rig rig;
        QVERIFY(rig.showScreen());
        QTRY_VERIFY(rig.shown("digestRow"));
        QVERIFY(rig.steadyClick(rig.item("digestRow")));
        QVERIFY(sheets::click(sheets::findIn(sheets::openContent(), QStringLiteral("choiceCancel"))));
        QTRY_VERIFY(!Pages::instance()->currentSheet());
        // Leaves time for a patch sent by mistake after the sheet closed; without the wait the
        // empty list would prove little.
        QTest::qWait(100);
        QVERIFY(rig.sent("PATCH", QStringLiteral("/api/settings")).isEmpty());

        // From here on the server refuses every patch, and its own message has to reach the user
        // as an error notice.
        rig.f.server.on("PATCH", QStringLiteral("/api/settings"),
                        fake::Response::error(422, QStringLiteral("invalid"), QStringLiteral("Not now.")));
        QVERIFY(rig.steadyClick(rig.item("locationRow")->findChild<QQuickItem *>(QStringLiteral("toggleSwitch"))));
        QTRY_COMPARE(Feedback::instance()->message(), QStringLiteral("Not now."));
        QVERIFY(Feedback::instance()->error());
        QCOMPARE(rig.sent("PATCH", QStringLiteral("/api/settings"))[0].body,
                 QByteArray(R"({"location_tracking":true})"));
        // The switch asked for true and was refused, so the row must show the server's value again
        // and not the position the user clicked. The digest is checked as well, since a refusal
        // must not disturb the other rows.
        QCOMPARE(rig.item("locationRow")->property("value").toBool(), false);
        QCOMPARE(rig.textOf("digestValue"), QStringLiteral("9:00"));
    }

    // Cancelling the save dialog is not an error: the "Preparing backup…" notice simply stays,
    // with no "Backup saved" after it.
    void backupSavesTheServersBytes_data() {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QString>("notice");
        QTest::newRow("saved") << true << "Backup saved";
        QTest::newRow("cancelled") << false << "Preparing backup…";
    }
    void backupSavesTheServersBytes() {
        QFETCH(bool, chosen);
        QFETCH(QString, notice);
        Rig rig;
        // Downloads the backup directly first, to have the exact bytes to compare with later.
        const QByteArray served = fake::await(rig.state->apiProvider()->download(QStringLiteral("/api/backup")));
        // Guards the test data itself. A zero byte would cut off a C string and "\r\n" could be
        // rewritten by a text conversion, so with both present the later comparison shows that the
        // bytes pass through as binary.
        QVERIFY(served.contains('\0') && served.contains("\r\n"));
        // A path stands for the place the user picked, and an invalid QVariant for a cancelled
        // dialog. It is set before the page is shown, well ahead of the click that leads to the
        // save.
        rig.f.messenger.saveResult = chosen ? QVariant(QStringLiteral("/home/robin/backup.db")) : QVariant();
        QVERIFY(rig.showScreen());
        QTRY_VERIFY(rig.shown("backupRow"));

        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(rig.steadyClick(rig.item("backupRow")));
        // Not retried: the notice has to be up by the time the click returns, before the file has
        // been handed over to be saved.
        QCOMPARE(Feedback::instance()->message(), QStringLiteral("Preparing backup…"));
        // The bytes and the suggested name are handed to the save dialog in both rows, because the
        // user cancels only after being asked.
        QTRY_COMPARE(rig.f.messenger.savedFiles.size(), 1);
        const QVariantMap saved = rig.f.messenger.savedFiles[0].toMap();
        QCOMPARE(saved.value("bytes").toByteArray(), served);
        const QString name = saved.value("fileName").toString();
        static const QRegularExpression pattern(QStringLiteral("^tamber-backup-(\\d{8}-\\d{4})\\.db$"));
        const auto match = pattern.match(name);
        QVERIFY2(match.hasMatch(), qPrintable(name));
        const QDateTime at = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd-HHmm"));
        // The name carries minutes but no seconds, so the parsed time lies up to 59 seconds early.
        // A click at 14:03:59 gives 14:03:00, 59 seconds before "before"; if the minute turns in
        // between, the first difference is negative, which also passes. The second half rejects a
        // time in the future.
        QVERIFY(at.secsTo(before) < 120 && at.secsTo(QDateTime::currentDateTime()) >= 0);
        QTRY_COMPARE(Feedback::instance()->message(), notice);
        // Looks again a little later, so that a notice replaced after the fact is caught, above
        // all "Backup saved" following a cancelled dialog.
        QTest::qWait(100);
        QCOMPARE(Feedback::instance()->message(), notice);
        QVERIFY(!Feedback::instance()->error());
    }

    void verifyTellsTheOutcome_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("error");
        // An empty answer leaves the seeded server's own reply in place. The second row answers
        // with status 200 but "ok" false, so the outcome must be read from the body, and the
        // notice must name first_bad_id, 77, not the number of entries checked, 80.
        QTest::newRow("seeded") << QByteArray() << "Activity log intact — 1284 entries verified" << false;
        QTest::newRow("broken chain") << QByteArray(
                                             R"({"ok":false,"checked":80,"first_bad_id":77,"problem":"hash mismatch"})")
                                      << "Problem found at entry 77: hash mismatch" << true;
    }
    void verifyTellsTheOutcome() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, notice);
        QFETCH(bool, error);
        Rig rig;
        if (!answer.isEmpty())
            rig.f.server.on("POST", QStringLiteral("/api/activity/verify"),
                            fake::Response::ofJson(200, json::parse(answer.toStdString())));
        // Drives the page's state object without any QML; the tests that do this pass null as its
        // first argument. It uses the same application state, so its requests and notices end up
        // where the Rig looks for them.
        SettingsScreenState settings(nullptr, rig.state);
        fake::await(settings.verifyTask());
        QCOMPARE(Feedback::instance()->message(), notice);
        QCOMPARE(Feedback::instance()->error(), error);
        const auto posts = rig.sent("POST", QStringLiteral("/api/activity/verify"));
        QCOMPARE(posts.size(), 1);
        QVERIFY(posts[0].body.isEmpty());
    }

    void passwordChange_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("notice");
        // Eleven characters are refused on the device and no request goes out. Twelve spaces are
        // accepted, which shows that the length is counted without trimming. A wrong current
        // password can be judged only by the server, so that request is sent.
        QTest::newRow("eleven") << "marrowby"
                                << "abcdefghijk" << false << "Use at least 12 characters.";
        QTest::newRow("twelve spaces") << "marrowby"
                                       << "            " << true
                                       << "Password changed. Your other devices were signed out.";
        QTest::newRow("wrong current") << "not-mine"
                                       << "a long new password" << true << "The current password is not right.";
    }
    void passwordChange() {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(bool, sent);
        QFETCH(QString, notice);
        Rig rig(clientLoginEmail);
        SettingsScreenState settings(nullptr, rig.state);
        fake::await(settings.sendPasswordChange(current, next));
        QCOMPARE(Feedback::instance()->message(), notice);
        const auto posts = rig.sent("POST", QStringLiteral("/api/auth/password"));
        // The count matters in both directions: a password that is too short must not leave the
        // device, and an accepted one must be sent exactly once.
        QCOMPARE(posts.size(), sent ? 1 : 0);
        if (sent) {
            json expected = json::object();
            expected["current_password"] = current.toStdString();
            expected["new_password"] = next.toStdString();
            QCOMPARE(posts[0].body, QByteArray::fromStdString(expected.dump()));
        }
    }

    void passwordDialogSendsWhatWasTyped() {
        Rig rig(clientLoginEmail);
        QVERIFY(rig.showScreen());
        QTRY_VERIFY(rig.shown("changePasswordRow"));
        QVERIFY(rig.steadyClick(rig.item("changePasswordRow")));
        QQuickItem *content = sheets::openContent();
        QVERIFY(content);
        sheets::findIn(content, QStringLiteral("currentPasswordField"))
            ->setProperty("text", QStringLiteral("marrowby"));
        // The leading space is deliberate. The text has 13 characters and would still have 12 if
        // trimmed, so the length rule could not reveal a lost space; the request body compared
        // below does.
        sheets::findIn(content, QStringLiteral("newPasswordField"))
            ->setProperty("text", QStringLiteral(" twelve chars"));
        // Both fields are masked (TextInput.Password).
        for (const char *name : {"currentPasswordField", "newPasswordField"})
            QCOMPARE(sheets::findIn(content, QString::fromLatin1(name))->property("echoMode").toInt(), 2);
        QVERIFY(sheets::click(sheets::findIn(content, QStringLiteral("passwordChange"))));
        QTRY_COMPARE(rig.sent("POST", QStringLiteral("/api/auth/password")).size(), 1);
        QCOMPARE(rig.sent("POST", QStringLiteral("/api/auth/password"))[0].body,
                 QByteArray(R"({"current_password":"marrowby","new_password":" twelve chars"})"));
        QTRY_COMPARE(Feedback::instance()->message(),
                     QStringLiteral("Password changed. Your other devices were signed out."));
    }

    // The expected message further down has the number 2 written out, so a row with another count
    // above zero needs that text changed as well.
    void signOutWarnsOfQueuedChangesAndWipes_data() {
        QTest::addColumn<int>("queued");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("two queued, confirmed") << 2 << true;
        QTest::newRow("two queued, kept") << 2 << false;
        QTest::newRow("none queued, confirmed") << 0 << true;
    }
    void signOutWarnsOfQueuedChangesAndWipes() {
        QFETCH(int, queued);
        QFETCH(bool, confirm);
        Rig rig;
        AppDb *db = rig.state->dbProvider();
        // Changes the server has not taken yet stay in the outbox.
        rig.f.server.on("DELETE", QStringLiteral("/api/posts/p-queued"), fake::Response::stalled());
        // Both entries name the same post and must still count as two. Their request never gets an
        // answer, so they stay in the outbox for as long as the test runs.
        for (int i = 0; i < queued; ++i) {
            json payload = json::object();
            payload["version"] = i;
            fake::await(db->enqueue(QStringLiteral("delete"), QStringLiteral("p-queued"), payload));
        }
        SettingsScreenState settings(nullptr, rig.state);
        // The question quotes this count, so it has to have caught up with the database before
        // signing out starts.
        QTRY_COMPARE(settings.pendingCount(), queued);
        // Proves that there is cached data to begin with; otherwise the emptiness checked after
        // signing out would mean nothing.
        QVERIFY(!fake::await(db->readKind(QStringLiteral("client"))).isEmpty());

        // Must come before signOutTask(), because the task asks its question while it is being
        // awaited and nothing else here would answer it.
        rig.answerConfirm(confirm);
        fake::await(settings.signOutTask());
        QCOMPARE(rig.asked(), (QStringList{QStringLiteral("Sign out of Marrowby?"),
                                           queued ? QStringLiteral("2 unsynced change(s) on this device will be lost.")
                                                  : QStringLiteral("Cached data is removed from this device."),
                                           QStringLiteral("Sign out")}));
        QCOMPARE(rig.state->authProvider()->signedIn(), !confirm);
        // Confirming removes both the cached records and the queued changes. Declining must leave
        // the outbox as it was, so no unsynced work is lost by only opening the question.
        if (confirm) {
            for (const char *kind : {"client", "account", "post"})
                QVERIFY2(fake::await(db->readKind(QString::fromLatin1(kind))).isEmpty(), kind);
            QVERIFY(fake::await(db->pendingOps()).isEmpty());
        } else {
            QCOMPARE(int(fake::await(db->pendingOps()).size()), queued);
        }
    }

    void teamSectionByRole_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("owner");
        QTest::newRow("owner") << ownerEmail << true;
        QTest::newRow("member") << memberEmail << false;
    }
    void teamSectionByRole() {
        QFETCH(QString, email);
        QFETCH(bool, owner);
        Rig rig(email);
        QVERIFY(rig.showScreen());
        QTRY_VERIFY(rig.shown("workspaceRow"));
        QCOMPARE(rig.item("workspaceRow")->property("title").toString(), QStringLiteral("Northlight Social"));
        QCOMPARE(rig.item("workspaceRow")->property("subtitle").toString(), QStringLiteral("Workspace name"));
        QStringList titles, subtitles;
        const auto rows = itemsNamed(rig.view->rootObject(), QStringLiteral("memberRow"));
        for (QQuickItem *row : rows) {
            titles << row->property("title").toString();
            subtitles << row->property("subtitle").toString();
            // An owner gets the remove action on every row, their own included; a member gets it
            // on none.
            QCOMPARE(sheets::findIn(row, QStringLiteral("removeAction"))->isVisible(), owner);
        }
        // The third person was invited and has no name yet, so the address moves up to the title
        // and the subtitle says that they have not signed in.
        QCOMPARE(titles, (QStringList{"Robin Avery", "Priya Shah", "jo@northlight.example"}));
        QCOMPARE(subtitles, (QStringList{"robin@northlight.example · Owner", "priya@northlight.example · Member",
                                         "Member · invited, not signed in yet"}));
        QCOMPARE(rig.shown("renameAction"), owner);
        QCOMPARE(rig.shown("inviteTeammateRow"), owner);
        QCOMPARE(rig.item("teamSection")->property("footer").toString(),
                 owner ? QStringLiteral("Invite people by email. When they sign up or sign in with that email (email "
                                        "or Google), they join this workspace and see its clients. Removing someone "
                                        "signs them out everywhere.")
                       : QStringLiteral("Only owners can invite or remove people."));
    }

    void teamLoadFailureShowsTheMessage() {
        // Signed out at first, so that the very first request for the team already meets the
        // failure. With the usual Rig the team could have been loaded before the error was in
        // place.
        Rig rig{QString()};
        rig.f.server.on("GET", QStringLiteral("/api/workspace"),
                        fake::Response::error(500, QStringLiteral("internal"), QStringLiteral("Team store down")));
        rig.signIn(ownerEmail);
        QVERIFY(rig.showScreen());
        QTRY_VERIFY(rig.shown("teamError"));
        QCOMPARE(rig.item("teamError")->property("title").toString(), QStringLiteral("Can't load your team"));
        QCOMPARE(rig.item("teamError")->property("subtitle").toString(), QStringLiteral("Team store down"));
        // The error takes the place of the section's content: neither the team rows nor the
        // loading placeholder may stay beside it.
        QVERIFY(!rig.shown("workspaceRow"));
        QVERIFY(!rig.shown("inviteTeammateRow"));
        QVERIFY(!rig.shown("teamPlaceholder"));
    }

    void inviteSendsTheTrimmedAddress_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notice");
        // Blank input closes the sheet without a request or an error. An address with spaces
        // around it is sent without them, and one already on the team is still sent, since the
        // refusal comes from the server.
        QTest::newRow("empty") << "" << QByteArray() << "";
        QTest::newRow("spaces") << "   " << QByteArray() << "";
        QTest::newRow("address") << " kai@example.com " << QByteArray(R"({"email":"kai@example.com","role":"member"})")
                                 << "Invited. Ask them to sign in with kai@example.com.";
        QTest::newRow("already there") << "priya@northlight.example"
                                       << QByteArray(R"({"email":"priya@northlight.example","role":"member"})")
                                       << "priya@northlight.example is already on the team.";
    }
    void inviteSendsTheTrimmedAddress() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, body);
        QFETCH(QString, notice);
        Rig rig;
        QVERIFY(rig.showScreen());
        QTRY_VERIFY(rig.shown("inviteTeammateRow"));
        // Remembers the loaded section itself, to be compared by address at the end. Building it
        // anew would show the same texts and so go unnoticed otherwise.
        QQuickItem *team = rig.item("teamLoader")->property("item").value<QQuickItem *>();
        // Both counts are taken before the sheet opens, so that any later increase belongs to the
        // invitation.
        const qsizetype workspaceFetches = rig.sent("GET", QStringLiteral("/api/workspace")).size();
        const qsizetype meFetches = rig.sent("GET", QStringLiteral("/api/auth/me")).size();

        QVERIFY(rig.steadyClick(rig.item("inviteTeammateRow")));
        QQuickItem *content = sheets::openContent();
        QVERIFY(content);
        QCOMPARE(sheets::findIn(content, QStringLiteral("askField"))->property("placeholderText").toString(),
                 QStringLiteral("Their email"));
        sheets::findIn(content, QStringLiteral("askField"))->setProperty("text", typed);
        QVERIFY(sheets::click(sheets::findIn(content, QStringLiteral("askOk"))));
        QTRY_VERIFY(!Pages::instance()->currentSheet());
        const auto posts = [&] { return rig.sent("POST", QStringLiteral("/api/workspace/members")); };
        if (body.isEmpty()) {
            // The sheet is already closed here; the wait gives a request sent by mistake time to
            // arrive before the list is checked.
            QTest::qWait(200);
            QVERIFY(posts().isEmpty());
            return;
        }
        QTRY_COMPARE(posts().size(), 1);
        QCOMPARE(posts()[0].body, body);
        QTRY_COMPARE(Feedback::instance()->message(), notice);
        // Read from the notice after its text has matched, so it tells the accepted invitation
        // from the refused one without another column. An accepted one adds a fourth member row.
        const bool accepted = !Feedback::instance()->error();
        QTest::qWait(300);
        // Only a change the server took fetches the team and the person again.
        QCOMPARE(rig.sent("GET", QStringLiteral("/api/workspace")).size() > workspaceFetches, accepted);
        QCOMPARE(rig.sent("GET", QStringLiteral("/api/auth/me")).size() > meFetches, accepted);
        QCOMPARE(int(itemsNamed(rig.view->rootObject(), QStringLiteral("memberRow")).size()), accepted ? 4 : 3);
        // The person's reload kept the section in place.
        QCOMPARE(rig.item("teamLoader")->property("item").value<QQuickItem *>(), team);
    }

    void renameStartsFromTheCurrentName() {
        Rig rig;
        QVERIFY(rig.showScreen());
        QTRY_VERIFY(rig.shown("renameAction"));
        QVERIFY(rig.steadyClick(rig.item("renameAction")));
        QQuickItem *content = sheets::openContent();
        QVERIFY(content);
        QQuickItem *field = sheets::findIn(content, QStringLiteral("askField"));
        // The field opens with the present name, so the user edits it and does not have to retype
        // it. The new name is typed with spaces around it to show that they are removed before
        // sending.
        QCOMPARE(field->property("text").toString(), QStringLiteral("Northlight Social"));
        field->setProperty("text", QStringLiteral("  North Star  "));
        QVERIFY(sheets::click(sheets::findIn(content, QStringLiteral("askOk"))));
        QTRY_COMPARE(rig.sent("PATCH", QStringLiteral("/api/workspace")).size(), 1);
        QCOMPARE(rig.sent("PATCH", QStringLiteral("/api/workspace"))[0].body, QByteArray(R"({"name":"North Star"})"));
        QTRY_COMPARE(Feedback::instance()->message(), QStringLiteral("Renamed"));
        // The title changes only after the reply, hence the retry; the row must show the new name
        // without the page being opened again.
        QTRY_COMPARE(rig.item("workspaceRow")->property("title").toString(), QStringLiteral("North Star"));
    }

    void removeNamesTheAddress_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("notice");
        // "row" counts from zero in the order the member rows are listed. Index 1 is the second
        // member, whose question must use the address although the row's title shows a name.
        QTest::newRow("named member") << 1 << "priya@northlight.example"
                                      << "/api/workspace/members/m2"
                                      << "Removed";
        // The server decides whether an owner may leave.
        QTest::newRow("own row") << 0 << "robin@northlight.example"
                                 << "/api/workspace/members/m1"
                                 << "A workspace needs at least one owner.";
    }
    void removeNamesTheAddress() {
        QFETCH(int, row);
        QFETCH(QString, email);
        QFETCH(QString, path);
        QFETCH(QString, notice);
        Rig rig;
        QVERIFY(rig.showScreen());
        QTRY_COMPARE(int(itemsNamed(rig.view->rootObject(), QStringLiteral("memberRow")).size()), 3);
        // The member rows, top to bottom.
        const auto rows = [&] {
            // Sorted by position on the scene, because the order in the item tree need not match
            // the order on screen once rows have been removed. Hidden rows are left out.
            QList<QQuickItem *> out = visibleItemsNamed(rig.view->rootObject(), QStringLiteral("memberRow"));
            std::sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) {
                return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
            });
            return out;
        };
        const auto titles = [&] {
            QStringList out;
            for (QQuickItem *item : rows())
                out << item->property("title").toString();
            return out;
        };
        QStringList left = titles();
        // The same index is used here in tree order and below, in removeAt(), in screen order.
        // That holds because the two agree while the list is still untouched.
        QQuickItem *member = itemsNamed(rig.view->rootObject(), QStringLiteral("memberRow"))[row];
        rig.answerConfirm(true);
        QVERIFY(rig.steadyClick(sheets::findIn(member, QStringLiteral("removeAction"))));
        // Both rows send the request, the owner's own included, because only the server refuses
        // that one.
        QTRY_COMPARE(rig.sent("DELETE", path).size(), 1);
        QCOMPARE(rig.asked(),
                 (QStringList{QStringLiteral("Remove ") + email + QStringLiteral("?"),
                              QStringLiteral("They are signed out everywhere and lose access to this workspace."),
                              QStringLiteral("Remove")}));
        QTRY_COMPARE(Feedback::instance()->message(), notice);
        // The rows after the one removed show their own members, not their old neighbours'.
        if (Feedback::instance()->error()) {
            // After a refusal the list must be the same as before, with nobody taken out ahead of
            // the server's answer.
            QTRY_COMPARE(titles(), left);
            return;
        }
        // For index 1 the three titles lose the middle one, so the third person is expected in the
        // second place.
        left.removeAt(row);
        QTRY_COMPARE(titles(), left);
        // The last member, now one row up, is still the one asked about.
        rig.answerConfirm(false);
        QVERIFY(rig.steadyClick(sheets::findIn(rows().last(), QStringLiteral("removeAction"))));
        QTRY_VERIFY(!rig.asked().isEmpty());
        QCOMPARE(rig.asked()[0], QStringLiteral("Remove jo@northlight.example?"));
    }

    void rowsOpenTheirPages_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("location");
        QTest::newRow("clients") << ownerEmail << QByteArray("clientsRow") << "/settings/clients";
        QTest::newRow("costs") << ownerEmail << QByteArray("costsRow") << "/settings/costs";
        QTest::newRow("sessions") << ownerEmail << QByteArray("sessionsRow") << "/settings/sessions";
        // A client login has no list of clients to go through; its row leads straight to the page
        // of its own client.
        QTest::newRow("my client") << clientLoginEmail << QByteArray("myClientRow") << "/settings/clients/c1";
    }
    void rowsOpenTheirPages() {
        QFETCH(QString, email);
        QFETCH(QByteArray, row);
        QFETCH(QString, location);
        Rig rig(email);
        Router *router = RouterProvider::router(rig.state);
        // Puts the router at a known place first, so that the location checked at the end can only
        // come from the clicked row.
        QVERIFY(router->go(QStringLiteral("/settings")));
        QVERIFY(rig.showScreen());
        QTRY_VERIFY(rig.shown(row.constData()));
        QVERIFY(rig.steadyClick(rig.item(row.constData())));
        QTRY_COMPARE(router->location(), location);
    }

    void syncNowRunsAFullSync() {
        Rig rig;
        QVERIFY(rig.showScreen());
        // The Rig has already waited for the first sync to end, so a higher count after the click
        // comes from the sync asked for here. A sync that works is silent, which is why no notice
        // may show at the end.
        const qsizetype before = rig.sent("GET", QStringLiteral("/api/clients")).size();
        QVERIFY(rig.steadyClick(rig.item("syncNowRow")));
        QTRY_VERIFY(rig.sent("GET", QStringLiteral("/api/clients")).size() > before);
        QVERIFY(!Feedback::instance()->showing());
    }

    void themeControlSetsTheMode() {
        Rig rig;
        QVERIFY(rig.showScreen());
        QQuickItem *control = rig.item("themeControl");
        QCOMPARE(control->property("value").toString(), QStringLiteral("system"));
        // The third segment is "Dark".
        const QPointF at = control->mapToScene(QPointF(control->width() * 5 / 6, control->height() / 2));
        QTest::mouseClick(rig.view.get(), Qt::LeftButton, {}, at.toPoint());
        // Checks the stored setting first and then the control, so the choice has to be saved as
        // well as shown.
        QTRY_COMPARE(rig.state->settingsProvider()->themeModeName(), QStringLiteral("dark"));
        QCOMPARE(control->property("value").toString(), QStringLiteral("dark"));
    }

    void healthDecidesDryRunAndFooter_data() {
        QTest::addColumn<bool>("healthy");
        QTest::addColumn<QByteArray>("health");
        QTest::addColumn<bool>("dryRun");
        QTest::addColumn<QString>("footer");
        // Only a JSON true counts as a dry run: the string "true" must not. A reply without a
        // version leaves the server part out of the footer, and so does a server that cannot be
        // reached.
        QTest::newRow("live, no version")
            << true << QByteArray(R"({"ok":true,"dry_run":"true"})") << false << "Marrowby 0.1.0 · macOS app";
        QTest::newRow("dry run") << true << QByteArray(R"({"ok":true,"dry_run":true,"version":"1.2.0"})") << true
                                 << "Marrowby 0.1.0 · macOS app · server 1.2.0";
        QTest::newRow("unreachable") << false << QByteArray() << false << "Marrowby 0.1.0 · macOS app";
    }
    void healthDecidesDryRunAndFooter() {
        QFETCH(bool, healthy);
        QFETCH(QByteArray, health);
        QFETCH(bool, dryRun);
        QFETCH(QString, footer);
        Rig rig{QString()};
        rig.f.server.on("GET", QStringLiteral("/api/health"),
                        healthy ? fake::Response::ofJson(200, json::parse(health.toStdString()))
                                : fake::Response::error(503, QStringLiteral("down"), QStringLiteral("Down")));
        rig.signIn(ownerEmail);
        // Waits for loading to end and not for a value, because one of the rows answers with an
        // error.
        QTRY_VERIFY(!serverInfoProvider(rig.state)->loading());
        SettingsScreenState settings(nullptr, rig.state);
        QCOMPARE(settings.showsDryRun(), dryRun);
        QCOMPARE(settings.versionLine(), footer);
    }
};

// Supplies main() and the application object. The moc file is included below because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
