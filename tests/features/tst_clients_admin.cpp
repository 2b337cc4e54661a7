/*
 * Drives client administration against a seeded fake server, partly through the C++ state objects
 * and partly through the real QML pages. Rig signs in and waits until the start-up syncs are over;
 * a test then makes a change and looks at the request the server recorded, the notice in Feedback,
 * and the data that comes back through a sync. Feedback and Pages are shared by the whole process,
 * so a test must close the sheets it opens, and Rig attaches and detaches the feedback host. The
 * address given to Rig decides whether a test runs as staff or as a client's own login.
 */
#include "base/view_urls.h"
#include "core/widgets/feedback.h"
#include "core/widgets/pages.h"
#include "features/clients/client_detail.h"
#include "features/clients/client_editor.h"
#include "features/clients/client_list.h"
#include "features/clients/client_records.h"
#include "features/clients/client_switcher.h"
#include "features/clients/clients_screen.h"
#include "features/clients/share_link_sections.h"
#include "features/sheet_driver.h"
#include "state/navigation/router_provider.h"
#include "state/server_info.h"
#include "state/state_fixture.h"
#include "support/fail_on_warnings.h"
#include "support/local_zone.h"
#include "support/seeded_backend.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// The first address signs in as staff, the second as a login that belongs to client c1. Rig uses
// the same password for both.
const QString staffEmail = QStringLiteral("robin@northlight.example");
const QString clientLoginEmail = QStringLiteral("lena@bluefern.example");

// The application state signed in to the seeded server, its first sync done.
struct Rig {
    // f holds the server and the messenger and starts the state; the pointer state below only
    // refers to what f.start returned, so it has to be set again after another start.
    fake::StateFixture f;
    fake::SeededBackend *backend = nullptr;
    AppState *state = nullptr;

    explicit Rig(const QString &email = staffEmail) {
        // The seeded answers are installed before the state starts and signs in, so that its first
        // requests already find them.
        backend = fake::installSeededBackend(f.server);
        state = &f.start(f.server.url());
        fake::await(state->authProvider()->signIn(email, QStringLiteral("marrowby"), f.server.url(), false, QString()));
        Repository *repo = state->repoProvider();
        // Not syncing would also be true before the first sync has begun, so the person and at
        // least one client must have arrived as well.
        QVERIFY(fake::waitUntil([&] {
            return !repo->syncing() && !state->meProvider()->loading() && state->meProvider()->hasValue() &&
                   state->clientsProvider()->count() > 0;
        }));
        settle();
        Feedback::instance()->attachHost();
    }
    // Start-up runs more than one sync; a change made while one of them is
    // under way would be synced by that one, which may have read the lists
    // before the change. Wait until the server has been quiet for a moment.
    void settle() {
        Repository *repo = state->repoProvider();
        // Starting at -1 forces at least one pass, as no request count is negative. The loop ends
        // when the count has not moved for 250 ms and no sync runs. If 12 requests have become 15
        // after a wait, seen becomes 15 and another wait follows.
        qsizetype seen = -1;
        while (seen != f.server.requests().size() || repo->syncing()) {
            seen = f.server.requests().size();
            QTest::qWait(250);
        }
    }
    ~Rig() {
        // Undoes what the constructor did to the shared Feedback. A notice left standing could
        // otherwise be taken by the next test for its own.
        Feedback::instance()->detachHost();
        Feedback::instance()->hideNotice();
    }

    QList<fake::Request> sent(const QByteArray &method, const QString &path) const {
        return f.server.requestsTo(method, path);
    }
    // The index of the last request of that method and path, -1 when none.
    int lastIndexOf(const QByteArray &method, const QString &path) const {
        // Searches from the end so that the newest match wins. The results of two calls can be
        // compared to tell which request reached the server later, as the first test does with its
        // POST and the GET of the sync.
        const auto &all = f.server.requests();
        for (int i = int(all.size()) - 1; i >= 0; --i)
            if (all[i].method == method && all[i].path == path)
                return i;
        return -1;
    }
    std::optional<Client> cachedClient(const QString &id) {
        // The entry may be filled only after it is asked for, so its value gets up to two seconds.
        // The result of the wait is not checked: an id that never appears comes back as nullopt,
        // and the caller tests for that.
        ClientEntry *entry = state->clientByIdProvider(id);
        fake::waitUntil([&] { return entry->current().has_value(); }, 2000);
        return entry->current();
    }
    // Answers the next destructive question.
    void answerConfirm(bool yes) {
        // Call this before the action that asks. The connection serves a single question, so a
        // second question needs a second call. With state as the context object, the connection
        // also ends when the state is destroyed.
        QObject::connect(
            Feedback::instance(), &Feedback::confirmRequested, state,
            [yes](int id) { Feedback::instance()->answerConfirm(id, yes); }, Qt::SingleShotConnection);
    }
};

// A window for the sheets the sections open.
struct SheetWindow {
    QQuickView view;
    SheetWindow() {
        // The import path has to be in place before setSource, which resolves the imports of the
        // page it loads.
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(900, 700);
        view.setSource(views::url(QStringLiteral("Widgets"), QStringLiteral("FeedbackHost")));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    // The root item is what the sections are given as the place to open their sheets from.
    QQuickItem *context() { return view.rootObject(); }
};

// The status of a password sign-in with that email, sent as a browser would.
int signInStatus(const QString &server, const QString &email) {
    // A network manager of its own keeps this sign-in apart from the application's session, whose
    // tokens it neither sends nor replaces.
    QNetworkAccessManager web;
    QNetworkRequest request{QUrl(server + QStringLiteral("/api/auth/login"))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    const json body = {{"email", email.toStdString()}, {"password", "marrowby"}};
    std::unique_ptr<QNetworkReply> reply(web.post(request, QByteArray::fromStdString(body.dump())));
    // A reply that has not finished after five seconds counts as status 0, which fails the
    // callers' comparisons with 200 and 401.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 5000))
        return 0;
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The content of the sheet shown last, when it is the one named.
QQuickItem *sheetContent(const QString &name) {
    QObject *sheet = Pages::instance()->currentSheet();
    auto *content = sheet ? sheet->property("contentItem").value<QQuickItem *>() : nullptr;
    // value(0) on an empty list gives null, so a test can poll this until the sheet has built the
    // item it wants.
    return itemsNamed(content, name).value(0);
}

QStringList field(const QVariantList &rows, const char *key) {
    // Takes one column out of the rows, in their order. A row without the key gives an empty
    // string, so the list is as long as rows and the positions match.
    QStringList out;
    for (const QVariant &row : rows)
        out.append(row.toMap().value(QLatin1String(key)).toString());
    return out;
}

// One client's page in a window of its own, driven as a user would.
struct ClientPage {
    QQuickView view;
    QQuickItem *page = nullptr;

    explicit ClientPage(const QString &clientId, int height = 700) {
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(900, height);
        // An initial property is set before the page is complete, so the page never finishes
        // loading without its client.
        view.setInitialProperties({{QStringLiteral("clientId"), clientId}});
        view.setSource(views::url(QStringLiteral("Clients"), QStringLiteral("ClientDetailPage")));
        view.show();
        // page stays null when the window is not exposed in time. The tests check it before
        // anything else, because the helpers below search beneath it.
        if (QTest::qWaitForWindowExposed(&view))
            page = view.rootObject();
    }
    // scrolled and scrollTo read this item without a check, so the page must be loaded first.
    // scrolled subtracts originY because a list view may move the origin of its content, which
    // changes contentY although nothing has moved on screen.
    QQuickItem *list() const { return itemsNamed(page, QStringLiteral("pageList")).value(0); }
    // How far the page is scrolled from its top.
    qreal scrolled() const { return list()->property("contentY").toReal() - list()->property("originY").toReal(); }
    QQuickItem *shown(const QString &name, int index = 0) const { return visibleItemsNamed(page, name).value(index); }
    // The first visible item of that name that is wholly on screen.
    QQuickItem *onScreen(const QString &name) const {
        for (QQuickItem *item : visibleItemsNamed(page, name)) {
            // The box is measured in scene coordinates and has to keep clear of the window's
            // edges. In a window 700 high, an item from 60 to 110 counts, while one from 40 to 90
            // or from 660 to 700 does not.
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            if (box.top() > 50 && box.bottom() < view.height() - 10)
                return item;
        }
        return nullptr;
    }
    // Turns the wheel until the item is on screen and the page has come to rest.
    bool scrollTo(const QString &name) {
        // Gives up after 100 rounds of at least 40 ms, about four seconds. The wheel turns only
        // while the list is at rest, and success is reported only at rest too, since a click aimed
        // at a moving row could miss it. The wheel turns one way only, so an item above the
        // present place is not found.
        for (int i = 0; i < 100; ++i) {
            const bool moving = list()->property("moving").toBool();
            if (onScreen(name)) {
                if (!moving)
                    return true;
            } else if (!moving) {
                sheets::wheel(&view, QPointF(450, view.height() / 2.0), -120);
            }
            QTest::qWait(40);
        }
        return false;
    }
    QString loginsFooter() const {
        // A section that does not exist yet gives an empty text, so a test can wait for the footer
        // without first waiting for the section.
        QQuickItem *logins = itemsNamed(page, QStringLiteral("loginsSection")).value(0);
        return logins ? logins->property("footer").toString() : QString();
    }
};

// Clicks the open sheet's item of that name once the sheet is in place.
bool clickInSheet(const QString &name) {
    QQuickItem *content = sheets::openContent();
    return content && sheets::click(sheets::findIn(content, name));
}

bool sheetClosed() {
    // The sheet may stay current for a while after the click that closes it, so this waits up to
    // three seconds. False means that it is still open.
    return QTest::qWaitFor([] { return Pages::instance()->currentSheet() == nullptr; }, 3000);
}

}  // namespace

class TestClientsAdmin : public QObject {
    Q_OBJECT
private slots:
    void init() { fake::failOnWarnings(); }
    // Set once, before the first test, because expiry dates are shown in local time and
    // accountSubtitles expects the day in Berlin.
    void initTestCase() { fake::useBerlinAsLocalZone(); }

    void newClientSendsTrimmedNameAndSortedTimesThenSyncsAndSelects() {
        Rig rig;
        // With a null parent the state objects belong to the stack. Declared after rig, they are
        // destroyed before the application state they point to.
        ClientEditorState editor(nullptr, rig.state);
        // An empty map stands for a new client and leaves the editor with the defaults compared
        // below.
        editor.setClientMap({});
        QVERIFY(editor.isNew());
        QCOMPARE(editor.title(), QStringLiteral("New Client"));
        QCOMPARE(editor.color(), QStringLiteral("#007AFF"));
        QCOMPARE(editor.zone(), QStringLiteral("UTC"));
        QCOMPARE(editor.times(), QStringList());

        editor.setName(QStringLiteral("  Café Noir  "));
        editor.setZone(QStringLiteral("America/New_York"));
        QCOMPARE(editor.zoneLabel(), QStringLiteral("America/New York"));
        editor.setColor(QStringLiteral("#AF52DE"));
        // The times go in unsorted and one of them twice: 20, 9, 18 and 9 become 09:00, 18:00,
        // 20:00. With 20:00 removed and 7:05 added, the request below carries 07:05, 09:00, 18:00,
        // each padded to two digits.
        editor.addTime(20, 0);
        editor.addTime(9, 0);
        editor.addTime(18, 0);
        editor.addTime(9, 0);  // already there
        QCOMPARE(editor.times(), (QStringList{"09:00", "18:00", "20:00"}));
        editor.removeTime(QStringLiteral("20:00"));
        editor.addTime(7, 5);
        // The space at the end is deliberate: the name is trimmed before sending, the notes are
        // sent as typed.
        editor.setNotes(QStringLiteral("Warm tone, no puns "));

        const int syncsBefore = int(rig.sent("GET", QStringLiteral("/api/clients")).size());
        QVERIFY(fake::await(editor.saveTask()));
        const auto posts = rig.sent("POST", QStringLiteral("/api/clients"));
        QCOMPARE(posts.size(), 1);
        // Compared as raw text, which also fixes the order of the keys and the é as plain UTF-8
        // instead of an escape.
        QCOMPARE(QString::fromUtf8(posts[0].body),
                 QStringLiteral(R"({"name":"Café Noir","color":"#AF52DE","timezone":"America/New_York",)"
                                R"("posting_times":["07:05","09:00","18:00"],"notes":"Warm tone, no puns "})"));
        QVERIFY(!editor.saving());

        // The sync ran after the create, and the new client is every tab's selection.
        QVERIFY(rig.sent("GET", QStringLiteral("/api/clients")).size() > syncsBefore);
        // Nothing is waited for here, so saveTask may not end before the sync has sent its request
        // and the new client is selected. Comparing the positions rules out a GET that was sent
        // before the create.
        QVERIFY(rig.lastIndexOf("GET", QStringLiteral("/api/clients")) >
                rig.lastIndexOf("POST", QStringLiteral("/api/clients")));
        const QString newId = rig.state->selectedClientIdProvider()->clientIdText();
        QVERIFY(!newId.isEmpty());
        const auto cached = rig.cachedClient(newId);
        QVERIFY(cached);
        QCOMPARE(cached->name, QStringLiteral("Café Noir"));

        ClientListState list(nullptr, rig.state);
        // The list models follow the cache a little later than the selection, so this one is
        // waited for. Its summary shows only the city of the zone, with the underscore turned into
        // a space.
        QTRY_VERIFY(list.active()->indexOf(newId) >= 0);
        QCOMPARE(list.active()->get(list.active()->indexOf(newId)).value("summary").toString(),
                 QStringLiteral("0 accounts · New York"));
    }

    void blankNameSendsNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << "   ";
    }
    void blankNameSendsNothing() {
        QFETCH(QString, name);
        Rig rig;
        // Counts requests of every kind, so a blank name has to stop the save before anything is
        // sent. This works because Rig has waited for the server to go quiet; a late start-up sync
        // would change the count.
        const auto before = rig.f.server.requests().size();
        ClientEditorState editor(nullptr, rig.state);
        editor.setName(name);
        QVERIFY(!fake::await(editor.saveTask()));
        QCOMPARE(Feedback::instance()->message(), QStringLiteral("Give the client a name."));
        QVERIFY(Feedback::instance()->error());
        QCOMPARE(rig.f.server.requests().size(), before);
        QVERIFY(!editor.saving());
    }

    void editingPatchesAndKeepsValuesOnRefusal() {
        Rig rig;
        const auto c1 = rig.cachedClient(QStringLiteral("c1"));
        QVERIFY(c1);
        ClientEditorState editor(nullptr, rig.state);
        editor.setClient(c1);
        QCOMPARE(editor.title(), QStringLiteral("Edit Client"));
        QCOMPARE(editor.times(), (QStringList{"09:00", "12:30", "17:30"}));
        QCOMPARE(editor.zone(), QStringLiteral("Europe/Berlin"));
        QVERIFY(!editor.palette().contains(editor.color()));  // kept until a swatch is picked

        // The server refuses: the notice shows its message and the editor keeps everything.
        rig.f.server.enqueue(
            "PATCH", QStringLiteral("/api/clients/c1"),
            fake::Response::error(422, QStringLiteral("invalid"), QStringLiteral("Pick a known time zone.")));
        // The refusal queued above answers the next PATCH, so the first save fails on the server
        // and not in the editor's own checks.
        editor.setName(QStringLiteral("Blue Fern"));
        QVERIFY(!fake::await(editor.saveTask()));
        QCOMPARE(Feedback::instance()->message(), QStringLiteral("Pick a known time zone."));
        QCOMPARE(editor.name(), QStringLiteral("Blue Fern"));
        QVERIFY(!editor.saving());

        // The queued refusal is used up, so the same editor, with nothing entered again, now
        // reaches the seeded backend. The last PATCH is therefore the accepted one.
        QVERIFY(fake::await(editor.saveTask()));
        const auto patches = rig.sent("PATCH", QStringLiteral("/api/clients/c1"));
        QVERIFY(!patches.isEmpty());
        // A save carries the unchanged fields along with the new name, so the colour, zone, times
        // and notes must still be those that setClient loaded.
        QCOMPARE(patches.last().jsonBody().dump(),
                 json({{"name", "Blue Fern"},
                       {"color", "#2E7D5B"},
                       {"timezone", "Europe/Berlin"},
                       {"posting_times", {"09:00", "12:30", "17:30"}},
                       {"notes", "Prefers muted greens. Approvals go to Lena; she answers within a day."}})
                     .dump());
        QTRY_COMPARE(rig.state->clientByIdProvider(QStringLiteral("c1"))->current()->name, QStringLiteral("Blue Fern"));
    }

    void testHandles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("accounts");
        QTest::addColumn<QString>("handle");
        // The handle is the name in lower case without spaces, signs or accented letters, then the
        // platform's suffix and the number of accounts plus one. "Café Noir" with two accounts
        // gives cafnoir_ig3: the é is dropped, not turned into an e.
        QTest::newRow("café noir, two accounts") << "Café Noir"
                                                 << "instagram" << 2 << "cafnoir_ig3";
        QTest::newRow("q&a instagram") << "Q&A 2"
                                       << "instagram" << 0 << "qa2_ig1";
        QTest::newRow("q&a x") << "Q&A 2"
                               << "x" << 0 << "qa2_x1";
    }
    void testHandles() {
        QFETCH(QString, name);
        QFETCH(QString, platform);
        QFETCH(int, accounts);
        QFETCH(QString, handle);
        QCOMPARE(ClientDetailState::testHandle(name, platform, accounts), handle);
    }

    void dryRunAddsTestAccounts() {
        Rig rig;
        ClientEditorState editor(nullptr, rig.state);
        editor.setName(QStringLiteral("Café Noir"));
        QVERIFY(fake::await(editor.saveTask()));
        const QString id = rig.state->selectedClientIdProvider()->clientIdText();

        ClientDetailState detail(nullptr, rig.state);
        detail.setClientId(id);
        QVERIFY(detail.exists());
        // Whether the server runs dry is known only once its information has arrived, and the test
        // rows depend on it.
        QTRY_VERIFY(detail.dryRun());
        QVERIFY(detail.showsTestRows());
        fake::await(detail.addTestAccountTask(QStringLiteral("instagram")));
        fake::await(detail.addTestAccountTask(QStringLiteral("x")));
        // The number in a handle counts the client's accounts on both platforms: x is the second
        // account and gets x2, and the next Instagram one gets ig3, not ig2. Both earlier accounts
        // must have arrived before the third is added, as the number comes from the accounts known
        // by then.
        QTRY_COMPARE(detail.accounts().size(), 2);
        fake::await(detail.addTestAccountTask(QStringLiteral("instagram")));
        const QString path = QStringLiteral("/api/clients/%1/accounts/dev").arg(id);
        const auto sent = rig.sent("POST", path);
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[1].jsonBody().dump(), json({{"platform", "x"}, {"handle", "cafnoir_x2"}}).dump());
        QCOMPARE(sent[2].jsonBody().dump(), json({{"platform", "instagram"}, {"handle", "cafnoir_ig3"}}).dump());
        QTRY_COMPARE(detail.accounts().size(), 3);
        QCOMPARE(detail.accounts()[1].handle, QStringLiteral("cafnoir_ig3"));  // by platform, then handle
    }

    void dryRunOffHidesTestRows() {
        Rig rig;
        // The value is the string "yes" and not the boolean true, and it has to count as off. It
        // replaces the seeded answer before the new state asks for it.
        rig.f.server.on("GET", QStringLiteral("/api/health"), fake::Response::ofJson(200, json{{"dry_run", "yes"}}));
        // A fresh state fetches the server's information again.
        rig.state = &rig.f.start(rig.f.server.url());
        ClientDetailState detail(nullptr, rig.state);
        detail.setClientId(QStringLiteral("c1"));
        // Without this wait, a false dryRun could simply mean that the answer has not come yet.
        QTRY_VERIFY(serverInfoProvider(rig.state)->hasValue());
        QVERIFY(!detail.dryRun());
        QVERIFY(!detail.showsTestRows());
    }

    void connectingOpensTheAuthorizePage_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("launcherFails");
        QTest::addColumn<QString>("notice");
        QTest::newRow("x") << "x" << false
                           << "Sign in to X in the window that opened. The account appears here when you are done.";
        QTest::newRow("instagram, launcher fails")
            << "instagram" << true
            << "Sign in to Instagram in the window that opened. The account appears here when you are done.";
    }
    void connectingOpensTheAuthorizePage() {
        QFETCH(QString, platform);
        QFETCH(bool, launcherFails);
        QFETCH(QString, notice);
        Rig rig;
        // With failOpen set, the platform refuses to open the address. The notice must be the same
        // as for a launch that works, and not an error.
        rig.f.messenger.failOpen = launcherFails;
        ClientDetailState detail(nullptr, rig.state);
        detail.setClientId(QStringLiteral("c3"));
        fake::await(detail.connectTask(platform));

        const auto sent = rig.sent("POST", QStringLiteral("/api/clients/c3/accounts/connect/") + platform);
        QCOMPARE(sent.size(), 1);
        // The platform is named in the path alone, so the request has neither a body nor a content
        // type.
        QVERIFY(sent[0].body.isEmpty());
        QVERIFY(!sent[0].hasHeader("content-type"));
        // The fake messenger records the call instead of opening a browser, so the address can be
        // read from its arguments and used further down.
        const auto opened = rig.f.messenger.callsOn(QString::fromLatin1(channels::urlLauncher));
        QVERIFY(!opened.isEmpty());
        const QString url = opened[0].arguments.toMap().value(QStringLiteral("url")).toString();
        QVERIFY2(url.startsWith(rig.f.server.url() + QStringLiteral("/oauth/") + platform +
                                QStringLiteral("/authorize?state=")),
                 qPrintable(url));
        QCOMPARE(Feedback::instance()->message(), notice);
        QVERIFY(!Feedback::instance()->error());

        if (launcherFails)
            return;
        // Signing in on that page adds the account; the server's event makes the app sync.
        QNetworkAccessManager web;
        // The test plays the browser here: it posts the page's form to the exact address the
        // launcher was given, state parameter included.
        QNetworkRequest allow{QUrl(url)};
        allow.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        std::unique_ptr<QNetworkReply> reply(web.post(allow, QByteArray("handle=koyo_tea")));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // The list is read anew on each try because it changes when the sync lands. It is copied
        // into a local first, so that begin and end belong to the same list.
        const auto connected = [&] {
            const QList<Account> accounts = detail.accounts();
            return std::any_of(accounts.begin(), accounts.end(),
                               [](const Account &a) { return a.handle == QLatin1String("koyo_tea"); });
        };
        QTRY_VERIFY(connected());
    }

    void connectRefusedShowsTheServersMessage() {
        Rig rig;
        rig.f.server.on("POST", QStringLiteral("/api/clients/c3/accounts/connect/x"),
                        fake::Response::error(503, QStringLiteral("x_down"), QStringLiteral("X is not answering.")));
        ClientDetailState detail(nullptr, rig.state);
        detail.setClientId(QStringLiteral("c3"));
        fake::await(detail.connectTask(QStringLiteral("x")));
        QCOMPARE(Feedback::instance()->message(), QStringLiteral("X is not answering."));
        QVERIFY(Feedback::instance()->error());
        // A refused connect has no page to show, so the launcher must not be called at all.
        QVERIFY(rig.f.messenger.callsOn(QString::fromLatin1(channels::urlLauncher)).isEmpty());
    }

    void disconnectAsksFirst() {
        Rig rig;
        ClientDetailState detail(nullptr, rig.state);
        detail.setClientId(QStringLiteral("c1"));
        QTRY_COMPARE(detail.accounts().size(), 2);
        const Account first = detail.accounts().first();
        const QString path = QStringLiteral("/api/clients/c1/accounts/") + first.id;

        // This listener only notes the title and stays connected for both questions, while
        // answerConfirm adds one that answers once. It is connected first, so the title is noted
        // before the answer lets the task go on.
        QString asked;
        QObject::connect(Feedback::instance(), &Feedback::confirmRequested, rig.state,
                         [&](int, const QString &, const QString &, const QString &title) { asked = title; });
        // The answer no comes first, so that the empty list of DELETE requests shows the question
        // really holds the action back.
        rig.answerConfirm(false);
        fake::await(detail.disconnectTask(first.id));
        QCOMPARE(asked, QStringLiteral("Disconnect @") + first.handle + QStringLiteral("?"));
        QVERIFY(rig.sent("DELETE", path).isEmpty());

        rig.answerConfirm(true);
        fake::await(detail.disconnectTask(first.id));
        QCOMPARE(rig.sent("DELETE", path).size(), 1);
        // A disconnected account is not removed from the cache but changes its status, so it can
        // still be found by its id.
        QTRY_COMPARE(rig.state->accountByIdProvider(first.id)->current()->status, QStringLiteral("disconnected"));
    }

    void archiveAndRestore() {
        Rig rig;
        ClientDetailState detail(nullptr, rig.state);
        detail.setClientId(QStringLiteral("c4"));
        QVERIFY(!detail.archived());
        ClientListState list(nullptr, rig.state);
        QVERIFY(list.active()->indexOf(QStringLiteral("c4")) >= 0);
        QCOMPARE(list.archived()->count(), 1);  // the seeded archived client

        // The call is not awaited, so its effect is watched through the detail and both lists. The
        // client has to turn up among the archived ones and be gone from the active ones.
        detail.toggleArchived();
        QTRY_VERIFY(detail.archived());
        QTRY_VERIFY(list.archived()->indexOf(QStringLiteral("c4")) >= 0);
        QCOMPARE(list.active()->indexOf(QStringLiteral("c4")), -1);
        // Restored while the archive's sync may still run: the change still reaches the cache.
        detail.toggleArchived();
        QTRY_VERIFY(!detail.archived());
        const auto patches = rig.sent("PATCH", QStringLiteral("/api/clients/c4"));
        // Each toggle sends the archived flag alone and leaves the client's other fields out of
        // the request.
        QCOMPARE(patches.size(), 2);
        QCOMPARE(patches[0].jsonBody().dump(), json({{"archived", true}}).dump());
        QCOMPARE(patches[1].jsonBody().dump(), json({{"archived", false}}).dump());
    }

    void accountRows_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tone");
        QTest::newRow("connected") << "connected"
                                   << "Connected"
                                   << "success";
        QTest::newRow("expiring") << "expiring"
                                  << "Expiring soon"
                                  << "info";
        QTest::newRow("reconnect") << "reconnect_required"
                                   << "Reconnect needed"
                                   << "danger";
        // paused has no wording of its own and reads the same as disconnected, in the same neutral
        // tone.
        QTest::newRow("paused") << "paused"
                                << "Disconnected"
                                << "neutral";
        QTest::newRow("disconnected") << "disconnected"
                                      << "Disconnected"
                                      << "neutral";
    }
    void accountRows() {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QString, tone);
        QCOMPARE(ClientDetailState::statusLabel(status), label);
        QCOMPARE(ClientDetailState::statusTone(status), tone);
    }

    void accountSubtitles() {
        const QDateTime expiry(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC);
        // The subtitle has three forms, checked in turn: the platform with its expiry date, the
        // platform alone when the date is not valid, and an error text that takes the place of
        // both.
        QCOMPARE(ClientDetailState::accountSubtitle(QString(), QStringLiteral("Instagram"), expiry),
                 QStringLiteral("Instagram · access until Dec 14, 2026"));
        QCOMPARE(ClientDetailState::accountSubtitle(QString(), QStringLiteral("X"), QDateTime()), QStringLiteral("X"));
        QCOMPARE(ClientDetailState::accountSubtitle(QStringLiteral("Token revoked by Meta"),
                                                    QStringLiteral("Instagram"), expiry),
                 QStringLiteral("Token revoked by Meta"));
        // Local time decides the day (tests run in Europe/Berlin).
        const QDateTime lateUtc(QDate(2026, 12, 14), QTime(23, 30), Qt::UTC);
        // 23:30 UTC on 14 December is 00:30 on the 15th in Berlin, which is one hour ahead in
        // winter, so the later day is shown.
        QCOMPARE(ClientDetailState::accountSubtitle(QString(), QStringLiteral("X"), lateUtc),
                 QStringLiteral("X · access until Dec 15, 2026"));
    }

    void listSubtitlesAndHeader() {
        // The word stays in the plural for a count of one, and a zone without a slash is shown
        // whole.
        QCOMPARE(ClientListState::subtitle(1, QStringLiteral("UTC")), QStringLiteral("1 accounts · UTC"));
        Rig rig;
        ClientDetailState detail(nullptr, rig.state);
        // An unknown id is accepted and only makes exists false. The same object can then be
        // pointed at another client.
        detail.setClientId(QStringLiteral("nope"));
        QVERIFY(!detail.exists());
        detail.setClientId(QStringLiteral("c7"));
        QVERIFY(detail.exists());
        QVERIFY(detail.archived());
        QCOMPARE(detail.queueText(), QStringLiteral("Queue: 07:00"));
        QCOMPARE(detail.zoneShort(), QStringLiteral("London"));
        QVERIFY(
            detail.accountsFooter().contains(QStringLiteral("To let Old Quarry Bakery connect their own accounts")));
    }

    void linkListsShowOnlyLiveLinks() {
        Rig rig;
        LinksSectionState connect(nullptr, rig.state);
        // The kind is part of the request path, so it goes in before the client id: loading has
        // already begun when the last setter returns.
        connect.setItemName(QStringLiteral("Connect link"));
        connect.setKind(QStringLiteral("connect-links"));
        connect.setClientId(QStringLiteral("c1"));
        QVERIFY(connect.loading());
        QTRY_VERIFY(!connect.loading());
        QCOMPARE(field(connect.rows(), "title"), QStringList{"Connect your accounts"});  // the revoked one is left out
        QVERIFY(field(connect.rows(), "subtitle")[0].startsWith(QStringLiteral("Expires ")));
        QCOMPARE(connect.newLinkTitle(), QStringLiteral("New connect link"));

        LinksSectionState approval(nullptr, rig.state);
        approval.setItemName(QStringLiteral("Approval link"));
        approval.setKind(QStringLiteral("approval-links"));
        approval.setClientId(QStringLiteral("c1"));
        QTRY_COMPARE(approval.rows().size(), 2);
        // A link past its date stays in the list and is marked, whereas a revoked one is left out.
        QCOMPARE(field(approval.rows(), "subtitle")[1], QStringLiteral("Expired"));

        // A failed load is one error row with the server's message.
        rig.f.server.on("GET", QStringLiteral("/api/clients/c2/connect-links"),
                        fake::Response::error(500, QStringLiteral("internal"), QStringLiteral("Links are down.")));
        // A new client id makes the same object load again. After the failure, the rows of c1 must
        // not be left standing under c2.
        connect.setClientId(QStringLiteral("c2"));
        QTRY_VERIFY(connect.failed());
        QCOMPARE(connect.errorText(), QStringLiteral("Links are down."));
        QVERIFY(connect.rows().isEmpty());
    }

    void linkRecords_data() {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("revoked");
        QTest::newRow("null label") << QByteArray(
                                           R"({"id":"l1","label":null,"url":null,"expires_at":"2026-01-01T00:00:00Z"})")
                                    << "" << false;
        // A link counts as revoked when revoked_at holds a value. The row above has no such field
        // and the row below has it as null, and both mean a live link.
        QTest::newRow("revoked")
            << QByteArray(
                   R"({"id":"l1","label":"A","expires_at":"2026-01-01T00:00:00Z","revoked_at":"2025-12-01T00:00:00Z"})")
            << "A" << true;
        QTest::newRow("null revoked_at")
            << QByteArray(R"({"id":"l1","label":"A","expires_at":"2026-01-01T00:00:00Z","revoked_at":null})") << "A"
            << false;
    }
    void linkRecords() {
        QFETCH(QByteArray, object);
        QFETCH(QString, label);
        QFETCH(bool, revoked);
        const ShareLink link = ShareLink::fromJson(json::parse(object.toStdString()));
        QCOMPARE(link.label, label);
        QCOMPARE(link.revoked, revoked);
        // A null address is accepted, as the first row shows, but one of the wrong type is not:
        // the number 3 throws and is not read as an empty address.
        QVERIFY_THROWS_EXCEPTION(
            models::ModelError,
            ShareLink::fromJson(json::parse(R"({"id":"l1","url":3,"expires_at":"2026-01-01T00:00:00Z"})")));
        // A login without a name is shown by its e-mail address.
        QCOMPARE(ClientLogin::fromJson(json::parse(R"({"id":"u","email":"a@b.c","name":null,"status":"invited"})"))
                     .shownName(),
                 QStringLiteral("a@b.c"));
    }

    void newLinkIsShownOnceAndCopied() {
        Rig rig;
        SheetWindow window;
        LinksSectionState links(nullptr, rig.state);
        links.setItemName(QStringLiteral("Connect link"));
        links.setLabel(QStringLiteral("Connect your accounts"));
        links.setDays(7);
        links.setKind(QStringLiteral("connect-links"));
        links.setClientId(QStringLiteral("c1"));
        QTRY_COMPARE(links.rows().size(), 1);

        bool closed = false;
        // The lambda has no captures and takes what it needs as parameters. A coroutine copies its
        // parameters into its own frame, while captures would be gone with this temporary lambda
        // at the end of the statement. The task itself is not kept, so closed tells when it has
        // ended.
        [](LinksSectionState *s, QQuickItem *ctx, bool *done) -> QCoro::Task<> {
            co_await s->newLinkTask(ctx);
            *done = true;
        }(&links, window.context(), &closed);

        QTRY_COMPARE(rig.sent("POST", QStringLiteral("/api/clients/c1/connect-links")).size(), 1);
        const auto posts = rig.sent("POST", QStringLiteral("/api/clients/c1/connect-links"));
        QCOMPARE(QString::fromUtf8(posts[0].body), QStringLiteral(R"({"label":"Connect your accounts","days":7})"));
        QTRY_COMPARE(links.rows().size(), 2);  // fetched again

        QQuickItem *content = nullptr;
        // The lookup and the assignment sit inside the condition, so they are repeated on each try
        // and content holds the sheet that ended the wait.
        QTRY_VERIFY((content = sheetContent(QStringLiteral("oneTimeLink"))));
        const QString address = content->property("address").toString();
        QVERIFY2(address.startsWith(rig.f.server.url() + QStringLiteral("/c/")), qPrintable(address));
        QCOMPARE(content->property("subtitle").toString(), QStringLiteral("Valid for 7 days"));
        QCOMPARE(
            content->property("message").toString(),
            QStringLiteral("This is the only time the full link is shown. Send it to Blue Fern Studio privately."));

        QQuickItem *copy = itemsNamed(content, QStringLiteral("copyButton")).value(0);
        QVERIFY(copy);
        // Copying comes before Done, because Done closes the sheet and with it the only place that
        // shows the address.
        QMetaObject::invokeMethod(copy, "clicked");
        QCOMPARE(QGuiApplication::clipboard()->text(), address);
        QCOMPARE(Feedback::instance()->message(), QStringLiteral("Link copied"));

        QQuickItem *done = itemsNamed(content, QStringLiteral("doneButton")).value(0);
        QVERIFY(done);
        QMetaObject::invokeMethod(done, "clicked");
        QTRY_VERIFY(closed);
        // The list never shows the address.
        for (const QVariant &row : links.rows())
            QVERIFY(!row.toMap().values().contains(address));

        // Revoking takes it off the list without asking.
        const QString newest = field(links.rows(), "id").last();
        // The new link comes last in the rows, so this revokes it and leaves the seeded one: the
        // count goes from 2 back to 1.
        links.revoke(newest);
        QTRY_COMPARE(links.rows().size(), 1);
        QCOMPARE(rig.sent("DELETE", QStringLiteral("/api/connect-links/") + newest).size(), 1);
    }

    void loginsInviteNewLinkAndTurnOff() {
        Rig rig;
        SheetWindow window;
        LoginsSectionState logins(nullptr, rig.state);
        logins.setClientId(QStringLiteral("c1"));
        QTRY_COMPARE(logins.rows().size(), 2);
        // A login's title is its name, or the e-mail address when it has none. The subtitle
        // repeats the address and adds a remark when the invite is unused.
        QCOMPARE(field(logins.rows(), "title"), (QStringList{"Lena Hart", "marco@bluefern.example"}));
        QCOMPARE(field(logins.rows(), "subtitle"),
                 (QStringList{"lena@bluefern.example", "marco@bluefern.example · invite not used yet"}));

        // An invite with an empty name addresses the e-mail address.
        bool closed = false;
        [](LoginsSectionState *s, QQuickItem *ctx, bool *done) -> QCoro::Task<> {
            co_await s->sendInvite(ctx, QStringLiteral("  "), QStringLiteral(" ines@bluefern.example "));
            *done = true;
        }(&logins, window.context(), &closed);
        QTRY_COMPARE(rig.sent("POST", QStringLiteral("/api/clients/c1/users")).size(), 1);
        const auto invites = rig.sent("POST", QStringLiteral("/api/clients/c1/users"));
        // Both fields are trimmed: the name of two spaces becomes an empty string, which is still
        // sent, and the address loses the space at either end.
        QCOMPARE(QString::fromUtf8(invites[0].body), QStringLiteral(R"({"email":"ines@bluefern.example","name":""})"));
        QQuickItem *content = nullptr;
        QTRY_VERIFY((content = sheetContent(QStringLiteral("oneTimeLink"))));
        QCOMPARE(content->property("title").toString(), QStringLiteral("Login link"));
        QCOMPARE(content->property("subtitle").toString(), QStringLiteral("Valid for 7 days, works once"));
        QVERIFY(content->property("message").toString().startsWith(
            QStringLiteral("Send this to ines@bluefern.example privately.")));
        QVERIFY(content->property("address").toString().startsWith(rig.f.server.url() + QStringLiteral("/invite/")));
        QMetaObject::invokeMethod(itemsNamed(content, QStringLiteral("doneButton")).value(0), "clicked");
        QTRY_VERIFY(closed);
        QTRY_COMPARE(logins.rows().size(), 3);

        // Turning Lena off asks first, ends her sign-in and leaves only "New link".
        const QString lena = field(logins.rows(), "id")[0];
        // Signing in has to work first, so that the 401 below comes from turning the login off and
        // not from a wrong password.
        QCOMPARE(signInStatus(rig.f.server.url(), clientLoginEmail), 200);
        rig.answerConfirm(true);
        logins.turnOff(lena);
        // The row changes only after the DELETE has been answered and the list loaded again, so
        // waiting for it also makes sure that the server knows before the next sign-in is tried.
        QTRY_COMPARE(field(logins.rows(), "subtitle")[0], QStringLiteral("lena@bluefern.example · turned off"));
        QCOMPARE(logins.rows()[0].toMap().value("canTurnOff").toBool(), false);
        QCOMPARE(rig.sent("DELETE", QStringLiteral("/api/users/") + lena).size(), 1);
        QCOMPARE(signInStatus(rig.f.server.url(), clientLoginEmail), 401);

        // A new link turns her back on.
        closed = false;
        // The id is taken by value so that the coroutine keeps its own copy while it is suspended.
        [](LoginsSectionState *s, QQuickItem *ctx, QString id, bool *done) -> QCoro::Task<> {
            co_await s->newLinkTask(ctx, id);
            *done = true;
        }(&logins, window.context(), lena, &closed);
        QTRY_COMPARE(rig.sent("POST", QStringLiteral("/api/users/%1/invite").arg(lena)).size(), 1);
        // The sheet of the earlier invite has the same name and might still be current while it
        // closes, so the wait also asks for Lena's name in the message.
        QTRY_VERIFY((content = sheetContent(QStringLiteral("oneTimeLink"))) &&
                    content->property("message").toString().contains(QStringLiteral("Lena")));
        QVERIFY(
            content->property("message").toString().startsWith(QStringLiteral("Send this to Lena Hart privately.")));
        QCOMPARE(rig.sent("POST", QStringLiteral("/api/users/%1/invite").arg(lena)).size(), 1);
        QVERIFY(rig.sent("POST", QStringLiteral("/api/users/%1/invite").arg(lena))[0].body.isEmpty());
        QMetaObject::invokeMethod(itemsNamed(content, QStringLiteral("doneButton")).value(0), "clicked");
        QTRY_VERIFY(closed);
        QTRY_COMPARE(field(logins.rows(), "subtitle")[0],
                     QStringLiteral("lena@bluefern.example · invite not used yet"));
        // Making the new link is enough to let her sign in with her old password again; the link
        // has not been opened here.
        QCOMPARE(signInStatus(rig.f.server.url(), clientLoginEmail), 200);
    }

    // Scrolled down to the links and logins, the page stays where it is
    // through a new link, a revoke, an invite and turning a login off.
    void clientPageKeepsItsPlace() {
        Rig rig;
        // The window is only 450 high, so that the page is longer than its view and has room to
        // scroll.
        ClientPage p(QStringLiteral("c1"), 450);
        QVERIFY(p.page);
        // Both sections need their rows before the place is noted, as rows arriving later would
        // change the length of the page.
        QTRY_VERIFY(p.shown(QStringLiteral("loginRow")) && p.shown(QStringLiteral("linkRow")));
        QVERIFY(p.scrollTo(QStringLiteral("newLinkRow")));
        QTest::qWait(400);
        const qreal place = p.scrolled();
        // Makes sure that the page really has moved. At the very top, a page that jumps back to
        // its start would pass unnoticed.
        QVERIFY2(place > 100, qPrintable(QString::number(place)));
        // A jump could come with the reload that follows a change, not with the click, so the
        // position is read only after the server is quiet and the layout has had 300 ms. A
        // difference of less than one pixel counts as staying.
        const auto stays = [&] {
            rig.settle();
            QTest::qWait(300);
            return qAbs(p.scrolled() - place) < 1;
        };

        const int links = int(visibleItemsNamed(p.page, QStringLiteral("linkRow")).size());
        QVERIFY(sheets::click(p.onScreen(QStringLiteral("newLinkRow"))));
        QTRY_VERIFY(sheetContent(QStringLiteral("oneTimeLink")));
        QVERIFY(clickInSheet(QStringLiteral("doneButton")));
        QVERIFY(sheetClosed());
        QTRY_COMPARE(int(visibleItemsNamed(p.page, QStringLiteral("linkRow")).size()), links + 1);
        QVERIFY2(stays(), qPrintable(QStringLiteral("new link: %1 → %2").arg(place).arg(p.scrolled())));

        // Revokes the first link that is on screen, whichever it is, so only the number of rows is
        // checked: from links + 1 back to links. No answer is prepared, because revoking does not
        // ask.
        QVERIFY(sheets::click(p.onScreen(QStringLiteral("revokeButton"))));
        QTRY_COMPARE(int(visibleItemsNamed(p.page, QStringLiteral("linkRow")).size()), links);
        QVERIFY2(stays(), qPrintable(QStringLiteral("revoke: %1 → %2").arg(place).arg(p.scrolled())));

        const int logins = int(visibleItemsNamed(p.page, QStringLiteral("loginRow")).size());
        QVERIFY(p.scrollTo(QStringLiteral("inviteRow")));
        QTest::qWait(300);
        // Scrolling on to the invite row has moved the page on purpose, so the steps below compare
        // with a new position.
        const qreal atLogins = p.scrolled();
        QVERIFY(sheets::click(p.onScreen(QStringLiteral("inviteRow"))));
        QQuickItem *invite = sheets::openContent();
        QVERIFY(invite);
        // The click gives the field the focus; the keys that follow are sent to the window and
        // land wherever the focus is.
        QVERIFY(sheets::click(sheets::findIn(invite, QStringLiteral("emailField"))));
        sheets::type(&p.view, QStringLiteral("ines@bluefern.example"));
        QVERIFY(sheets::click(sheets::findIn(invite, QStringLiteral("inviteButton"))));
        QTRY_VERIFY(sheetContent(QStringLiteral("oneTimeLink")));
        QVERIFY(clickInSheet(QStringLiteral("doneButton")));
        QVERIFY(sheetClosed());
        QTRY_COMPARE(int(visibleItemsNamed(p.page, QStringLiteral("loginRow")).size()), logins + 1);
        rig.settle();
        QTest::qWait(300);
        QVERIFY2(qAbs(p.scrolled() - atLogins) < 1,
                 qPrintable(QStringLiteral("invite: %1 → %2").arg(atLogins).arg(p.scrolled())));

        // The answer has to be ready before the click, which raises the question.
        rig.answerConfirm(true);
        QVERIFY(sheets::click(p.onScreen(QStringLiteral("turnOffLogin"))));
        // The test does not know whose button it clicked, so a DELETE for whichever login counts.
        QTRY_VERIFY(std::any_of(rig.f.server.requests().begin(), rig.f.server.requests().end(), [](const auto &r) {
            return r.method == "DELETE" && r.path.startsWith(QStringLiteral("/api/users/"));
        }));
        // The invite brought the rows to logins + 1. Turning one off takes away its button but not
        // its row, so with two logins at first there are three rows and two buttons now.
        QTRY_VERIFY(visibleItemsNamed(p.page, QStringLiteral("turnOffLogin")).size() == logins);
        rig.settle();
        QTest::qWait(300);
        QVERIFY2(qAbs(p.scrolled() - atLogins) < 1,
                 qPrintable(QStringLiteral("turn off: %1 → %2").arg(atLogins).arg(p.scrolled())));
    }

    // The archive row's title sits in the middle of its row, as every row's does.
    void archiveRowTitleIsCentred() {
        Rig rig;
        // At 1600 high the archive row near the end of the page is on screen without scrolling.
        ClientPage p(QStringLiteral("c1"), 1600);
        QVERIFY(p.page);
        QTRY_VERIFY(p.shown(QStringLiteral("loginRow")));
        QTRY_VERIFY(p.onScreen(QStringLiteral("archiveRow")));
        QQuickItem *row = p.onScreen(QStringLiteral("archiveRow"));
        QVERIFY(row);
        QQuickItem *title = visibleItemsNamed(row, QStringLiteral("tileTitle")).value(0);
        QVERIFY(title);
        QCOMPARE(title->property("text").toString(), QStringLiteral("Archive client"));
        // A title this wide has been laid out across its row; one that is still without a size
        // would make the comparison of centres meaningless.
        QVERIFY(title->width() > row->width() / 2);
        // An item's own coordinates start at its parent, so both boxes are mapped to the scene
        // before their centres are compared. Less than one pixel of difference is allowed for
        // rounding.
        const QRectF rowBox = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        const QRectF titleBox = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
        QVERIFY2(qAbs(titleBox.center().y() - rowBox.center().y()) < 1,
                 qPrintable(QStringLiteral("title centre %1, row centre %2, row height %3")
                                .arg(titleBox.center().y())
                                .arg(rowBox.center().y())
                                .arg(rowBox.height())));
    }

    // Renamed in its editor, the client's new name reaches the logins footer at once.
    void loginsFooterFollowsARename() {
        Rig rig;
        ClientPage p(QStringLiteral("c1"));
        QVERIFY(p.page);
        // The old name has to be there first, so that the text compared at the end is known to
        // come from the rename.
        QTRY_VERIFY(p.loginsFooter().startsWith(QStringLiteral("People at Blue Fern Studio who")));
        QVERIFY(sheets::click(p.shown(QStringLiteral("editButton"))));
        QQuickItem *editor = sheets::openContent();
        QVERIFY(editor);
        QQuickItem *name = sheets::findIn(editor, QStringLiteral("nameField"));
        QVERIFY(sheets::click(name));
        // End puts the cursor behind the last letter, wherever the click had placed it. Seven
        // backspaces take " Studio" off "Blue Fern Studio", and the text typed next makes it "Blue
        // Fern Co".
        QTest::keyClick(&p.view, Qt::Key_End);
        for (int i = 0; i < int(QStringLiteral(" Studio").size()); ++i)
            QTest::keyClick(&p.view, Qt::Key_Backspace);
        sheets::type(&p.view, QStringLiteral(" Co"));
        QVERIFY(sheets::click(sheets::findIn(editor, QStringLiteral("saveButton"))));
        QVERIFY(sheetClosed());
        // The footer names the client twice, so the whole text is compared to catch one name that
        // stays behind.
        QTRY_COMPARE(p.loginsFooter(),
                     QStringLiteral("People at Blue Fern Co who can sign in to Marrowby and manage only Blue Fern Co: "
                                    "posts, scheduling, publishing and accounts. They never see other clients, costs "
                                    "or your notes."));
    }

    void pagesShowStaffSectionsToStaffOnly_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("staff");
        QTest::newRow("staff") << staffEmail << true;
        QTest::newRow("client login") << clientLoginEmail << false;
    }
    void pagesShowStaffSectionsToStaffOnly() {
        QFETCH(QString, email);
        QFETCH(bool, staff);
        Rig rig(email);
        // The test rows depend on the server's information, and the checks for them below do not
        // wait, so it has to be there before the page is built.
        QTRY_VERIFY(serverInfoProvider(rig.state)->hasValue());

        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(900, 1600);
        view.setInitialProperties({{QStringLiteral("clientId"), QStringLiteral("c1")}});
        view.setSource(views::url(QStringLiteral("Clients"), QStringLiteral("ClientDetailPage")));
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(QDebug::toString(view.errors())));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QQuickItem *page = view.rootObject();
        // A missing item and a hidden one both give false, so the page is free to leave a section
        // out or just hide it.
        const auto shown = [&](const char *name) {
            QQuickItem *item = itemsNamed(page, QString::fromLatin1(name)).value(0);
            return item && item->isVisible();
        };
        QVERIFY(shown("accountsSection"));
        QVERIFY(shown("connectLinksSection"));
        QVERIFY(shown("approvalLinksSection"));
        QVERIFY(shown("editButton"));
        QCOMPARE(shown("testInstagram"), staff);
        QCOMPARE(shown("testX"), staff);
        QCOMPARE(shown("notesSection"), staff);  // a client login never sees the agency's notes
        QCOMPARE(shown("archiveSection"), staff);
        QTRY_COMPARE(shown("loginsSection"), staff);
        QTRY_COMPARE(int(itemsNamed(page, QStringLiteral("accountRow")).size()), 2);
        // Hiding the section is not enough: for a client login the page must not even ask for the
        // list, which the server would refuse.
        if (!staff)
            QVERIFY(rig.sent("GET", QStringLiteral("/api/clients/c1/users")).isEmpty());

        // The list offers no new client to a client login, not even when empty.
        QQuickView listView;
        listView.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        listView.setResizeMode(QQuickView::SizeRootObjectToView);
        listView.resize(900, 900);
        listView.setSource(views::url(QStringLiteral("Clients"), QStringLiteral("ClientsListPage")));
        QVERIFY2(listView.status() == QQuickView::Ready, qPrintable(QDebug::toString(listView.errors())));
        listView.show();
        QVERIFY(QTest::qWaitForWindowExposed(&listView));
        QQuickItem *list = listView.rootObject();
        QQuickItem *add = itemsNamed(list, QStringLiteral("addClientButton")).value(0);
        // The button may be missing or hidden for a client login; the null check lets both count
        // as not shown.
        QCOMPARE(add && add->isVisible(), staff);
        QTRY_VERIFY(!itemsNamed(list, QStringLiteral("clientRow")).isEmpty());
        int seededActive = 0;
        // The expected number comes from the backend's own records, so it follows the seed data. A
        // record without the archived key counts as active. A client login sees one row however
        // many there are.
        for (const json &c : rig.backend->clientRecords())
            seededActive += c.value("archived", false) ? 0 : 1;
        QTRY_COMPARE(int(itemsNamed(list, QStringLiteral("clientRow")).size()), staff ? seededActive : 1);
        QCOMPARE(itemsNamed(list, QStringLiteral("clientRow"))[0]->property("subtitle").toString(),
                 QStringLiteral("2 accounts · Berlin"));
    }

    void clientLoginSeesOnlyItsOwnClient() {
        Rig rig(clientLoginEmail);
        QVERIFY(rig.state->isClientProvider());
        QCOMPARE(rig.state->meProvider()->clientId(), QStringLiteral("c1"));

        ClientListState list(nullptr, rig.state);
        QVERIFY(!list.canAdd());
        QCOMPARE(list.active()->count(), 1);
        QCOMPARE(list.active()->idAt(0), QStringLiteral("c1"));
        QCOMPARE(list.archived()->count(), 0);

        ClientDetailState detail(nullptr, rig.state);
        detail.setClientId(QStringLiteral("c1"));
        // The server does run dry here, so the test rows are hidden because of the login's role
        // and for no other reason.
        QTRY_VERIFY(detail.dryRun());
        QVERIFY(!detail.showsTestRows());
        QVERIFY(!detail.showsStaffSections());
        QCOMPARE(detail.accountsFooter(), QStringLiteral("Instagram accounts must be Business or Creator accounts."));

        // The editor has no notes, and a save never carries them.
        ClientEditorState editor(nullptr, rig.state);
        editor.setClient(rig.cachedClient(QStringLiteral("c1")));
        QVERIFY(!editor.showsNotes());
        // Changes something this login may edit, so that the save has a reason to send its PATCH.
        editor.addTime(21, 0);
        QVERIFY(fake::await(editor.saveTask()));
        const auto patch = rig.sent("PATCH", QStringLiteral("/api/clients/c1"));
        QCOMPARE(patch.size(), 1);
        // The key has to be absent and not just empty: an empty value would ask the server to
        // replace notes that this login cannot see.
        QVERIFY(!patch[0].jsonBody().contains("notes"));

        // Every clients route leads to its own client.
        Router *router = RouterProvider::router(rig.state);
        for (const QString &to : {QStringLiteral("/settings/clients"), QStringLiteral("/settings/clients/c2"),
                                  QStringLiteral("/settings/clients/c1")}) {
            // go reports success for a redirected route as well, so the location is what shows
            // where it led. The list, another client's page and its own page all end at c1, while
            // /settings below is left as it is.
            QVERIFY(router->go(to));
            QCOMPARE(router->location(), QStringLiteral("/settings/clients/c1"));
        }
        QVERIFY(router->go(QStringLiteral("/settings")));
        QCOMPARE(router->location(), QStringLiteral("/settings"));

        // The server refuses the staff-only endpoints.
        ApiClient *api = rig.state->apiProvider();
        for (const auto &[method, path] :
             std::vector<std::pair<QByteArray, QString>>{{"GET", QStringLiteral("/api/clients/c1/users")},
                                                         {"POST", QStringLiteral("/api/clients")},
                                                         {"POST", QStringLiteral("/api/clients/c1/accounts/dev")}}) {
            // The status stays 0 when a call goes through, so an endpoint that lets the login in
            // fails the comparison with 403. The body below holds fields for both POST endpoints,
            // which lets one call serve the two.
            int status = 0;
            try {
                if (method == "GET")
                    fake::await(api->get(path));
                else
                    fake::await(api->post(path, json({{"name", "x"}, {"platform", "x"}, {"handle", "h"}})));
            } catch (const ApiException &e) {
                status = e.status();
            }
            QCOMPARE(status, 403);
        }
    }

    // The router is there before anyone signs in; a client login that reaches
    // the clients list before its person has loaded is sent on to its own
    // client once it has.
    void clientLoginBeforeItsPersonLoadedReachesItsClient() {
        // Rig is not used here because it returns only once the person has loaded, and this test
        // needs the router to move before that.
        fake::StateFixture f;
        fake::installSeededBackend(f.server);
        AppState *state = &f.start(f.server.url());
        Router *router = RouterProvider::router(state);
        fake::await(state->authProvider()->signIn(clientLoginEmail, QStringLiteral("marrowby"), f.server.url(), false,
                                                  QString()));
        QVERIFY(router->go(QStringLiteral("/settings/clients")));
        // The location is waited for, as the redirect can only follow when the person, and with it
        // the client id, is known.
        QTRY_COMPARE(router->location(), QStringLiteral("/settings/clients/c1"));
        QCOMPARE(state->meProvider()->clientId(), QStringLiteral("c1"));
        // Lets the running sync end before the fixture goes away.
        QTRY_VERIFY(!state->repoProvider()->syncing());
    }

    // In the signed-in window, the switcher's "Manage" lands staff on the
    // clients list and a client login on its own client's page.
    void switcherManageLandsOnTheClientsPage_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("location");
        QTest::newRow("staff") << staffEmail << "ClientsScreen"
                               << "/settings/clients";
        QTest::newRow("client login") << clientLoginEmail << "ClientDetailScreen"
                                      << "/settings/clients/c1";
    }
    void switcherManageLandsOnTheClientsPage() {
        QFETCH(QString, email);
        QFETCH(QString, screen);
        QFETCH(QString, location);
        Rig rig(email);
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1280, 800);
        // Loads the whole shell and not a single page, because the switcher, the router and the
        // settings tab have to work together here.
        view.setSource(views::url(QStringLiteral("Shell"), QStringLiteral("TamberApp")));
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(QDebug::toString(view.errors())));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(!itemsNamed(view.contentItem(), QStringLiteral("clientSwitcherButton")).isEmpty());

        QQuickItem *button = itemsNamed(view.contentItem(), QStringLiteral("clientSwitcherButton")).value(0);
        // The button's action is called directly, without a mouse event, and so is the action of
        // the sheet's Manage entry below.
        button->property("tap").value<QJSValue>().call();
        QTRY_VERIFY(sheetContent(QStringLiteral("manageAction")));
        QQuickItem *manage = sheetContent(QStringLiteral("manageAction"));
        manage->property("action").value<QJSValue>().call();
        // Manage has to close the switcher as well as move the router, so the closing is waited
        // for before the location is checked.
        QTRY_VERIFY(!ClientSwitcher::instance()->isOpen());

        Router *router = RouterProvider::router(rig.state);
        QTRY_COMPARE(router->location(), location);
        QQuickItem *settings = itemsNamed(view.contentItem(), QStringLiteral("branch4")).value(0);
        QVERIFY(settings);
        // The router's location alone does not show that the page is there, so the item on top of
        // the settings tab is checked by its object name. It is read anew on each try, and no item
        // gives an empty name.
        const auto top = [&] {
            auto *page = settings->property("currentItem").value<QQuickItem *>();
            return page ? page->objectName() : QString();
        };
        QTRY_COMPARE(top(), screen);
    }
};

QTEST_MAIN(TestClientsAdmin)
#include "tst_clients_admin.moc"
