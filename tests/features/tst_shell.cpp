#include "base/async.h"
#include "base/local_notifier.h"
#include "base/view_urls.h"
#include "core/theme/theme.h"
#include "core/widgets/feedback.h"
#include "core/widgets/marks.h"
#include "data/api/token_store.h"
#include "data/cache/app_db.h"
#include "data/models.h"
#include "data/repository.h"
#include "features/activity/presence_data.h"
#include "features/calendar/calendar_state.h"
#include "features/clients/client_switcher.h"
#include "features/inbox/inbox_screen_state.h"
#include "features/inbox_rig.h"
#include "features/shell/shell_controller.h"
#include "state/navigation/router.h"
#include "state/navigation/router_provider.h"
#include "state/providers.h"
#include "support/await.h"
#include "support/fail_on_warnings.h"
#include "support/fake_server.h"
#include "support/memory_messenger.h"
#include "support/repository_fixture.h"
#include "ui/user_input.h"
#include "ui/visual_tree.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QQmlIncubationController>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQmlComponent>
#include <QQuickView>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

using fake::Response;

namespace {

// The application state over a cache in a temporary folder, the loopback
// fake server and an in-memory host, with TamberApp shown in a view.
struct ShellFixture {
    QTemporaryDir dir;
    fake::FakeServer server;
    fake::MemoryMessenger messenger;
    TokenStore tokens{&messenger};
    std::unique_ptr<AppDb> db;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QQuickView> view;
    fake::ManualScheduler retries;
    QVariantList menus;       // every "setMenu" the host got
    QStringList menuMethods;  // every call on the menu channel

    explicit ShellFixture(bool signedIn = true) {
        server.listen();
        server.on("GET", QStringLiteral("/api/clients"), Response::ofJson(200, json::array()));
        server.on("GET", QStringLiteral("/api/clients/-/accounts"), Response::ofJson(200, json::array()));
        server.on("GET", QStringLiteral("/api/posts"), Response::ofJson(200, fake::page(json::array())));
        server.on("GET", QStringLiteral("/api/events"), Response::stream());
        server.on("GET", QStringLiteral("/api/inbox"), Response::ofJson(200, fake::page(json::array())));
        server.setFallback([](const fake::Request &) { return Response::ofJson(200, json::object()); });
        messenger.registerChannel(QString::fromLatin1(channels::menu),
                                  [this](QString method, QVariant arguments) -> QCoro::Task<QVariant> {
                                      menuMethods << method;
                                      if (method == QLatin1String("setMenu"))
                                          menus << arguments;
                                      co_return QVariant();
                                  });
        if (signedIn) {
            json t = json::object();
            t["access_token"] = "a1";
            t["access_expires_at"] = models::formatInstant(Instant::now().plusSeconds(36000)).toStdString();
            t["refresh_token"] = "r1";
            t["session_id"] = "s1";
            fake::await(tokens.save(t));
        }
        db = std::make_unique<AppDb>(dir.filePath(QStringLiteral("cache.sqlite")));
        AppSettings settings;
        settings.serverUrl = server.url();
        state = std::make_unique<AppState>(db.get(), &tokens, settings, &messenger);
        state->repoProvider()->setScheduler(retries.scheduler());
    }

    ~ShellFixture() {
        // A detail still being built when the test ends finishes first, as
        // it would while a person looks at it.
        if (view && view->engine()->incubationController()) {
            QDeadlineTimer deadline(5000);
            while (view->engine()->incubationController()->incubatingObjectCount() > 0 && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        view.reset();
        state.reset();
        db.reset();
    }

    QQuickItem *show(int width, int height = 800) {
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(width, height);
        view->setSource(views::url(QStringLiteral("Shell"), QStringLiteral("TamberApp")));
        if (!view->errors().isEmpty())
            qWarning() << view->errors();
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view->rootObject();
    }

    Router *router() { return RouterProvider::router(state.get()); }

    // By the visual tree: items a Repeater makes are not QObject children.
    static QQuickItem *findItem(QQuickItem *item, const QString &name) {
        if (!item)
            return nullptr;
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findItem(child, name))
                return found;
        return nullptr;
    }

    QQuickItem *find(const QString &name) { return view ? findItem(view->rootObject(), name) : nullptr; }
    // Sheets and tooltips live in the window's overlay, outside the root view.
    QQuickItem *findInWindow(const QString &name) { return view ? findItem(view->contentItem(), name) : nullptr; }

    ShellController *controller() {
        QQuickItem *shell = find(QStringLiteral("appShell"));
        return shell ? shell->property("controller").value<ShellController *>() : nullptr;
    }

    void addClient(const QString &id, const QString &name) {
        const Client client = Client::fromJson(fake::serverClient(id, name));
        fake::await(db->upsertAll({CachedEntity{QStringLiteral("client"), client.id, std::nullopt, std::nullopt,
                                                std::nullopt, client.toJson()}}));
    }

    // A click in the middle of the named item, as a user gives it.
    bool click(const QString &name) {
        QQuickItem *item = find(name);
        if (!item)
            return false;
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, input::middleOf(item).toPoint());
        return true;
    }

    // Clicks the Settings tab, and returns once its screen shows and the
    // switch has drawn its last frame.
    bool showSettings() {
        if (!click(QStringLiteral("sideItem4")) ||
            !QTest::qWaitFor([&] { return topScreen(find(QStringLiteral("branch4"))) == QLatin1String("SettingsScreen"); }))
            return false;
        waitUntilQuiet();
        return true;
    }

    // Waits until 300 ms pass with no frame drawn, for 3 s at most; gives
    // the milliseconds it took.
    qint64 waitUntilQuiet() {
        QSignalSpy drawn(view.get(), &QQuickWindow::frameSwapped);
        QElapsedTimer since;
        since.start();
        qsizetype seen = -1;
        while (drawn.count() != seen && since.elapsed() < 3000) {
            seen = drawn.count();
            QTest::qWait(300);
        }
        return since.elapsed();
    }

    // Off the window: a pointer left over a button hovers the next test's
    // window there, whose engine (a second in the process; the app has one)
    // then fails to make the hover tint ("Cannot find member data").
    void pointerAway() { QTest::mouseMove(view.get(), QPoint(-50, -50)); }

    QString shownText(const QString &name) {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item->property("text").toString() : QString();
    }

    // The screen of the page on top of a stack view (pages are named after it).
    static QString topScreen(QQuickItem *stack) {
        auto *top = stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
        return top ? top->objectName() : QString();
    }
};

// Sets a timer's length to 20 ms until the guard goes.
auto shortened(int &ms) {
    const int was = std::exchange(ms, 20);
    return qScopeGuard([&ms, was] { ms = was; });
}

double visibleWidth(QQuickItem *item) { return item && item->isVisible() ? item->width() : 0; }

}  // namespace

class TestShell : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Animations end at once: geometry is final as soon as it is set.
        qputenv("MARROWBY_REDUCED_MOTION", "1");
        qputenv("MARROWBY_COLOR_SCHEME", "light");
        theme::loadFonts();
    }

    void init() {
        fake::failOnWarnings();
        Feedback::instance()->hideNotice();
    }

    void layout_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sidebar");
        QTest::addColumn<double>("inspector");
        QTest::newRow("699") << 699 << false << 0.0;
        QTest::newRow("700") << 700 << true << 0.0;
        QTest::newRow("1099") << 1099 << true << 0.0;
        QTest::newRow("1100") << 1100 << true << 380.0;
        QTest::newRow("1400") << 1400 << true << 440.0;
    }

    // Sidebar from 700, tab bar below; the inspector from 1100 with a
    // selected post, 440 wide from 1400.
    void layout() {
        QFETCH(int, width);
        QFETCH(bool, sidebar);
        QFETCH(double, inspector);
        ShellFixture f;
        f.state->selectedPostIdProvider()->setPostIdText(QStringLiteral("p1"));
        QVERIFY(f.show(width));
        QTRY_VERIFY(f.find(QStringLiteral("appShell")));

        QQuickItem *side = f.find(QStringLiteral("sidebar"));
        QCOMPARE(side != nullptr, sidebar);
        QCOMPARE(f.find(QStringLiteral("tabBar")) != nullptr, !sidebar);
        if (side)
            QCOMPARE(side->width(), 248.0);
        QQuickItem *pane = f.find(QStringLiteral("inspector"));
        QTRY_COMPARE(visibleWidth(pane), inspector);
        QQuickItem *branches = f.find(QStringLiteral("branches"));
        // Each divider is a hairline: one device pixel here, not the half
        // pixel that would not be drawn.
        const double line = Marks::hairline(f.view->devicePixelRatio());
        const double expected = width - (sidebar ? 248 + line : 0) - (inspector > 0 ? inspector + line : 0);
        QCOMPARE(branches->width(), expected);

        if (inspector > 0) {
            auto *close = f.find(QStringLiteral("closeDetails"));
            QVERIFY(close);
            QVERIFY(close->property("tooltip").toString() == QStringLiteral("Close details"));
            QMetaObject::invokeMethod(f.controller(), "closeDetails");
            QVERIFY(!f.state->selectedPostIdProvider()->hasPost());
            QTRY_COMPARE(visibleWidth(pane), 0.0);
        }
    }

    // A detail closed while its file still loads goes quietly: the load
    // that finishes after its pane has gone makes nothing.
    void detailClosedWhileItLoads() {
        ShellFixture f;
        QVERIFY(f.show(1400));
        QTRY_VERIFY(f.find(QStringLiteral("appShell")));
        f.state->selectedPostIdProvider()->setPostIdText(QStringLiteral("p1"));
        QTRY_VERIFY(f.find(QStringLiteral("closeDetails")));
        QMetaObject::invokeMethod(f.controller(), "closeDetails");
        QTRY_VERIFY(!f.find(QStringLiteral("closeDetails")));
        // The same file loaded again is ready only once the first load is done.
        QQmlComponent loaded(f.view->engine(), views::url(QStringLiteral("Posts"), QStringLiteral("PostDetail")),
                             QQmlComponent::Asynchronous);
        QTRY_VERIFY(!loaded.isLoading());
        QCoreApplication::processEvents();
    }

    // Each tab keeps its pages while another is shown and across the 700
    // breakpoint; choosing the current tab again goes back to its first page.
    void branchesKeepTheirStacks() {
        ShellFixture f;
        QVERIFY(f.show(900));
        QTRY_VERIFY(f.find(QStringLiteral("appShell")));
        ShellController *shell = f.controller();
        QVERIFY(shell);
        QCOMPARE(f.router()->location(), QStringLiteral("/calendar"));
        QTRY_COMPARE(ShellFixture::topScreen(f.find(QStringLiteral("branch0"))), QStringLiteral("CalendarScreen"));
        QVERIFY(!f.find(QStringLiteral("branch4")));  // built when first shown

        shell->go(4);
        QVERIFY(f.router()->push(QStringLiteral("/settings/clients")));
        QTRY_COMPARE(ShellFixture::topScreen(f.find(QStringLiteral("branch4"))), QStringLiteral("ClientsScreen"));
        QQuickItem *clients = f.find(QStringLiteral("branch4"))->property("currentItem").value<QQuickItem *>();

        shell->go(0);
        f.view->resize(600, 800);
        QTRY_VERIFY(f.find(QStringLiteral("tabBar")));
        shell->go(4);
        QCOMPARE(f.router()->location(), QStringLiteral("/settings/clients"));
        QCOMPARE(f.find(QStringLiteral("branch4"))->property("currentItem").value<QQuickItem *>(), clients);

        shell->go(4);
        QCOMPARE(f.router()->location(), QStringLiteral("/settings"));
        QTRY_COMPARE(ShellFixture::topScreen(f.find(QStringLiteral("branch4"))), QStringLiteral("SettingsScreen"));
    }

    void listGoesQuietAfterItsWidthChanges_data() {
        QTest::addColumn<bool>("byClick");
        QTest::newRow("a post opened beside the list") << true;
        QTest::newRow("the window widened") << false;
    }

    // Once the posts list has taken a new width (the inspector opening
    // beside it, the window made wider) the window stops drawing: nothing it
    // shows moves. Motion is reduced here, so nothing else animates at all.
    void listGoesQuietAfterItsWidthChanges() {
        QFETCH(bool, byClick);
        ShellFixture f;
        f.server.on("GET", QStringLiteral("/api/clients"),
                    Response::ofJson(200, json::array({fake::serverClient(QStringLiteral("c1"), QStringLiteral("Acme"))})));
        json posts = json::array();
        for (int i = 1; i <= 6; ++i)
            posts.push_back(fake::serverPost(QStringLiteral("p%1").arg(i), QStringLiteral("c1"),
                                             QStringLiteral("scheduled"), 1, Instant::now().plusSeconds(3600 * i),
                                             Instant::now(), QStringLiteral("Post number %1").arg(i)));
        f.server.on("GET", QStringLiteral("/api/posts"), Response::ofJson(200, fake::page(posts)));
        QVERIFY(f.show(1400));
        QTRY_VERIFY(f.find(QStringLiteral("sidebar")));
        QVERIFY(f.click(QStringLiteral("sideItem1")));
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = ShellFixture::findItem(f.find(QStringLiteral("branch1")), QStringLiteral("postRowContent"))));
        QQuickItem *branches = f.find(QStringLiteral("branches"));
        const double before = branches->width();
        if (byClick) {
            QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, input::middleOf(row).toPoint());
            QTRY_VERIFY(f.find(QStringLiteral("detailCaption")));
        } else {
            f.view->resize(2600, 800);
        }
        QTRY_VERIFY(branches->width() != before);
        // A highlight gliding over the new width would take a second or more.
        const qint64 took = f.waitUntilQuiet();
        QVERIFY2(took < 1200, qPrintable(QStringLiteral("still drawing %1 ms on").arg(took)));
        f.pointerAway();
    }

    // A tab out of view leaves its times as they are: moving them on would
    // make the window draw though nothing it shows changed. Shown again, the
    // tab tells them against the present.
    void tabOutOfViewDrawsNoTimeChange() {
        const auto restore = shortened(InboxScreenState::relabelMs);
        ShellFixture f;
        // A minute old a few seconds from now (room for a loaded machine to
        // show it first): "now" until then, its time after.
        const Instant at = Instant::now().plusMillis(-55000);
        const json thread = fake::listedThread("t1", "c1", models::formatInstant(at).toStdString());
        f.server.on("GET", QStringLiteral("/api/inbox"), Response::ofJson(200, json{{"items", json::array({thread})}}));
        QVERIFY(f.show(900));
        QTRY_VERIFY(f.find(QStringLiteral("sidebar")));
        QVERIFY(f.click(QStringLiteral("sideItem2")));
        QTRY_COMPARE(f.shownText(QStringLiteral("threadWhen")), QStringLiteral("now"));
        QVERIFY(f.showSettings());
        // Past the minute, and many relabels later.
        QSignalSpy drawn(f.view.get(), &QQuickWindow::frameSwapped);
        const std::int64_t left = (at.plusMillis(60000).micros() - Instant::now().micros()) / 1000;
        QTest::qWait(int(std::max<std::int64_t>(left, 0)) + 300);
        QCOMPARE(drawn.count(), 0);
        QVERIFY(f.click(QStringLiteral("sideItem2")));
        QTRY_COMPARE(f.shownText(QStringLiteral("threadWhen")), inbox::when(at, QDateTime::currentDateTime()));
        QVERIFY(f.shownText(QStringLiteral("threadWhen")) != QLatin1String("now"));
        f.pointerAway();
    }

    // The same for the activity tab's presence strip and its minute's tick,
    // which asks the server again: out of view it tells nothing, and shown
    // again it shows what the server said meanwhile.
    void presenceOutOfViewDrawsNoTick() {
        const auto restore = shortened(LiveTick::intervalMs);
        ShellFixture f;
        f.server.on("GET", QStringLiteral("/api/presence/now"),
                    Response::ofJson(200, json{{"online", true}, {"device", "Desk"}}));
        QVERIFY(f.show(900));
        QTRY_VERIFY(f.find(QStringLiteral("sidebar")));
        QVERIFY(f.click(QStringLiteral("sideItem3")));
        QTRY_COMPARE(f.shownText(QStringLiteral("presenceStatus")), QStringLiteral("Online now · Desk"));
        QVERIFY(f.showSettings());
        f.server.on("GET", QStringLiteral("/api/presence/now"),
                    Response::ofJson(200, json{{"online", true}, {"device", "Laptop"}}));
        QSignalSpy drawn(f.view.get(), &QQuickWindow::frameSwapped);
        const qsizetype asked = f.server.requestsTo("GET", QStringLiteral("/api/presence/now")).size();
        QTRY_VERIFY(f.server.requestsTo("GET", QStringLiteral("/api/presence/now")).size() >= asked + 5);
        QCOMPARE(drawn.count(), 0);
        QVERIFY(f.click(QStringLiteral("sideItem3")));
        QTRY_COMPARE(f.shownText(QStringLiteral("presenceStatus")), QStringLiteral("Online now · Laptop"));
        f.pointerAway();
    }

    // And for the calendar's now line as a post's time passes: out of view it
    // stays before the post, shown again it is past it.
    void calendarOutOfViewKeepsItsNowLine() {
        const auto restore = shortened(CalendarState::nowTickMs);
        ShellFixture f;
        // Due once the calendar has shown it and gone out of view, on a loaded
        // machine too.
        const Instant due = Instant::now().plusMillis(5000);
        f.server.on("GET", QStringLiteral("/api/clients"),
                    Response::ofJson(200, json::array({fake::serverClient(QStringLiteral("c1"), QStringLiteral("Acme"))})));
        f.server.on("GET", QStringLiteral("/api/posts"),
                    Response::ofJson(200, fake::page(json::array({fake::serverPost(
                                              QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("scheduled"), 1,
                                              due, Instant::now())}))));
        QVERIFY(f.show(900));
        // Whether the now line shows under the post; none while neither shows.
        auto lineUnderPost = [&]() -> std::optional<bool> {
            QQuickItem *line = visibleItemsNamed(f.view->rootObject(), QStringLiteral("nowLine")).value(0);
            QQuickItem *post = visibleItemsNamed(f.view->rootObject(), QStringLiteral("dayPostRow")).value(0);
            if (!line || !post)
                return std::nullopt;
            return line->mapToScene(QPointF()).y() > post->mapToScene(QPointF()).y();
        };
        QTRY_VERIFY(lineUnderPost() == std::optional<bool>(false));
        QVERIFY(f.showSettings());
        QSignalSpy drawn(f.view.get(), &QQuickWindow::frameSwapped);
        QTest::qWait(int(std::max<std::int64_t>((due.micros() - Instant::now().micros()) / 1000, 0)) + 300);
        QCOMPARE(drawn.count(), 0);
        QVERIFY(f.click(QStringLiteral("sideItem0")));
        QTRY_VERIFY(lineUnderPost() == std::optional<bool>(true));
        f.pointerAway();
    }

    // Whatever is open gives way to the sign-in page, without the shell.
    void signOutWhilePostIsOpen() {
        ShellFixture f;
        QVERIFY(f.show(900));
        QTRY_VERIFY(f.find(QStringLiteral("appShell")));
        QVERIFY(f.router()->push(QStringLiteral("/post/x")));
        auto *root = f.find(QStringLiteral("rootStack"));
        QTRY_COMPARE(ShellFixture::topScreen(root), QStringLiteral("PostDetail"));
        auto *top = root->property("currentItem").value<QQuickItem *>();
        // The post's id reaches the page: the detail view's or the placeholder's.
        const QVariant postId = top->property("postId");
        QCOMPARE((postId.isValid() ? postId : top->property("detail")).toString(), QStringLiteral("x"));

        QTRY_COMPARE(f.menuMethods, QStringList{QStringLiteral("setMenu")});
        f.state->authProvider()->signedOutRemotely();
        QCOMPARE(f.router()->location(), QStringLiteral("/signin"));
        QTRY_VERIFY(!f.find(QStringLiteral("appShell")));
        // The shell's menus go with it: the host shows its own bar again.
        QTRY_COMPARE(f.menuMethods, (QStringList{QStringLiteral("setMenu"), QStringLiteral("resetMenu")}));
        QCOMPARE(root->property("depth").toInt(), 1);
        auto *signIn = root->property("currentItem").value<QQuickItem *>();
        QCOMPARE(signIn->objectName(), QStringLiteral("AuthScreen"));
    }

    // Offline with one queued change; the permission is asked on the first
    // count above 0 and never again.
    void offlinePillAndPermission() {
        ShellFixture f;
        fake::await(LocalNotifier::instance().init());
        f.addClient(QStringLiteral("c1"), QStringLiteral("Acme"));
        QVERIFY(f.show(900));
        QTRY_VERIFY(f.controller());
        ShellController *shell = f.controller();
        auto *pill = f.find(QStringLiteral("offlinePill"));
        QVERIFY(pill);
        QVERIFY(pill->mapToScene(QPointF(0, 0)).y() < 0);  // out of sight while online
        const int asked = f.messenger.permissionRequests;

        f.server.close();
        const Client client = Client::fromJson(fake::serverClient(QStringLiteral("c1"), QStringLiteral("Acme")));
        Repository *repo = f.state->repoProvider();
        fake::await(repo->createPost(QStringLiteral("draft"), QStringLiteral("hello"), client, {}, {},
                                     QStringLiteral("Europe/Berlin")));
        QTRY_VERIFY(!shell->online());
        QTRY_COMPARE(f.find(QStringLiteral("offlineText"))->property("text").toString(),
                     QStringLiteral("Offline · 1 change will sync"));
        QTRY_COMPARE(pill->mapToScene(QPointF(0, 0)).y(), 6.0);
        QTRY_COMPARE(f.messenger.permissionRequests, asked + 1);
        QVERIFY(shell->permissionAsked());

        fake::await(repo->createPost(QStringLiteral("draft"), QStringLiteral("again"), client, {}, {},
                                     QStringLiteral("Europe/Berlin")));
        QTRY_COMPARE(shell->pendingCount(), qint64(2));
        QCOMPARE(shell->offlineText(), QStringLiteral("Offline · 2 changes will sync"));
        QTest::qWait(20);
        QCOMPARE(f.messenger.permissionRequests, asked + 1);
        QCOMPARE(ShellController::offlineTextFor(0), QStringLiteral("Offline · showing saved data"));
        QCOMPARE(ShellController::offlineTextFor(3), QStringLiteral("Offline · 3 changes will sync"));
    }

    void notificationText_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("error");
        QTest::newRow("full") << R"({"title":"Published","body":"Your post is live","kind":"post.published"})"
                              << "Published — Your post is live" << false;
        QTest::newRow("fail") << R"({"title":"Post failed","kind":"publish_failed"})"
                              << "Post failed" << true;
        QTest::newRow("capital") << R"({"title":"Post","body":"b","kind":"publish_Failed"})"
                                 << "Post — b" << false;
        QTest::newRow("reconnect") << R"({"title":"X","kind":"account.reconnect"})"
                                   << "X" << true;
        QTest::newRow("no title") << R"({"body":"Something happened"})"
                                  << "Marrowby — Something happened" << false;
    }

    // Pushed over the live stream: a system notification and a notice.
    void notificationText() {
        QFETCH(QString, data);
        QFETCH(QString, notice);
        QFETCH(bool, error);
        ShellFixture f;
        fake::await(LocalNotifier::instance().init());
        QVERIFY(f.show(900));
        QTRY_VERIFY(f.controller());
        QVERIFY(f.server.waitForStreams(1));
        const json event = json::parse(data.toStdString());
        const int shownBefore = int(f.messenger.shownNotifications.size());

        f.server.pushEvent(QStringLiteral("notification"), event);
        QTRY_COMPARE(Feedback::instance()->message(), notice);
        QCOMPARE(Feedback::instance()->error(), error);
        QTRY_COMPARE(int(f.messenger.shownNotifications.size()), shownBefore + 1);
        const QVariantMap shown = f.messenger.shownNotifications.last().toMap();
        QCOMPARE(shown.value("title").toString(), QString::fromStdString(event.value("title", "Marrowby")));
        QCOMPARE(shown.value("body").toString(), QString::fromStdString(event.value("body", "")));
    }

    void notificationWithNonTextTitleIsNotShown() {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 ShellController::notificationTextFor(json::parse(R"({"title":3})")));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 ShellController::notificationTextFor(json::parse(R"({"kind":["fail"]})")));
    }

    // The menu bar goes to the host; its picks come back by id.
    void menuBarAndPicks() {
        ShellFixture f;
        f.state->selectedPostIdProvider()->setPostIdText(QStringLiteral("p1"));
        QVERIFY(f.show(1200));
        QTRY_COMPARE(f.menus.size(), 1);
        QStringList titles;
        for (const QVariant &menu : f.menus.first().toMap().value("menus").toList())
            titles << menu.toMap().value("title").toString();
        QCOMPARE(titles, (QStringList{"Marrowby", "File", "View", "Clients", "Window"}));

        auto pick = [&f](const char *id) {
            f.messenger.deliver(QString::fromLatin1(channels::menu), QStringLiteral("menuItemSelected"),
                                QVariantMap{{QStringLiteral("id"), QString::fromLatin1(id)}});
        };
        pick("view.tab.2");
        QCOMPARE(f.router()->currentBranch(), 2);
        pick("settings");
        QVERIFY(f.router()->push(QStringLiteral("/settings/costs")));
        pick("view.tab.4");
        QCOMPARE(f.router()->location(), QStringLiteral("/settings"));

        f.state->selectedClientIdProvider()->select(QStringLiteral("c1"));
        pick("clients.all");
        QVERIFY(!f.state->selectedClientIdProvider()->hasClient());
        QVERIFY(f.state->selectedPostIdProvider()->hasPost());  // the menu keeps the inspector's post

        // New post without an active client.
        pick("file.newPost");
        QCOMPARE(Feedback::instance()->message(), QStringLiteral("Add a client first (Settings → Clients)."));
        QVERIFY(!Feedback::instance()->error());

        // The sidebar's rows close the inspector's post.
        f.controller()->selectClient(QStringLiteral("c1"));
        QCOMPARE(f.state->selectedClientIdProvider()->clientIdText(), QStringLiteral("c1"));
        QVERIFY(!f.state->selectedPostIdProvider()->hasPost());
    }

    // Ctrl+K and Clients › "Switch Client…" reach the host as one menu pick:
    // it opens the switcher sheet over the shell (once, however often it
    // comes) and pushes no page.
    void switchClientOpensTheSheet() {
        ShellFixture f;
        f.addClient(QStringLiteral("c1"), QStringLiteral("Cafe Noir"));
        QVERIFY(f.show(1200));
        QTRY_VERIFY(f.find(QStringLiteral("appShell")));
        const QString before = f.router()->location();
        for (int i = 0; i < 2; ++i)
            f.messenger.deliver(QString::fromLatin1(channels::menu), QStringLiteral("menuItemSelected"),
                                QVariantMap{{QStringLiteral("id"), QStringLiteral("clients.switch")}});
        QTRY_VERIFY(f.findInWindow(QStringLiteral("manageAction")));
        QVERIFY(ClientSwitcher::instance()->isOpen());
        QCOMPARE(f.router()->location(), before);
        int sheets = 0;
        std::function<void(QQuickItem *)> count = [&](QQuickItem *item) {
            sheets += item->objectName() == QLatin1String("manageAction") ? 1 : 0;
            for (QQuickItem *child : item->childItems())
                count(child);
        };
        count(f.view->contentItem());
        QCOMPARE(sheets, 1);
    }

    // The root pages of Calendar, Posts, Inbox and Activity carry the client
    // switcher as their leading item; Settings and pushed pages do not.
    void rootPagesCarryTheSwitcher() {
        ShellFixture f;
        QVERIFY(f.show(1200));
        QTRY_VERIFY(f.find(QStringLiteral("appShell")));
        auto switcherShown = [&f] {
            QQuickItem *button = f.find(QStringLiteral("clientSwitcherButton"));
            std::function<bool(QQuickItem *)> shown = [&](QQuickItem *item) {
                for (QQuickItem *i = item; i; i = i->parentItem())
                    if (!i->isVisible())
                        return false;
                return true;
            };
            // Every tab page keeps its view; only the current one is shown.
            bool any = false;
            std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
                if (item->objectName() == QLatin1String("clientSwitcherButton") && shown(item))
                    any = true;
                for (QQuickItem *child : item->childItems())
                    walk(child);
            };
            walk(f.view->rootObject());
            return button && any;
        };
        for (int tab = 0; tab < 4; ++tab) {
            f.controller()->go(tab);
            QTRY_VERIFY2(switcherShown(), qPrintable(QString::number(tab)));
        }
        f.controller()->go(4);
        QTRY_VERIFY(!switcherShown());
    }

    // The sidebar's compose button shows one tooltip, with its shortcut.
    void composeButtonHasOneTooltip() {
        ShellFixture f;
        QVERIFY(f.show(1200));
        QTRY_VERIFY(f.find(QStringLiteral("sidebarCompose")));
        QQuickItem *compose = f.find(QStringLiteral("sidebarCompose"));
        const QPointF centre = compose->mapToScene(QPointF(compose->width() / 2, compose->height() / 2));
        QTest::mouseMove(f.view.get(), centre.toPoint());
        QStringList shown;
        // The texts shown inside visible popups (tooltips live in the overlay).
        std::function<void(QQuickItem *, bool)> walk = [&](QQuickItem *item, bool inPopup) {
            if (!item->isVisible())
                return;
            inPopup = inPopup || item->inherits("QQuickPopupItem");
            if (inPopup && item->inherits("QQuickText"))
                shown << item->property("text").toString();
            for (QQuickItem *child : item->childItems())
                walk(child, inPopup);
        };
        QTRY_VERIFY_WITH_TIMEOUT((shown.clear(), walk(f.view->contentItem(), false), !shown.isEmpty()), 3000);
        QTest::qWait(100);
        shown.clear();
        walk(f.view->contentItem(), false);
        QCOMPARE(shown, QStringList{QStringLiteral("New post (⌘N)")});
    }

    // The theme follows the settings' mode; the server address rebuilds nothing.
    void themeFollowsSettings() {
        ShellFixture f;
        QVERIFY(f.show(900));
        QTRY_VERIFY(f.find(QStringLiteral("appShell")));
        QQuickItem *shell = f.find(QStringLiteral("appShell"));
        QVERIFY(!TamberThemeX::instance()->dark());
        fake::await(f.state->settingsProvider()->setTheme(ThemeMode::dark));
        QTRY_VERIFY(TamberThemeX::instance()->dark());
        fake::await(f.state->settingsProvider()->setServer(QStringLiteral("https://own.example")));
        QCOMPARE(f.find(QStringLiteral("appShell")), shell);
        fake::await(f.state->settingsProvider()->setTheme(ThemeMode::system));
        QTRY_VERIFY(!TamberThemeX::instance()->dark());
    }

    // Looked at by hand: MARROWBY_SHELL_SCREENSHOT names the file (run under
    // Xvfb with QT_QPA_PLATFORM=xcb).
    void screenshot() {
        const QString path = qEnvironmentVariable("MARROWBY_SHELL_SCREENSHOT");
        if (path.isEmpty())
            QSKIP("MARROWBY_SHELL_SCREENSHOT is not set");
        ShellFixture f;
        f.addClient(QStringLiteral("c1"), QStringLiteral("Acme Bakery"));
        f.addClient(QStringLiteral("c2"), QStringLiteral("Northwind Cycles"));
        f.state->selectedPostIdProvider()->setPostIdText(QStringLiteral("p1"));
        QVERIFY(f.show(1400, 860));
        QTRY_VERIFY(f.find(QStringLiteral("sidebar")));
        f.server.close();
        const Client client = Client::fromJson(fake::serverClient(QStringLiteral("c1"), QStringLiteral("Acme Bakery")));
        fake::await(f.state->repoProvider()->createPost(QStringLiteral("draft"), QStringLiteral("hello"), client, {},
                                                        {}, QStringLiteral("Europe/Berlin")));
        QTRY_VERIFY(!f.controller()->online());
        QTest::qWait(500);
        QVERIFY(f.view->grabWindow().save(path));
    }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
