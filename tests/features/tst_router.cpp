/*
 * Checks the app's navigation, from path matching and sign-in redirects up to the page stacks that
 * views bind to. The first tables call the matching and redirect functions directly; the later
 * tests build a router, move it with go, push, pop and goBranch, and read the resulting location.
 * The state has two layers: a stack for each tab branch, and root pages that lie over the tabs,
 * such as a post or the sign-in page. Page keys are compared before and after a move to tell a
 * kept page from a rebuilt one with the same path.
 */
#include "state/navigation/router.h"
#include "support/fail_on_warnings.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

using PageKind = Router::PageKind;

namespace {

QStringList locations(const QList<Router::Page> &stack) {
    QStringList out;
    for (const Router::Page &page : stack)
        out.append(page.route.location);
    return out;
}

// Two stacks with equal locations may still hold different pages. Equal keys show that the same
// pages were kept, which the location list cannot tell.
QList<int> keys(const QList<Router::Page> &stack) {
    QList<int> out;
    for (const Router::Page &page : stack)
        out.append(page.key);
    return out;
}

}  // namespace

class TestRouter : public QObject {
    Q_OBJECT
private slots:
    void init() { fake::failOnWarnings(); }
    void redirectTable_data() {
        QTest::addColumn<QString>("matched");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("expected");
        // An empty expected text means that no redirect is needed and the matched path stands.
        // Signed out, everything but /signin leads to /signin; signed in, /signin itself leads to
        // the Calendar.
        QTest::newRow("signed out on a tab") << "/calendar" << false << "/signin";
        QTest::newRow("signed out on a post") << "/post/p1" << false << "/signin";
        QTest::newRow("signed out on a client") << "/settings/clients/c1" << false << "/signin";
        QTest::newRow("signed out on sign-in") << "/signin" << false << "";
        QTest::newRow("signed in on sign-in") << "/signin" << true << "/calendar";
        QTest::newRow("signed in on a tab") << "/inbox" << true << "";
        QTest::newRow("signed in on a sub-page") << "/settings/costs" << true << "";
    }
    void redirectTable() {
        QFETCH(QString, matched);
        QFETCH(bool, signedIn);
        QFETCH(QString, expected);
        QCOMPARE(Router::authRedirect(matched, signedIn ? AuthStatus::signedIn : AuthStatus::signedOut), expected);
    }

    void matchTable_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("screen");  // "" when nothing matches
        QTest::addColumn<int>("navigator");
        QTest::addColumn<PageKind>("kind");
        QTest::addColumn<QString>("matched");
        QTest::addColumn<QString>("id");  // "" when the route has no parameter
        // The navigator column holds int, and Qt Test checks the type of each streamed value
        // against its column, so the constant is first copied into a plain int.
        const int root = Router::RootNavigator;
        QTest::newRow("sign-in") << "/signin"
                                 << "AuthScreen" << root << PageKind::NoTransition << "/signin"
                                 << "";
        QTest::newRow("calendar") << "/calendar"
                                  << "CalendarScreen" << 0 << PageKind::DefaultPage << "/calendar"
                                  << "";
        QTest::newRow("posts") << "/posts"
                               << "PostsScreen" << 1 << PageKind::DefaultPage << "/posts"
                               << "";
        QTest::newRow("inbox") << "/inbox"
                               << "InboxScreen" << 2 << PageKind::DefaultPage << "/inbox"
                               << "";
        QTest::newRow("activity") << "/activity"
                                  << "ActivityScreen" << 3 << PageKind::DefaultPage << "/activity"
                                  << "";
        QTest::newRow("settings") << "/settings"
                                  << "SettingsScreen" << 4 << PageKind::DefaultPage << "/settings"
                                  << "";
        QTest::newRow("clients") << "/settings/clients"
                                 << "ClientsScreen" << 4 << PageKind::SlideIn << "/settings/clients"
                                 << "";
        // Pages below a tab keep the tab's navigator number, here 4, and differ from its first
        // page by sliding in. A post belongs to the root navigator instead, so it can cover any
        // tab.
        QTest::newRow("client") << "/settings/clients/c1"
                                << "ClientDetailScreen" << 4 << PageKind::SlideIn << "/settings/clients/c1"
                                << "c1";
        QTest::newRow("costs") << "/settings/costs"
                               << "CostsScreen" << 4 << PageKind::SlideIn << "/settings/costs"
                               << "";
        QTest::newRow("sessions") << "/settings/sessions"
                                  << "SessionsScreen" << 4 << PageKind::SlideIn << "/settings/sessions"
                                  << "";
        QTest::newRow("post") << "/post/p1"
                              << "PostDetail" << root << PageKind::SlideIn << "/post/p1"
                              << "p1";
        // The two results treat the escape differently: the parameter is decoded to "a b" for use
        // as an id, while the matched location keeps "%20" and so remains a valid path.
        QTest::newRow("encoded id") << "/post/a%20b"
                                    << "PostDetail" << root << PageKind::SlideIn << "/post/a%20b"
                                    << "a b";
        QTest::newRow("query ignored") << "/posts?status=draft"
                                       << "PostsScreen" << 1 << PageKind::DefaultPage << "/posts"
                                       << "";
        QTest::newRow("sign-in with query") << "/signin?next=%2Fposts"
                                            << "AuthScreen" << root << PageKind::NoTransition << "/signin"
                                            << "";
        // One slash at the end is accepted and dropped from the matched location, so both
        // spellings name the same place.
        QTest::newRow("trailing slash") << "/calendar/"
                                        << "CalendarScreen" << 0 << PageKind::DefaultPage << "/calendar"
                                        << "";
        // These fix the limits of matching: a leading slash is required, case counts, an empty
        // segment in the middle is not skipped, and extra segments are refused. The slash at the
        // end of "/post/" does not stand for an empty id.
        for (const char *bad : {"/", "", "calendar", "/Calendar", "/post", "/post/", "/post/a/b",
                                "/settings/clients/c1/x", "/settings//clients", "/nope"})
            QTest::newRow(qPrintable(QStringLiteral("no match: '%1'").arg(QString::fromLatin1(bad))))
                << bad << "" << 0 << PageKind::DefaultPage << ""
                << "";
    }
    void matchTable() {
        QFETCH(QString, path);
        QFETCH(QString, screen);
        QFETCH(int, navigator);
        QFETCH(PageKind, kind);
        QFETCH(QString, matched);
        QFETCH(QString, id);
        const auto m = Router::match(path);
        // An empty screen marks a path that must not match. The test returns there, because the
        // remaining checks would read through an empty result.
        if (screen.isEmpty()) {
            QVERIFY(!m);
            return;
        }
        QVERIFY(m);
        QCOMPARE(m->screen, screen);
        QCOMPARE(m->navigator, navigator);
        QCOMPARE(m->pageKind, kind);
        QCOMPARE(m->matchedLocation, matched);
        QCOMPARE(m->params.value(QStringLiteral("id")).toString(), id);
        // A route without a parameter must hold an empty map, not an "id" key with empty text,
        // which the line before could not tell apart.
        QCOMPARE(m->params.isEmpty(), id.isEmpty());
    }

    void startLocation_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("defaultRoute");
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("branch");  // -1: no shell
        QTest::newRow("signed out") << false << "/"
                                    << "/signin" << -1;
        QTest::newRow("signed in") << true << "/"
                                   << "/calendar" << 0;
        QTest::newRow("signed in, other default route") << true << "/inbox"
                                                        << "/inbox" << 2;
        // The default route goes through the sign-in redirect as well, so a signed-out start never
        // shows /inbox, not even as a page underneath.
        QTest::newRow("signed out, other default route") << false << "/inbox"
                                                         << "/signin" << -1;
        QTest::newRow("unknown default route") << true << "/nowhere"
                                               << "/calendar" << 0;
    }
    void startLocation() {
        QFETCH(bool, signedIn);
        QFETCH(QString, defaultRoute);
        QFETCH(QString, location);
        QFETCH(int, branch);
        // The warning comes from the constructor, so it has to be announced before the router is
        // built. Qt Test also fails the row if the announced message never appears.
        if (defaultRoute == QStringLiteral("/nowhere"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Router: no route")));
        Router router(signedIn ? AuthStatus::signedIn : AuthStatus::signedOut, defaultRoute);
        QCOMPARE(router.location(), location);
        QCOMPARE(router.shellShown(), branch >= 0);
        // The sign-in page and the tab shell exclude each other: either one root page and no
        // shell, or the shell with no root page over it.
        if (branch < 0) {
            QCOMPARE(router.rootPages().size(), 1);
            QCOMPARE(router.rootPages()[0].route.screen, QStringLiteral("AuthScreen"));
            QCOMPARE(router.rootPages()[0].route.pageKind, PageKind::NoTransition);
        } else {
            QVERIFY(router.rootPages().isEmpty());
            QCOMPARE(router.currentBranch(), branch);
        }
        // Only the shown branch is built; the others wait until first shown.
        for (int i = 0; i < Router::BranchCount; ++i)
            QCOMPARE(router.branchStack(i).size(), i == branch ? 1 : 0);
        QVERIFY(!router.canPop());
    }

    void signInFromSignInScreen() {
        Router router(AuthStatus::signedOut);
        // The spies are attached after construction, so they count just the changes made by
        // signing in, not those of the start.
        QSignalSpy locationSpy(&router, &Router::locationChanged);
        QSignalSpy shellSpy(&router, &Router::shellShownChanged);
        router.setSignedIn(true);
        QCOMPARE(router.location(), QStringLiteral("/calendar"));
        QVERIFY(router.shellShown());
        QVERIFY(router.rootPages().isEmpty());
        QCOMPARE(locations(router.branchStack(0)), QStringList{"/calendar"});
        // Signing in moves from /signin to /calendar as a single change. A step in between that
        // reached the views would raise this count.
        QCOMPARE(locationSpy.count(), 1);
        QCOMPARE(shellSpy.count(), 1);
        // Same status again is no change.
        router.setSignedIn(true);
        QCOMPARE(locationSpy.count(), 1);
    }

    void signOutLeavesAnyPage_data() {
        QTest::addColumn<QStringList>("steps");  // "go <path>", "push <path>", "branch <n>"
        QTest::addColumn<QString>("before");
        QTest::newRow("post page from a tab") << QStringList{"branch 1", "push /post/p1"} << "/post/p1";
        // The rows reach their last page in different ways, by pushes within a branch, by one go,
        // and with a post on top, since signing out has to clear branch stacks and root pages
        // alike.
        QTest::newRow("client page under clients")
            << QStringList{"branch 4", "push /settings/clients", "push /settings/clients/c1"} << "/settings/clients/c1";
        QTest::newRow("client page by go") << QStringList{"go /settings/clients/c1"} << "/settings/clients/c1";
        QTest::newRow("post over a client page")
            << QStringList{"go /settings/clients/c1", "push /post/p2"} << "/post/p2";
    }
    void signOutLeavesAnyPage() {
        QFETCH(QStringList, steps);
        QFETCH(QString, before);
        Router router(AuthStatus::signedIn);
        for (const QString &step : steps) {
            // Takes everything after the first space, so "push /post/p1" gives "/post/p1" and
            // "branch 4" gives "4".
            const QString arg = step.section(u' ', 1);
            if (step.startsWith(QStringLiteral("go ")))
                QVERIFY(router.go(arg));
            else if (step.startsWith(QStringLiteral("push ")))
                QVERIFY(router.push(arg));
            else
                QVERIFY(router.goBranch(arg.toInt()));
        }
        QCOMPARE(router.location(), before);

        router.setAuthStatus(AuthStatus::signedOut);
        QCOMPARE(router.location(), QStringLiteral("/signin"));
        QVERIFY(!router.shellShown());
        QVERIFY(!router.postShown());
        // The one page left is the sign-in page. Every branch stack is emptied too, not merely
        // hidden, so the next user cannot go back to a page of the previous session.
        QCOMPARE(router.rootPages().size(), 1);
        for (int i = 0; i < Router::BranchCount; ++i)
            QVERIFY(router.branchStack(i).isEmpty());

        // Signing in again starts over at the Calendar: no page from before.
        router.setAuthStatus(AuthStatus::signedIn);
        QCOMPARE(router.location(), QStringLiteral("/calendar"));
        // The loop starts at 1 because branch 0, the Calendar, has just been built for the new
        // session. The others stay empty until they are shown.
        for (int i = 1; i < Router::BranchCount; ++i)
            QVERIFY(router.branchStack(i).isEmpty());
        QVERIFY(router.rootPages().isEmpty());
    }

    void navigationWhileSignedOutStaysOnSignIn() {
        Router router(AuthStatus::signedOut);
        // The call returns true although the post is not shown: the path was valid, and the
        // redirect then led to /signin. The result tells whether navigation was accepted, not
        // where it ended.
        QVERIFY(router.go(QStringLiteral("/post/p1")));
        QCOMPARE(router.location(), QStringLiteral("/signin"));
        QVERIFY(router.goBranch(4));
        QCOMPARE(router.location(), QStringLiteral("/signin"));
        QVERIFY(!router.shellShown());
    }

    void signInRouteWhileSignedInGoesToCalendar() {
        Router router(AuthStatus::signedIn);
        // Starting from tab 3 makes the move to the Calendar visible; from the starting tab the
        // test would pass even if nothing happened.
        router.goBranch(3);
        // The query is not part of the comparison.
        QVERIFY(router.go(QStringLiteral("/signin?next=x")));
        QCOMPARE(router.location(), QStringLiteral("/calendar"));
        QVERIFY(router.shellShown());
    }

    void postPageCoversAnyTabAndPopsBack_data() {
        QTest::addColumn<int>("branch");
        QTest::addColumn<QStringList>("pushes");
        for (int i = 0; i < Router::BranchCount; ++i)
            QTest::newRow(qPrintable(QStringLiteral("tab %1").arg(i))) << i << QStringList{};
        QTest::newRow("settings with client page") << 4 << QStringList{"/settings/clients", "/settings/clients/c7"};
    }
    void postPageCoversAnyTabAndPopsBack() {
        QFETCH(int, branch);
        QFETCH(QStringList, pushes);
        Router router(AuthStatus::signedIn);
        QVERIFY(router.goBranch(branch));
        for (const QString &path : pushes)
            QVERIFY(router.push(path));
        // Keys and location are taken before the post opens, to be compared after it closes. In
        // the settings row this covers three pages, not just the tab's first one.
        const QList<int> stackKeys = keys(router.branchStack(branch));
        const QString tabLocation = router.location();

        QSignalSpy rootSpy(&router, &Router::rootPagesChanged);
        QVERIFY(router.push(QStringLiteral("/post/p9")));
        QVERIFY(router.postShown());
        QCOMPARE(router.postId(), QStringLiteral("p9"));
        QCOMPARE(router.location(), QStringLiteral("/post/p9"));
        QCOMPARE(router.rootPages().last().route.navigator, Router::RootNavigator);
        QCOMPARE(router.rootPages().last().route.pageKind, PageKind::SlideIn);
        // The post lies over the tab and does not replace it, so the current branch stays the same
        // while the location already names the post.
        QCOMPARE(router.currentBranch(), branch);
        QVERIFY(router.canPop());
        // One push gives one change signal, so views rebuild their list of root pages once.
        QCOMPARE(rootSpy.count(), 1);

        QVERIFY(router.pop());
        QVERIFY(!router.postShown());
        QCOMPARE(router.postId(), QString());
        QCOMPARE(router.currentBranch(), branch);
        QCOMPARE(router.location(), tabLocation);
        // Equal keys mean that the pages under the post were never rebuilt, so a view that goes by
        // the key can keep their state.
        QCOMPARE(keys(router.branchStack(branch)), stackKeys);
    }

    void branchKeepsItsStackAcrossTabs() {
        Router router(AuthStatus::signedIn);
        QVERIFY(router.goBranch(4));
        QVERIFY(router.push(QStringLiteral("/settings/clients")));
        const QList<int> settingsKeys = keys(router.branchStack(4));

        QSignalSpy branchSpy(&router, &Router::currentBranchChanged);
        QVERIFY(router.goBranch(0));
        QCOMPARE(router.location(), QStringLiteral("/calendar"));
        QVERIFY(router.goBranch(4));
        QCOMPARE(router.location(), QStringLiteral("/settings/clients"));
        QCOMPARE(keys(router.branchStack(4)), settingsKeys);
        // The two changes are 4 to 0 and 0 to 4. The spy was created with tab 4 already shown, so
        // the earlier move there is not counted.
        QCOMPARE(branchSpy.count(), 2);

        // A second tap on the shown tab resets it to its first page.
        QVERIFY(router.goBranch(4, true));
        QCOMPARE(locations(router.branchStack(4)), QStringList{"/settings"});
        // The reset removes the pages above the first one but keeps that first page, key included,
        // instead of building a new one.
        QCOMPARE(router.branchStack(4)[0].key, settingsKeys[0]);
        QVERIFY(!router.canPop());
    }

    void goBranchClosesPostPage() {
        Router router(AuthStatus::signedIn);
        // The post is pushed over the starting tab, so choosing tab 1 has to do two things: close
        // the post and change the branch.
        router.push(QStringLiteral("/post/p1"));
        QVERIFY(router.goBranch(1));
        QVERIFY(!router.postShown());
        QCOMPARE(router.location(), QStringLiteral("/posts"));
    }

    void goRebuildsAncestorsAndKeepsSharedPages() {
        Router router(AuthStatus::signedIn);
        QVERIFY(router.go(QStringLiteral("/settings/clients/c1")));
        QCOMPARE(router.currentBranch(), 4);
        // A go fills in the pages above the target in the path, so going back from the client
        // leads through the client list even though the list was never opened.
        QCOMPARE(locations(router.branchStack(4)),
                 (QStringList{"/settings", "/settings/clients", "/settings/clients/c1"}));
        const Router::Page &top = router.branchStack(4).last();
        QCOMPARE(top.route.screen, QStringLiteral("ClientDetailScreen"));
        QCOMPARE(top.route.params.value(QStringLiteral("id")).toString(), QStringLiteral("c1"));
        const QList<int> before = keys(router.branchStack(4));

        // The old and the new stack share just /settings. That page keeps its key, while the
        // second position gets a new page with a new key, since /settings/clients and
        // /settings/costs differ.
        QVERIFY(router.go(QStringLiteral("/settings/costs")));
        QCOMPARE(locations(router.branchStack(4)), (QStringList{"/settings", "/settings/costs"}));
        QCOMPARE(router.branchStack(4)[0].key, before[0]);
        QVERIFY(router.branchStack(4)[1].key != before[1]);

        // Calendar's stack is untouched by going elsewhere.
        QCOMPARE(locations(router.branchStack(0)), QStringList{"/calendar"});
    }

    void pushIntoAnotherBranchReturnsOnPop() {
        Router router(AuthStatus::signedIn);
        QVERIFY(router.goBranch(2));
        QVERIFY(router.push(QStringLiteral("/settings/clients/c3")));
        QCOMPARE(router.currentBranch(), 4);
        // Unlike go, a push adds the target alone. Settings had not been shown before, so its
        // first page is built and the client goes right on top, with no client list between them.
        QCOMPARE(locations(router.branchStack(4)), (QStringList{"/settings", "/settings/clients/c3"}));
        QVERIFY(router.pop());
        // The pop does two things: it takes the client off the Settings stack and returns to tab
        // 2, where the push was made. The first page of Settings stays for later.
        QCOMPARE(router.currentBranch(), 2);
        QCOMPARE(router.location(), QStringLiteral("/inbox"));
        QCOMPARE(locations(router.branchStack(4)), QStringList{"/settings"});

        // After choosing tabs by hand, back stays within the branch.
        QVERIFY(router.push(QStringLiteral("/settings/clients/c3")));
        // Choosing a tab by hand drops the remembered way back to tab 2. The pop that follows
        // still removes the client page, but it now ends on /settings in the same branch.
        QVERIFY(router.goBranch(0));
        QVERIFY(router.goBranch(4));
        QVERIFY(router.pop());
        QCOMPARE(router.currentBranch(), 4);
        QCOMPARE(router.location(), QStringLiteral("/settings"));
    }

    void pageWithoutPath() {
        Router router(AuthStatus::signedIn);
        router.goBranch(3);
        QVERIFY(router.pushScreen(QStringLiteral("PresenceScreen")));
        // A screen pushed by name has no path of its own, so the location goes on naming the page
        // below it, while the stack does grow and can be popped.
        QCOMPARE(router.location(), QStringLiteral("/activity"));
        QCOMPARE(router.branchStack(3).last().route.screen, QStringLiteral("PresenceScreen"));
        QVERIFY(router.canPop());
        QVERIFY(router.pop());
        QCOMPARE(router.branchStack(3).size(), 1);
        // With one page left in the branch there is nothing to go back to. The pop reports false,
        // and the tab's first page is never removed.
        QVERIFY(!router.pop());
    }

    void unknownPathStays() {
        Router router(AuthStatus::signedIn);
        router.go(QStringLiteral("/settings/clients"));
        QSignalSpy errors(&router, &Router::navigationError);
        QSignalSpy locationSpy(&router, &Router::locationChanged);
        // With plain text instead of a pattern, the message must match exactly. It is announced
        // just before the call that causes it.
        QTest::ignoreMessage(QtWarningMsg, "Router: No route for /settings/nope");
        QVERIFY(!router.go(QStringLiteral("/settings/nope")));
        QTest::ignoreMessage(QtWarningMsg, "Router: No route for /");
        // "/" is refused here although the constructor takes it as its default route and starts on
        // the Calendar.
        QVERIFY(!router.push(QStringLiteral("/")));
        QCOMPARE(errors.count(), 2);
        // A refused path raises the error signal and changes nothing else: views get no location
        // change, and the open page stays.
        QCOMPARE(locationSpy.count(), 0);
        QCOMPARE(router.location(), QStringLiteral("/settings/clients"));
    }

    void redirectLimit_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("expected");  // "" when the navigation is refused
        QTest::newRow("five redirects in a row") << "/posts"
                                                 << "/settings/sessions";
        QTest::newRow("six redirects in a row") << "/settings/clients"
                                                << "";
        QTest::newRow("endless loop") << "/post/a"
                                      << "";
    }
    void redirectLimit() {
        QFETCH(QString, start);
        QFETCH(QString, expected);
        // Each entry sends a path on to the next. From /posts the chain is /inbox, /activity,
        // /settings, /settings/costs and /settings/sessions: five redirects, still accepted.
        // Starting one entry earlier, at /settings/clients, makes six and is refused. The two post
        // paths point at each other and never end.
        const QHash<QString, QString> hops = {
            {"/settings/clients", "/posts"},  {"/posts", "/inbox"},
            {"/inbox", "/activity"},          {"/activity", "/settings"},
            {"/settings", "/settings/costs"}, {"/settings/costs", "/settings/sessions"},
            {"/post/a", "/post/b"},           {"/post/b", "/post/a"},
        };
        // The function takes the place of the sign-in rule. A path without an entry gives an empty
        // text, which means no redirect, so the start on /calendar is left alone. It captures the
        // table by reference, so the table is declared before the router and outlives it.
        Router router(AuthStatus::signedIn, QStringLiteral("/"),
                      [&](const QString &matched, AuthStatus) { return hops.value(matched); });
        QCOMPARE(router.location(), QStringLiteral("/calendar"));
        QSignalSpy errors(&router, &Router::navigationError);
        if (expected.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Router: Redirect loop")));
        QCOMPARE(router.go(start), !expected.isEmpty());
        // After a refusal the router is still on /calendar: the chain is followed to its end
        // before any page changes, so no stop along the way is left showing.
        QCOMPARE(router.location(), expected.isEmpty() ? QStringLiteral("/calendar") : expected);
        QCOMPARE(errors.count(), expected.isEmpty() ? 1 : 0);
    }

    void qmlFacingLists() {
        Router router(AuthStatus::signedIn);
        router.go(QStringLiteral("/settings/clients/c1"));
        const QVariantList stacks = router.branchStacksVariant();
        // The list has an entry for every branch, even those never shown, so QML can index it by
        // branch number. An unbuilt branch is an empty list, as at index 1.
        QCOMPARE(stacks.size(), Router::BranchCount);
        QCOMPARE(stacks[1].toList().size(), 0);
        const QVariantList settings = stacks[4].toList();
        QCOMPARE(settings.size(), 3);
        const QVariantMap top = settings[2].toMap();
        QCOMPARE(top.value("screen").toString(), QStringLiteral("ClientDetailScreen"));
        QCOMPARE(top.value("params").toMap().value("id").toString(), QStringLiteral("c1"));
        QCOMPARE(top.value("pageKind").toInt(), int(PageKind::SlideIn));
        // Keys start above 0, so a missing key, which toInt reads as 0, cannot pass for a real
        // one.
        QVERIFY(top.value("key").toInt() > 0);
        // An unknown path gives an empty map and, unlike go or push, leaves no warning to announce
        // here.
        QCOMPARE(router.routeFor(QStringLiteral("/nope")), QVariantMap());
        QCOMPARE(router.routeFor(QStringLiteral("/post/x")).value("navigator").toInt(), Router::RootNavigator);
    }

    // Views bind to the properties; each change must reach the bindings.
    void qmlBindingsFollow() {
        // The router is declared first so that it is destroyed last: the view, whose bindings read
        // it, goes before it at the end of the test.
        Router router(AuthStatus::signedIn);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // Each property of the probe is a binding on the router, so it follows later changes only
        // if the matching change signal is sent. The router is a required property and has to be
        // given at creation; the bindings could not be evaluated without it.
        component.setData(R"(
            import QtQuick
            import Marrowby.State
            QtObject {
                required property Router router
                property string location: router.location
                property int branch: router.currentBranch
                property int settingsDepth: router.branchStacks[4].length
                property var stack: router.branchStacks[router.currentBranch]
                property string topScreen: stack.length ? stack[stack.length - 1].screen : ""
                property bool post: router.postShown
                property string postId: router.postId
                property bool shell: router.shellShown
                property bool canPop: router.canPop
                property int slideIn: Router.SlideIn
            })",
                          QUrl::fromLocalFile(QStringLiteral("RouterProbe.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> view(
            component.createWithInitialProperties({{QStringLiteral("router"), QVariant::fromValue(&router)}}));
        QVERIFY2(view, qPrintable(component.errorString()));
        QCOMPARE(view->property("location").toString(), QStringLiteral("/calendar"));
        QCOMPARE(view->property("slideIn").toInt(), int(PageKind::SlideIn));

        router.go(QStringLiteral("/settings/clients"));
        // The bindings are read straight after the call, without waiting for the event loop, so
        // the change signals have to be sent before go returns.
        QCOMPARE(view->property("branch").toInt(), 4);
        QCOMPARE(view->property("settingsDepth").toInt(), 2);
        QCOMPARE(view->property("topScreen").toString(), QStringLiteral("ClientsScreen"));
        QVERIFY(view->property("canPop").toBool());

        router.push(QStringLiteral("/post/p5"));
        QVERIFY(view->property("post").toBool());
        QCOMPARE(view->property("postId").toString(), QStringLiteral("p5"));
        QCOMPARE(view->property("location").toString(), QStringLiteral("/post/p5"));

        router.setSignedIn(false);
        // Signing out touches several properties at once. The shell, post and location are read
        // separately because each depends on its own signal, and a missing one would leave an old
        // value on screen.
        QVERIFY(!view->property("shell").toBool());
        QVERIFY(!view->property("post").toBool());
        QCOMPARE(view->property("location").toString(), QStringLiteral("/signin"));
    }
};

QTEST_MAIN(TestRouter)
#include "tst_router.moc"
