/*
 * Checks the posts feature at three depths: plain functions that take a post, a query or a drag
 * distance; view models over a signed-in state; and the real QML pages driven by wheel and mouse.
 * The rigs put posts in the local cache, the models and pages read them from there, and actions
 * and paging go out to a fake server whose recorded requests are compared afterwards. Sync, cache
 * and layout work asynchronously, so results are polled before they are used. Feedback,
 * PostActions and Instant::clock() are shared by the whole process, so a test that attaches to
 * them or overrides them has to undo that before the next one.
 */
#include "core/widgets/feedback.h"
#include "features/posts/post_actions.h"
#include "features/posts/post_detail.h"
#include "features/posts/post_row.h"
#include "features/posts/posts_screen.h"
#include "features/posts/swipe_physics.h"
#include "features/sheet_driver.h"
#include "state/state_fixture.h"
#include "support/fail_on_warnings.h"
#include "ui/kit_harness.h"
#include "ui/visual_tree.h"

#include <QGuiApplication>
#include <QWheelEvent>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

using fake::Request;
using fake::Response;
using fake::serverPost;

// Seconds and fraction are not zero, so that cutting the time to the hour has to drop them as
// well: upcomingWindow expects exactly 13:00 from it.
const Instant clock1437 = Instant::fromUtc(2026, 3, 4, 14, 37, 12, 345678);

// Takes the post by value and returns the extended copy, so callers must assign the result back.
// Targets are appended, which makes their index follow the order of the calls; tests rely on that
// when they write to p["targets"][1] afterwards. The id comes from the account, "a1" giving
// "t-a1", so the same account added twice would yield two targets with one id.
json withTarget(json post, const QString &accountId, const QString &status = QStringLiteral("pending")) {
    json t = json::object();
    t["id"] = "t-" + accountId.toStdString();
    t["account_id"] = accountId.toStdString();
    t["options"] = json::object();
    t["status"] = status.toStdString();
    post["targets"].push_back(t);
    return post;
}

// Client c1's two accounts: a1 on Instagram, a2 on X.
json instagramAndX() {
    return json::array(
        {fake::account(QStringLiteral("a1"), QStringLiteral("c1"), QStringLiteral("instagram"), QStringLiteral("acme")),
         fake::account(QStringLiteral("a2"), QStringLiteral("c1"), QStringLiteral("x"), QStringLiteral("acmex"))});
}

// Keeps the order of the actions, so a comparison of the result checks the order as well as the
// choice.
QStringList labels(const QList<PostAction> &actions) {
    QStringList out;
    for (const PostAction &a : actions)
        out.append(a.label);
    return out;
}

// A parsed post with no application state behind it, for the functions that need nothing but a
// Post. It has version 3 and no scheduled time.
Post postWithStatus(const QString &status) {
    return Post::fromJson(serverPost(QStringLiteral("p1"), QStringLiteral("c1"), status, 3, std::nullopt, clock1437));
}

// The application state signed in against the fake server, with one client
// and whatever posts the test puts in the cache after the first sync.
struct PostsRig : fake::StateFixture {
    // The order matters. The server has to know its clients, accounts and DELETE answer before the
    // state signs in, and reading meProvider() is what sets the first sync going. Waiting for the
    // client and then for quiet keeps the traffic of that sync apart from what a test caches, and
    // from the requests it counts later.
    explicit PostsRig(const json &accounts = json::array()) {
        serveServer(json::array({fake::serverClient(QStringLiteral("c1"), QStringLiteral("Acme"))}), accounts);
        // Deletions of whatever post succeed by default. A test that needs another outcome
        // registers an answer for the exact path, as deleteQueuesAnOutboxRow does.
        server.onPrefix("DELETE", QStringLiteral("/api/posts/"),
                        [](const Request &) { return Response::ofJson(200, json::object()); });
        startSignedIn();
        state->meProvider();  // signs in: the live events and the first sync start
        // The sync runs in the background; the client turning up in the provider shows that its
        // data has come through to the state.
        QVERIFY(fake::waitUntil([&] { return state->activeClientsProvider()->count() == 1; }));
        quiesce();
    }
    Repository *repo() { return state->repoProvider(); }

    // Caches `count` scheduled posts "s00", "s01", ... ten minutes apart from an hour ahead.
    QList<json> cacheScheduled(int count) {
        // Due times rise with the index, so the ascending Upcoming list shows the ids in index
        // order: s02 is due 1200 s after the base. The raw JSON is returned so that a test can
        // alter one entry and cache it again with a higher version.
        QList<json> posts;
        // An hour ahead keeps the posts inside the Upcoming window and leaves room for one placed
        // before them, such as the "early" post at 3000 s in reEmissionKeepsTheRowsInView.
        const Instant base = Instant::now().plusSeconds(3600);
        for (int i = 0; i < count; ++i)
            posts.append(serverPost(scheduledId(i), QStringLiteral("c1"), QStringLiteral("scheduled"), 1,
                                    base.plusSeconds(i * 600), Instant::now()));
        cachePosts(posts);
        return posts;
    }
    // Pads to two digits, 7 giving "s07". Tests read the index back with mid(1).toInt(), so the
    // prefix has to stay one character long.
    static QString scheduledId(int i) { return QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')); }
};

// Answers every confirmation of the feedback host with `answer`.
struct ConfirmAnswerer {
    // Kept for the destructor: the slot captures this, and the Feedback singleton lives on after
    // the answerer, so a connection left open would append to a destroyed list.
    QMetaObject::Connection connection;
    QStringList messages;
    explicit ConfirmAnswerer(bool answer) {
        // Takes the place of the host that the user interface would provide; the destructor gives
        // it back, so the two calls stay paired even when a test returns early on a failed check.
        Feedback::instance()->attachHost();
        connection = QObject::connect(Feedback::instance(), &Feedback::confirmRequested,
                                      [this, answer](int id, const QString &, const QString &message, const QString &) {
                                          messages.append(message);
                                          // The answer is posted to the event loop instead of
                                          // given inside the signal, so it arrives after the emit
                                          // has returned to the code that asked. The id is passed
                                          // back so that the answer meets its own question.
                                          // Whoever waits for the outcome must keep the event loop
                                          // running.
                                          QMetaObject::invokeMethod(
                                              Feedback::instance(),
                                              [id, answer] { Feedback::instance()->answerConfirm(id, answer); },
                                              Qt::QueuedConnection);
                                      });
    }
    // Cuts the connection first, so that no question can reach this object while it is being taken
    // down.
    ~ConfirmAnswerer() {
        QObject::disconnect(connection);
        Feedback::instance()->detachHost();
    }
};

// The one item of that name that is on screen, null when none or several.
QQuickItem *shownItem(QQuickItem *root, const QString &name) {
    // Counts visible items, unlike itemsNamed(), which tests use to show that an item was not even
    // made. While two copies are visible, as in a cross-fade, the result is null, so callers poll
    // until one is left.
    const QList<QQuickItem *> shown = visibleItemsNamed(root, name);
    return shown.size() == 1 ? shown.first() : nullptr;
}

// The notices shown from its making on.
struct ShownNotices {
    // Has to stay declared above the connection: members are initialised in order of declaration,
    // and the slot appends to this list.
    QStringList shown;
    QMetaObject::Connection sub = QObject::connect(Feedback::instance(), &Feedback::noticeChanged, [this] {
        // The signal tells of a change, not of a new notice, so the text is recorded only while
        // something is showing and it is no error. Hiding a notice therefore adds nothing, and a
        // test can compare the whole list with the one text it expects.
        if (Feedback::instance()->showing() && !Feedback::instance()->error())
            shown.append(Feedback::instance()->message());
    });
    ~ShownNotices() { QObject::disconnect(sub); }
};

// The posts tab in a window, as the app shows it.
struct PostsWindow {
    QmlScene scene{900, 700};
    QQuickItem *root = nullptr;
    QQuickItem *list = nullptr;
    // Carried from one wheel() call to the next, so that event times keep rising for the life of
    // the window.
    ulong wheelTime = 0;

    // Has to succeed before the other methods are used, since root and list are null until then. A
    // page without a "pageList" counts as a failure: value(0) of an empty result is null.
    bool open() {
        if (!scene.load("import Marrowby.Posts\nPostsScreen {}") || !scene.show())
            return false;
        root = scene.root.get();
        list = itemsNamed(root, QStringLiteral("pageList")).value(0);
        return list != nullptr;
    }
    // The model that the page itself uses, read from its property, so a test acts on the same
    // object as the rows on screen and not on a second model beside it.
    PostsScreenModel *screen() const { return root->property("screen").value<PostsScreenModel *>(); }

    // Asks the row which post it shows at this moment. A row without a post gives an empty string,
    // because a missing property turns into an empty map.
    static QString idOf(QQuickItem *row) {
        return row->property("post").toMap().value(QStringLiteral("id")).toString();
    }
    // Scene coordinates move with scrolling, so an equal value before and after a change proves
    // that the row stayed where it was on screen.
    double sceneTop(QQuickItem *item) const { return item->mapToScene(QPointF(0, 0)).y(); }

    // The rows inside the list's viewport, top to bottom.
    QList<QQuickItem *> rowsOnScreen() const {
        // A row counts as soon as part of it lies in the viewport. With a viewport from 0 to 700,
        // a row 80 high at y = -30 is in, as -30 + 80 > 0, while one at y = 700 is out. The test
        // by position is needed because an item scrolled out of the list can still be visible as
        // far as Qt is concerned.
        const double top = list->mapToScene(QPointF(0, 0)).y();
        const double bottom = top + list->height();
        QList<QQuickItem *> rows;
        for (QQuickItem *row : visibleItemsNamed(root, QStringLiteral("postRow"))) {
            const double y = sceneTop(row);
            if (y + row->height() > top && y < bottom)
                rows.append(row);
        }
        // The search follows the item tree, whose order need not match the order on screen once
        // rows have been made and dropped by scrolling.
        std::sort(rows.begin(), rows.end(), [this](QQuickItem *a, QQuickItem *b) { return sceneTop(a) < sceneTop(b); });
        return rows;
    }
    // Gives an empty list while no rows are laid out yet, so callers poll it at first.
    QStringList idsOnScreen() const {
        QStringList ids;
        for (QQuickItem *row : rowsOnScreen())
            ids.append(idOf(row));
        return ids;
    }
    // The first row wholly under the bar.
    QQuickItem *firstShownRow() const {
        // The margin is the part of the viewport that the bar covers. With the list at 0 and a
        // margin of 60, a row at 20 is passed over and one at 59.7 accepted, the half pixel
        // allowing for rounding in the layout.
        const double top = list->mapToScene(QPointF(0, 0)).y() + list->property("topMargin").toDouble();
        for (QQuickItem *row : rowsOnScreen())
            if (sceneTop(row) >= top - 0.5)
                return row;
        // Null when no row starts below the bar; callers check for it before they ask for a
        // position.
        return nullptr;
    }

    // One notch of the mouse wheel over the list, then the list at rest.
    bool wheel(int notches) {
        // The middle of the window lies over the list, so the event is delivered to it and not to
        // the bar.
        const QPointF at(scene.window.width() / 2.0, scene.window.height() / 2.0);
        // Qt counts wheel turns in eighths of a degree, and a usual notch is 15 degrees, hence 120
        // for each. Negative notches scroll towards the end of the list: -3 sends -360.
        QWheelEvent event(at, scene.window.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // The list reads the wheel's speed from the events' times.
        wheelTime += 500;
        event.setTimestamp(wheelTime);
        // sendEvent() delivers before it returns, so the event may live on the stack. The
        // scrolling it starts goes on afterwards, hence the wait until the list stops moving. The
        // result is false when it still moves after 3 s.
        QGuiApplication::sendEvent(&scene.window, &event);
        return QTest::qWaitFor([this] { return !list->property("moving").toBool(); }, 3000);
    }
    // The list itself holds `rows` and has settled: its first rows send the
    // page back to its top once, a turn after they arrive, which would undo
    // a wheel sent before.
    bool shows(int rows) {
        // Reads the count from the list item and not from the model, since a model that already
        // holds its rows does not prove that the list has taken them up.
        if (!QTest::qWaitFor([&] { return list->property("count").toInt() == rows; }, 5000))
            return false;
        QTest::qWait(20);
        return true;
    }
    bool scrollToEnd() {
        // The end is asked for anew after each turn, as the length of the content may change while
        // rows are being made. The limit of 400 turns keeps a list that never reaches its end from
        // hanging the test.
        for (int i = 0; i < 400 && !list->property("atYEnd").toBool(); ++i)
            if (!wheel(-3))
                return false;
        // Asked once more because the loop also ends when its turns are used up.
        return list->property("atYEnd").toBool();
    }
    // The item of that name inside the window, popups included.
    QQuickItem *inWindow(const QString &name) const {
        // Starts from the window's content item because Qt Quick Controls puts popups in an
        // overlay beside the page; a search from root would miss the menu entries.
        return visibleItemsNamed(scene.window.contentItem(), name).value(0);
    }
};

}  // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data fills the table for the test of the same name, which then runs once for each row, with
// init() and cleanup() around it.
class TestPosts : public QObject {
    Q_OBJECT
private slots:
    // Turns warnings into failures from the start of the test, so a broken QML binding fails it
    // even when the values compared are right.
    void init() { fake::failOnWarnings(); }
    // Takes back a clock that the test has fixed. It is done here and not at the end of the test
    // because a failed check returns early, and a clock left at 14:37 would shift the windows of
    // later tests.
    void cleanup() { Instant::clock() = nullptr; }

    // ---- actions ----

    void actionsByStatus_data() {
        // The last row uses a status that none of the others has, to pin down the fallback: the
        // post can still be duplicated and deleted, but not edited or published. A post that is
        // being published is the one case without Delete.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("draft") << "draft" << QStringList{"Edit", "Post now", "Duplicate", "Delete"};
        QTest::newRow("scheduled") << "scheduled"
                                   << QStringList{"Edit", "Post now", "Move to drafts", "Duplicate", "Delete"};
        QTest::newRow("publishing") << "publishing" << QStringList{"Duplicate"};
        QTest::newRow("published") << "published" << QStringList{"Duplicate", "Delete"};
        QTest::newRow("failed") << "failed" << QStringList{"Edit", "Retry", "Post now", "Duplicate", "Delete"};
        QTest::newRow("unknown") << "archived" << QStringList{"Duplicate", "Delete"};
    }
    // Compares labels in order, so moving an action within the menu fails too. The loop then
    // checks both directions: Delete is marked destructive, and nothing else is.
    void actionsByStatus() {
        QFETCH(QString, status);
        QFETCH(QStringList, actions);
        const Post post = postWithStatus(status);
        const QList<PostAction> list = post_actions::actionsFor(post);
        QCOMPARE(labels(list), actions);
        for (const PostAction &a : list)
            QCOMPARE(a.destructive, a.label == QLatin1String("Delete"));
    }

    // The two wordings answer different worries: a published post is already out, so the text says
    // where it remains, while a draft has no other copy and the text says that the removal is
    // final.
    void deleteMessageNamesTheLocalRemovalForPublished() {
        QCOMPARE(post_actions::deleteMessage(postWithStatus(QStringLiteral("published"))),
                 QStringLiteral("This removes it from Marrowby only. It stays on Instagram and X."));
        QCOMPARE(post_actions::deleteMessage(postWithStatus(QStringLiteral("draft"))),
                 QStringLiteral("It won't be published. This can't be undone."));
    }

    // The leading side holds one way to publish, Retry for a failed post and Post now for a draft
    // or scheduled one, and is empty once publishing has begun. The trailing side keeps Delete
    // last and drops it while the post is being published.
    void swipeButtonsByStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("leading");
        QTest::addColumn<QStringList>("trailing");
        QTest::newRow("failed") << "failed" << QStringList{"Retry"} << QStringList{"Duplicate", "Delete"};
        QTest::newRow("draft") << "draft" << QStringList{"Post now"} << QStringList{"Duplicate", "Delete"};
        QTest::newRow("scheduled") << "scheduled" << QStringList{"Post now"} << QStringList{"Duplicate", "Delete"};
        QTest::newRow("publishing") << "publishing" << QStringList{} << QStringList{"Duplicate"};
        QTest::newRow("published") << "published" << QStringList{} << QStringList{"Duplicate", "Delete"};
    }
    void swipeButtonsByStatus() {
        QFETCH(QString, status);
        QFETCH(QStringList, leading);
        QFETCH(QStringList, trailing);
        auto names = [](const QList<post_row::SwipeButtonInfo> &buttons) {
            QStringList out;
            for (const auto &s : buttons)
                out.append(s.label);
            return out;
        };
        const Post post = postWithStatus(status);
        QCOMPARE(names(post_row::leadingFor(post)), leading);
        QCOMPARE(names(post_row::trailingFor(post)), trailing);
    }

    // Delete asks first; confirmed, the post leaves the cache and every list
    // at once, a "delete" row waits in the outbox and the server gets the
    // DELETE with the version. Dismissed, nothing changes.
    void deleteAfterConfirmation_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("dismissed") << false;
    }
    // Deletes p1 while p2 is selected, so the test also shows that the selection is cleared
    // whichever post it names. The dismissed row checks the list, the selection and the outbox,
    // then returns before the checks on the server.
    void deleteAfterConfirmation() {
        QFETCH(bool, confirm);
        PostsRig rig;
        rig.cachePosts({serverPost(QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("scheduled"), 4,
                                   Instant::now().plusSeconds(7200), Instant::now()),
                        serverPost(QStringLiteral("p2"), QStringLiteral("c1"), QStringLiteral("scheduled"), 1,
                                   Instant::now().plusSeconds(9000), Instant::now())});
        // Declared after the rig and so destroyed before it, which the model needs because it
        // works on the rig's state. Other tests keep the same order.
        PostsScreenModel screen(rig.state.get());
        QTRY_COMPARE(screen.count(), 2);
        rig.state->selectedPostIdProvider()->setState(QStringLiteral("p2"));

        // Hold the drain until the outbox row has been seen.
        rig.server.clear();
        // Has to exist before run() asks its question, or nobody would answer and the wait below
        // would not end.
        ConfirmAnswerer answerer(confirm);
        QmlScene scene(900, 600);
        // The action needs an item to start from; an empty one will do, as the confirmation goes
        // through Feedback and not through a dialog on the page.
        QVERIFY(scene.load("Item {}"));
        // The provider fills in later, and reading an empty optional is undefined, so the value is
        // awaited before it is dereferenced below.
        QTRY_VERIFY(rig.state->postProvider(QStringLiteral("p1"))->current().has_value());
        const Post post = *rig.state->postProvider(QStringLiteral("p1"))->current();
        // Waiting keeps the event loop turning, which lets the queued answer of the
        // ConfirmAnswerer through.
        fake::await(post_actions::run(scene.root.get(), rig.state.get(), post, QStringLiteral("delete")));
        QCOMPARE(answerer.messages, QStringList{QStringLiteral("It won't be published. This can't be undone.")});

        if (!confirm) {
            QCOMPARE(screen.count(), 2);
            QCOMPARE(rig.state->selectedPostIdProvider()->state(), std::optional<QString>(QStringLiteral("p2")));
            // Nothing may be queued for a dismissed deletion: a row left in the outbox would still
            // be sent to the server later.
            QCOMPARE(fake::await(rig.db->pendingOps()).size(), 0);
            return;
        }
        QTRY_COMPARE(screen.count(), 1);
        QCOMPARE(screen.posts()->idAt(0), QStringLiteral("p2"));
        // Another post was selected: the pane closes all the same.
        QCOMPARE(rig.state->selectedPostIdProvider()->state(), std::nullopt);
        // Sending happens on its own after the action has finished, so the request is polled for.
        // Exactly one is expected.
        QVERIFY(QTest::qWaitFor([&] { return rig.server.countOf("DELETE", QStringLiteral("/api/posts/p1")) == 1; }));
        const Request sent = rig.server.requestsTo("DELETE", QStringLiteral("/api/posts/p1")).first();
        // The version is the one of the post handed to run(), 4 in the JSON above.
        QCOMPARE(sent.queryValue(QStringLiteral("version")), QStringLiteral("4"));
    }

    // Looks at the moment between the user's deletion and the server's reply. The post must be
    // gone from the cache while its operation still waits in the outbox.
    void deleteQueuesAnOutboxRow() {
        PostsRig rig;
        // With no reply the operation cannot finish, so its row is still there to be read. The
        // rig's own answer could let it drain before the check.
        rig.server.on("DELETE", QStringLiteral("/api/posts/p1"), Response::stalled());
        rig.cachePosts({serverPost(QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("draft"), 2, std::nullopt,
                                   Instant::now())});
        QTRY_VERIFY(rig.state->postProvider(QStringLiteral("p1"))->current().has_value());
        ConfirmAnswerer answerer(true);
        QmlScene scene(900, 600);
        QVERIFY(scene.load("Item {}"));
        const Post post = *rig.state->postProvider(QStringLiteral("p1"))->current();
        fake::await(post_actions::run(scene.root.get(), rig.state.get(), post, QStringLiteral("delete")));
        const QList<OutboxData> ops = fake::await(rig.db->pendingOps());
        QCOMPARE(ops.size(), 1);
        QCOMPARE(ops.first().op, QStringLiteral("delete"));
        QCOMPARE(ops.first().postId, QStringLiteral("p1"));
        // The post leaves the cache without waiting for the server, which has not answered at this
        // point.
        QTRY_VERIFY(!rig.state->postProvider(QStringLiteral("p1"))->current().has_value());
        rig.server.close();
    }

    // ---- the posts screen ----

    void upcomingWindow_data() {
        // The window starts one hour before the current full hour. 14:37 is cut to 14:00 and gives
        // 13:00; 14:00 sharp is already full and gives 13:00 as well; 00:20 is cut to midnight and
        // gives 23:00 of the day before, so the date has to go back too.
        QTest::addColumn<Instant>("now");
        QTest::addColumn<Instant>("from");
        QTest::newRow("14:37") << clock1437 << Instant::fromUtc(2026, 3, 4, 13, 0);
        QTest::newRow("14:00:00") << Instant::fromUtc(2026, 3, 4, 14, 0) << Instant::fromUtc(2026, 3, 4, 13, 0);
        QTest::newRow("00:20 a day back") << Instant::fromUtc(2026, 3, 5, 0, 20) << Instant::fromUtc(2026, 3, 4, 23, 0);
    }
    void upcomingWindow() {
        QFETCH(Instant, now);
        QFETCH(Instant, from);
        QCOMPARE(posts_screen::upcomingFrom(now), from);
        // The window is open at its far end, and the order is ascending, so the next post due
        // comes first. Client and limit go into the query unchanged.
        const PostQuery q = posts_screen::queryFor(PostSegment::upcoming, QStringLiteral("c1"), 60, now);
        QCOMPARE(q.statuses, QStringLiteral("scheduled,publishing"));
        QCOMPARE(q.from, std::optional<Instant>(from));
        QCOMPARE(q.to, std::nullopt);
        QCOMPARE(q.descending, false);
        QCOMPARE(q.limit, 60);
        QCOMPARE(q.clientId, std::optional<QString>(QStringLiteral("c1")));
    }

    // The segment travels through the table as an int and is cast back in the test.
    void otherSegmentsAreNewestFirst_data() {
        QTest::addColumn<int>("segment");
        QTest::addColumn<QString>("statuses");
        QTest::newRow("drafts") << int(PostSegment::drafts) << "draft";
        QTest::newRow("published") << int(PostSegment::published) << "published";
        QTest::newRow("failed") << int(PostSegment::failed) << "failed";
    }
    void otherSegmentsAreNewestFirst() {
        QFETCH(int, segment);
        QFETCH(QString, statuses);
        // Without a client the query covers them all. These segments have no start time either, so
        // the clock passed in leaves no trace in the query.
        const PostQuery q = posts_screen::queryFor(PostSegment(segment), std::nullopt, 120, clock1437);
        QCOMPARE(q.statuses, statuses);
        QCOMPARE(q.from, std::nullopt);
        QCOMPARE(q.descending, true);
        QCOMPARE(q.limit, 120);
        QCOMPARE(q.clientId, std::nullopt);
    }

    // At 14:37 UTC a post due at 13:07 still shows in Upcoming, one at
    // 12:59 does not; a publishing post shows too.
    void upcomingListAtAFixedClock() {
        PostsRig rig;
        // Set once the rig is signed in but before the model is made, as the model takes the start
        // of its window from the clock.
        Instant::clock() = [] { return clock1437; };
        rig.cachePosts({serverPost(QStringLiteral("in"), QStringLiteral("c1"), QStringLiteral("scheduled"), 1,
                                   Instant::fromUtc(2026, 3, 4, 13, 7), clock1437),
                        serverPost(QStringLiteral("out"), QStringLiteral("c1"), QStringLiteral("scheduled"), 1,
                                   Instant::fromUtc(2026, 3, 4, 12, 59), clock1437),
                        serverPost(QStringLiteral("going"), QStringLiteral("c1"), QStringLiteral("publishing"), 1,
                                   Instant::fromUtc(2026, 3, 4, 14, 30), clock1437)});
        PostsScreenModel screen(rig.state.get());
        QTRY_VERIFY(screen.loaded());
        // The window starts at 13:00, so 12:59 misses it by a minute. The other two come in order
        // of their time, 13:07 before 14:30, whatever their status.
        QTRY_COMPARE(screen.count(), 2);
        QCOMPARE(screen.posts()->idAt(0), QStringLiteral("in"));
        QCOMPARE(screen.posts()->idAt(1), QStringLiteral("going"));
        QCOMPARE(screen.showFooter(), false);  // fewer rows than the limit
    }

    // 61 scheduled posts: 60 rows and "Show more"; the server's page without a
    // next cursor turns the footer into "That's everything" and the list
    // shows the 61st. Switching segments starts afresh at 60.
    void showMorePagesToTheEnd() {
        PostsRig rig;
        rig.cacheScheduled(61);
        // The extra post is due 70 steps after the base and the last cached one, s60, 60 steps
        // after it, so the fetched row sorts behind those already there.
        const Instant base = Instant::now().plusSeconds(3600);
        json more = json::array({serverPost(QStringLiteral("s99"), QStringLiteral("c1"), QStringLiteral("scheduled"), 1,
                                            base.plusSeconds(70 * 600), Instant::now())});
        rig.server.on("GET", QStringLiteral("/api/posts"), Response::ofJson(200, fake::page(more)));
        rig.server.clear();

        PostsScreenModel screen(rig.state.get());
        // The limit caps the list at 60 although 61 posts are cached, and a list that fills its
        // limit is what brings the footer up here.
        QTRY_COMPARE(screen.count(), 60);
        QVERIFY(screen.showFooter());
        QVERIFY(!screen.footerDone());

        // One call does two things: it fetches a page from the server into the cache and raises
        // the limit of the local list by 60.
        fake::await(screen.more());
        const Request asked = rig.server.requestsTo("GET", QStringLiteral("/api/posts")).last();
        // The server is asked for scheduled posts only, although the list itself shows publishing
        // ones too. The first request has no cursor, and its page size of 100 is independent of
        // the list's steps of 60.
        QCOMPARE(asked.queryValues(QStringLiteral("status")), QStringList{QStringLiteral("scheduled")});
        QCOMPARE(asked.queryValue(QStringLiteral("order")), QStringLiteral("asc"));
        QCOMPARE(asked.queryValue(QStringLiteral("limit")), QStringLiteral("100"));
        QVERIFY(!asked.hasQuery(QStringLiteral("cursor")));
        QVERIFY(!asked.hasQuery(QStringLiteral("client_id")));  // all clients
        QCOMPARE(screen.limit(), 120);
        QVERIFY(screen.footerDone());
        QVERIFY(!screen.footerBusy());
        // 61 cached posts and the one fetched, which fit under the new limit of 120.
        QTRY_COMPARE(screen.count(), 62);
        QVERIFY(screen.showFooter());  // "That's everything" stays under the rows

        screen.setSegment(PostSegment::drafts);
        QCOMPARE(screen.limit(), 60);
        screen.setSegment(PostSegment::upcoming);
        // The cache still holds 62 posts; the list is back at 60 because changing the segment
        // resets the limit, and with it the cursor and the finished state of the footer.
        QTRY_COMPARE(screen.count(), 60);
        QVERIFY(screen.showFooter());
        QVERIFY(!screen.footerDone());
        QCOMPARE(screen.footerCursor(), std::nullopt);
    }

    void showMoreCarriesTheCursorAndTheClient() {
        PostsRig rig;
        // An empty page that still names a next cursor: the end is judged by the cursor and not by
        // the number of posts received, so the footer must not count as done after it.
        rig.server.on("GET", QStringLiteral("/api/posts"), Response::ofJson(200, fake::page(json::array(), "k2")));
        rig.cachePosts({serverPost(QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("published"), 1,
                                   Instant::now().plusSeconds(-7200), Instant::now())});
        rig.state->selectedClientIdProvider()->select(QStringLiteral("c1"));
        PostsScreenModel screen(rig.state.get());
        screen.setSegment(PostSegment::published);
        QTRY_COMPARE(screen.count(), 1);
        QVERIFY(screen.showFooter());  // Published shows it under a single row
        rig.server.clear();
        // The first call has no cursor yet and receives k2; the second must send it along. Each
        // raises the limit by 60, hence 180 after both.
        fake::await(screen.more());
        fake::await(screen.more());
        const QList<Request> asked = rig.server.requestsTo("GET", QStringLiteral("/api/posts"));
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[0].queryValue(QStringLiteral("client_id")), QStringLiteral("c1"));
        QCOMPARE(asked[0].queryValue(QStringLiteral("order")), QStringLiteral("desc"));
        QCOMPARE(asked[1].queryValue(QStringLiteral("cursor")), QStringLiteral("k2"));
        QCOMPARE(screen.limit(), 180);
        QVERIFY(!screen.footerDone());

        // Another client keeps the segment and starts at 60 again.
        rig.state->selectedClientIdProvider()->select(QString());
        // A cursor belongs to the query that produced it, so it may not survive a change of
        // client, while the chosen segment does.
        QCOMPARE(screen.segment(), PostSegment::published);
        QCOMPARE(screen.limit(), 60);
        QCOMPARE(screen.footerCursor(), std::nullopt);
    }

    // After a failed load the state has to be as it was before: the limit stays at 60, so no rows
    // are promised that never came, and the footer is neither busy nor done, so it can be pressed
    // again.
    void showMoreFailureShowsOneNotice() {
        PostsRig rig;
        rig.server.on("GET", QStringLiteral("/api/posts"), Response::dropped());
        rig.cachePosts({serverPost(QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("published"), 1,
                                   Instant::now().plusSeconds(-7200), Instant::now())});
        PostsScreenModel screen(rig.state.get());
        screen.setSegment(PostSegment::published);
        QTRY_COMPARE(screen.count(), 1);
        Feedback::instance()->attachHost();
        fake::await(screen.more());
        QCOMPARE(Feedback::instance()->message(), QStringLiteral("Couldn't load more right now."));
        QVERIFY(Feedback::instance()->error());
        QVERIFY(!screen.footerBusy());
        QVERIFY(!screen.footerDone());
        QCOMPARE(screen.limit(), 60);
        Feedback::instance()->detachHost();
    }

    void emptyStates_data() {
        QTest::addColumn<bool>("clients");
        QTest::addColumn<int>("segment");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("action");
        // The missing client takes precedence over the segment: this row asks for Failed and still
        // gets the invitation to add a client.
        QTest::newRow("no clients") << false << int(PostSegment::failed) << "Add your first client"
                                    << "Each client gets their own accounts, queue and calendar."
                                    << "add_client";
        QTest::newRow("upcoming") << true << int(PostSegment::upcoming) << "Nothing scheduled"
                                  << "Nothing is lined up for any client yet."
                                  << "new_post";
        QTest::newRow("drafts") << true << int(PostSegment::drafts) << "No drafts"
                                << "Posts you save for later show up here."
                                << "";
        QTest::newRow("failed") << true << int(PostSegment::failed) << "All good"
                                << "No failed posts. When something fails, it shows here with a Retry button."
                                << "";
    }
    void emptyStates() {
        QFETCH(bool, clients);
        QFETCH(int, segment);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, action);
        // Uses the plain fixture, as PostsRig brings a client along and one row needs a server
        // without any.
        fake::StateFixture f;
        f.serveServer(clients ? json::array({fake::serverClient(QStringLiteral("c1"), QStringLiteral("Acme"))})
                              : json::array());
        f.startSignedIn();
        f.state->meProvider();
        if (clients)
            QVERIFY(fake::waitUntil([&] { return f.state->activeClientsProvider()->count() == 1; }));
        f.quiesce();
        PostsScreenModel screen(f.state.get());
        screen.setSegment(PostSegment(segment));
        // An empty list says nothing until the first result is in, so loaded() is awaited before
        // the count of zero is taken as an answer.
        QTRY_VERIFY(screen.loaded());
        QCOMPARE(screen.count(), 0);
        QCOMPARE(screen.hasClients(), clients);
        QCOMPARE(screen.emptyTitle(), title);
        QCOMPARE(screen.emptyMessage(), message);
        QCOMPARE(screen.emptyAction(), action);
    }

    // ---- rows ----

    void rowTexts() {
        // Five accounts, one more than a row shows, so that the cut after the fourth can be seen.
        PostsRig rig(json::array(
            {fake::account(QStringLiteral("a1"), QStringLiteral("c1"), QStringLiteral("instagram"),
                           QStringLiteral("one")),
             fake::account(QStringLiteral("a2"), QStringLiteral("c1"), QStringLiteral("x"), QStringLiteral("two")),
             fake::account(QStringLiteral("a3"), QStringLiteral("c1"), QStringLiteral("x"), QStringLiteral("three")),
             fake::account(QStringLiteral("a4"), QStringLiteral("c1"), QStringLiteral("x"), QStringLiteral("four")),
             fake::account(QStringLiteral("a5"), QStringLiteral("c1"), QStringLiteral("x"), QStringLiteral("five"))}));
        // The accounts have to be in the state first, because the row looks up the handles of its
        // targets there.
        QTRY_COMPARE(rig.state->accountsProvider()->count(), 5);
        json p = serverPost(QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("failed"), 1, std::nullopt,
                            Instant::now(), QStringLiteral(" \n  "));
        // The text that the row shows as the reason of the failure.
        p["last_error"] = "Token expired";
        // A removed account does not take one of the four places.
        for (const char *a : {"gone", "a1", "a2", "a3", "a4", "a5"})
            p = withTarget(p, QString::fromLatin1(a));
        PostRowState row(nullptr, rig.state.get());
        row.setShowClient(true);
        row.setPost(Post::fromJson(p));
        // Of the six targets "gone" has no account and is skipped, a1 to a4 fill the places and a5
        // is left out, so the handles run from "one" to "four". Counting before skipping would end
        // at "three".
        QCOMPARE(row.handles().size(), 4);
        QCOMPARE(row.handles().first().toMap().value("handle").toString(), QStringLiteral("one"));
        QCOMPARE(row.handles().last().toMap().value("handle").toString(), QStringLiteral("four"));
        // A caption of nothing but white space counts as empty.
        QVERIFY(row.captionEmpty());
        QCOMPARE(row.timeText(), QStringLiteral("No time set"));
        QCOMPARE(row.failureText(), QStringLiteral("Token expired"));
        QVERIFY(row.clientShown());
        QCOMPARE(row.clientName(), QStringLiteral("Acme"));
        // The spoken label takes the caption as it is: the full stop, a joining space and then the
        // caption's own space, line break and two spaces.
        QCOMPARE(row.accessibleLabel(), QStringLiteral("Failed post for Acme.  \n  "));

        // Opening: the inspector from 1100 wide, else the page.
        post_row::openPostAt(1100, rig.state.get(), QStringLiteral("p1"));
        // At exactly 1100 the inspector is used, so the limit belongs to the wide layout. Opening
        // there means setting the selection, which the row's selected() then follows.
        QCOMPARE(rig.state->selectedPostIdProvider()->state(), std::optional<QString>(QStringLiteral("p1")));
        QVERIFY(row.selected());
        QCOMPARE(post_row::heroTagFor(QStringLiteral("p1")), QStringLiteral("post-media-p1"));
    }

    // ---- swipe ----

    void swipeRelease_data() {
        QTest::addColumn<int>("leading");
        QTest::addColumn<int>("trailing");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("velocity");
        QTest::addColumn<double>("target");
        // A button is 76 wide, so two trailing ones open at -152 and the halfway point is -76: -80
        // is past it and opens, -70 is not. A fast fling towards the open side opens from -70 all
        // the same, and one the other way closes. On the leading side, 40 is past half of 76. A
        // side without buttons has no open position, so even a fast fling ends at 0.
        QTest::newRow("past half opens") << 1 << 2 << -80.0 << 0.0 << -152.0;
        QTest::newRow("fling opens") << 1 << 2 << -70.0 << -700.0 << -152.0;
        QTest::newRow("slow short closes") << 1 << 2 << -70.0 << -100.0 << 0.0;
        QTest::newRow("leading past half") << 1 << 2 << 40.0 << 0.0 << 76.0;
        QTest::newRow("fling the wrong way closes") << 1 << 2 << -70.0 << 700.0 << 0.0;
        QTest::newRow("no leading buttons") << 0 << 1 << 60.0 << 900.0 << 0.0;
    }
    void swipeRelease() {
        QFETCH(int, leading);
        QFETCH(int, trailing);
        QFETCH(double, x);
        QFETCH(double, velocity);
        QFETCH(double, target);
        SwipePhysics physics;
        physics.setLeadingCount(leading);
        physics.setTrailingCount(trailing);
        // releaseTarget() only computes, so it is asked before the drag; release() must then come
        // to the same target from the position actually dragged to.
        QCOMPARE(physics.releaseTarget(x, velocity), target);

        // Dragged there, released, the spring settles on the target.
        physics.drag(x);
        QCOMPARE(physics.release(velocity), target);
        QVERIFY(physics.settling());
        // Frames of a sixtieth of a second, 200 at most, which gives the spring a little over 3 s.
        // The limit lets a spring that never rests fail the check below instead of looping on.
        for (int i = 0; i < 200 && physics.settling(); ++i)
            physics.advance(1.0 / 60);
        QVERIFY(!physics.settling());
        // QCOMPARE compares doubles by relative difference, which leaves no tolerance at 0. The
        // spring therefore has to land on its target exactly when it ends, not just come close.
        QCOMPARE(physics.x(), target);
    }

    void swipeDragResists() {
        SwipePhysics physics;
        // With no leading button set, the content has nothing to uncover when dragged to the
        // right.
        physics.setTrailingCount(1);  // a publishing post: Duplicate only
        for (int i = 0; i < 10; ++i)
            physics.drag(10);
        // Ten drags of 10 add up to 100, yet the content moves by less than 1, so the resistance
        // must hold over repeated steps and not only for a single one.
        QVERIFY(physics.x() > 0 && physics.x() < 1);
        physics.release(0);
        for (int i = 0; i < 200 && physics.settling(); ++i)
            physics.advance(1.0 / 60);
        QCOMPARE(physics.x(), 0.0);

        // Past the full width the content stays near half a step beyond it.
        for (int i = 0; i < 40; ++i)
            physics.drag(-10);
        QVERIFY(physics.x() < -76 && physics.x() > -76 - 6);

        // With reduced motion a release lands at once.
        physics.setReducedMotion(true);
        // Released without speed from beyond -76, well past half, so the open position is the
        // target. It is reached in the call itself, with no advance() needed.
        physics.release(0);
        QVERIFY(!physics.settling());
        QCOMPARE(physics.x(), -76.0);
    }

    // The spring takes over from the finger, so position and speed must both continue without a
    // jump: it starts at -100, where the drag ended, moving at -700.
    void springStartsWithTheReleaseVelocity() {
        SwipePhysics physics;
        physics.setTrailingCount(2);
        physics.drag(-100);
        physics.settle(-152, -700);
        QCOMPARE(physics.springAt(0), -100.0);
        QVERIFY(qAbs(physics.springVelocityAt(0) - (-700.0)) < 1e-6);
        // Damping ratio 0.9: a small overshoot, then rest.
        double lowest = 0;
        // Samples the first second in steps of a millisecond for the furthest point. It has to
        // pass the target of -152, but by less than 8.
        for (double t = 0; t < 1; t += 0.001)
            lowest = std::min(lowest, physics.springAt(t));
        QVERIFY(lowest < -152 && lowest > -160);
    }

    // ---- detail ----

    void mediaAspect_data() {
        QTest::addColumn<QString>("crop");
        QTest::addColumn<double>("aspect");
        // 9 / 16 is 0.5625, which is raised to the lower limit of 0.6 so that a tall picture does
        // not fill the page. 4 / 5 gives 0.8, which is also the value used when no crop is set.
        QTest::newRow("9:16 held at 0.6") << "9:16" << 0.6;
        QTest::newRow("1:1") << "1:1" << 1.0;
        QTest::newRow("4:5") << "4:5" << 0.8;
        QTest::newRow("none") << "" << 0.8;
    }
    void mediaAspect() {
        QFETCH(QString, crop);
        QFETCH(double, aspect);
        json p = serverPost(QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("draft"), 1, std::nullopt,
                            Instant::now());
        json m = json::object();
        m["media_id"] = "m1";
        m["position"] = 0;
        // A post without a crop carries null in this field and not an empty text, so the table's
        // empty value is translated.
        m["crop"] = crop.isEmpty() ? json(nullptr) : json(crop.toStdString());
        m["item"] = json{{"kind", "image"}, {"storage_key", "k1"}};
        p["media"].push_back(m);
        QCOMPARE(post_detail::mediaAspect(Post::fromJson(p)), aspect);
    }

    void permalinksOpenOnlyOnTheWeb_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        // Only http and https addresses are handed on. The other rows cover a local file, an app's
        // own scheme, a script and text that is no address at all.
        QTest::newRow("https") << "https://www.instagram.com/p/abc/" << true;
        QTest::newRow("http") << "http://x.com/a/status/1" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("custom scheme") << "instagram://media?id=1" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("not an address") << "not a link" << false;
    }
    void permalinksOpenOnlyOnTheWeb() {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        // Checks the rule by itself and then through openPermalink(), so that the state cannot
        // hand on an address that the rule refuses.
        QCOMPARE(post_detail::isOpenableLink(address), opens);
        fake::StateFixture f;
        f.start(QString());
        PostDetailState detail(nullptr, f.state.get());
        detail.openPermalink(address);
        // For a refused address there is no event to wait for, so a fixed pause gives a wrong call
        // the time to show up.
        QTest::qWait(20);
        const QList<fake::PlatformCall> calls = f.messenger.callsOn(QString::fromLatin1(channels::urlLauncher));
        QCOMPARE(calls.size(), opens ? 1 : 0);
        if (opens) {
            QCOMPARE(calls.first().arguments.toMap().value("url").toString(), address);
            QCOMPARE(calls.first().arguments.toMap().value("mode").toString(), QStringLiteral("externalApplication"));
        }
    }

    // Three targets bring out the three forms of a row: the first has an error, the second a
    // permalink, and the third names an account that is not in the cache.
    void detailSections() {
        PostsRig rig(instagramAndX());
        QTRY_COMPARE(rig.state->accountsProvider()->count(), 2);
        json p = serverPost(QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("failed"), 1,
                            Instant::now().plusSeconds(-3600), Instant::now());
        p["last_error"] = "The token expired";
        p = withTarget(p, QStringLiteral("a1"), QStringLiteral("failed"));
        p["targets"][0]["error_message"] = "Instagram said no";
        // This target has both an error and its own caption. The error is what its row must show.
        p["targets"][0]["caption_override"] = "Own words";
        p = withTarget(p, QStringLiteral("a2"), QStringLiteral("published"));
        p["targets"][1]["permalink"] = "https://x.com/acmex/status/1";
        p["targets"][1]["caption_override"] = "Short";
        p = withTarget(p, QStringLiteral("removed"));
        p["approval_state"] = "changes_requested";
        rig.cachePosts({p});

        PostDetailState detail(nullptr, rig.state.get());
        detail.setPostId(QStringLiteral("p1"));
        // The post is read from the cache in the background; the texts below are meaningful once
        // it is there.
        QTRY_VERIFY(detail.exists());
        QCOMPARE(detail.wentWrong(), QStringLiteral("The token expired"));
        const QVariantList targets = detail.targets();
        QCOMPARE(targets.size(), 3);
        QCOMPARE(targets[0].toMap().value("subtitle").toString(), QStringLiteral("Instagram said no"));
        QCOMPARE(targets[1].toMap().value("subtitle").toString(), QStringLiteral("Custom caption"));
        QCOMPARE(targets[1].toMap().value("tooltip").toString(), QStringLiteral("Open on X"));
        QCOMPARE(targets[2].toMap().value("title").toString(), QStringLiteral("Removed account"));
        QCOMPARE(targets[2].toMap().value("subtitle").toString(), QString());
        // A mock-up needs the account's platform and handle, so two of the three targets have one.
        QCOMPARE(detail.previews().size(), 2);  // the removed account has no mock-up
        const QVariantList review = detail.reviewRows();
        QCOMPARE(review.size(), 1);
        QCOMPARE(review[0].toMap().value("title").toString(), QStringLiteral("Changes requested"));
        QStringList pills;
        for (const QVariant &v : detail.pills())
            pills.append(v.toMap().value("label").toString());
        // The first three of the five actions of a failed post become pills. Duplicate and Delete
        // remain, which is why hasMoreActions() holds.
        QCOMPARE(pills, (QStringList{"Edit", "Retry", "Post now"}));
        QVERIFY(detail.hasMoreActions());
        const QVariantList schedule = detail.scheduleRows();
        QCOMPARE(schedule[0].toMap().value("subtitle").toString(), QStringLiteral("Time zone: Europe/Berlin"));

        // Deleted elsewhere: the post is gone.
        fake::await(rig.db->deleteEntity(QStringLiteral("post"), QStringLiteral("p1")));
        QTRY_VERIFY(detail.gone());
    }

    // The detail ends in the account's own mock-up: Instagram's with the
    // target's format, X's with its thread; the switch between accounts
    // shows the other one, each with the text that account carries.
    void detailShowsEachAccountsMockup() {
        PostsRig rig(instagramAndX());
        QTRY_COMPARE(rig.state->accountsProvider()->count(), 2);
        json p = serverPost(QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("failed"), 1,
                            Instant::now().plusSeconds(-3600), Instant::now(), QStringLiteral("The caption"));
        p["last_error"] = "The token expired";
        p["media"] = json::array({json{
            {"media_id", "m1"},
            {"position", 0},
            {"crop", "1:1"},
            {"item",
             json{
                 {"kind", "image"}, {"storage_key", "k1"}, {"thumb_key", nullptr}, {"width", 100}, {"height", 100}}}}});
        p = withTarget(p, QStringLiteral("a1"), QStringLiteral("failed"));
        p["targets"][0]["options"] = json{{"ig_format", "reel"}};
        p = withTarget(p, QStringLiteral("a2"), QStringLiteral("failed"));
        p["targets"][1]["caption_override"] = "Short";
        // The thread mixes a text with a number on purpose: the number has to arrive as the text
        // "3" and may not be dropped.
        p["targets"][1]["options"] = json{{"thread", json::array({"Second part", 3})}};
        rig.cachePosts({p});
        // Serves the pictures the mock-ups ask for, so that loading the media does not fail.
        rig.server.onPrefix("GET", QStringLiteral("/media/"),
                            [](const fake::Request &) { return fake::Response::picture(); });
        QTRY_VERIFY(rig.state->postProvider(QStringLiteral("p1"))->current().has_value());

        QmlScene scene(800, 900);
        QVERIFY(scene.load("import Marrowby.Posts\nPostDetail { postId: \"p1\"; embedded: true }"));
        QVERIFY(scene.show());
        QQuickItem *root = scene.root.get();
        QTRY_VERIFY(shownItem(root, QStringLiteral("instagramPreview")));
        QQuickItem *instagram = shownItem(root, QStringLiteral("instagramPreview"));
        QCOMPARE(instagram->property("handle").toString(), QStringLiteral("acme"));
        QCOMPARE(instagram->property("caption").toString(), QStringLiteral("The caption"));
        QCOMPARE(instagram->property("igFormat").toString(), QStringLiteral("reel"));
        QCOMPARE(instagram->property("mediaCount").toInt(), 1);
        QVERIFY(instagram->width() > 0 && instagram->width() <= 400);
        QVERIFY(!shownItem(root, QStringLiteral("xPreview")));
        // Only the shown account's mock-up is made, and only its platform's view.
        QCOMPARE(int(itemsNamed(root, QStringLiteral("xPreview")).size()), 0);
        QCOMPARE(int(itemsNamed(root, QStringLiteral("instagramPreview")).size()), 1);
        // The pager of the mock-up has the post's media entry.
        QQuickItem *pager = itemsNamed(instagram, QStringLiteral("pager")).value(0);
        QVERIFY(pager);
        QTRY_COMPARE(pager->property("count").toInt(), 1);

        QQuickItem *segments = shownItem(root, QStringLiteral("previewSegments"));
        QVERIFY(segments);
        // Calls the page's own pick function with index 1, the second account. A QML function
        // reports a failure through its return value, so that is checked; otherwise a broken call
        // would look like a slow switch.
        QVERIFY(!segments->property("pick").value<QJSValue>().call({1}).isError());
        QTRY_VERIFY(shownItem(root, QStringLiteral("xPreview")));
        QQuickItem *x = shownItem(root, QStringLiteral("xPreview"));
        QTRY_VERIFY(!shownItem(root, QStringLiteral("instagramPreview")));  // faded out
        // The old mock-up is dropped once it has faded out, so the instagram pointer taken above
        // must not be used from here on.
        QTRY_COMPARE(int(itemsNamed(root, QStringLiteral("instagramPreview")).size()), 0);
        QCOMPARE(x->property("handle").toString(), QStringLiteral("acmex"));
        QCOMPARE(x->property("caption").toString(), QStringLiteral("Short"));
        QCOMPARE(x->property("thread").toStringList(), (QStringList{"Second part", "3"}));
        // The caption and the two parts of the thread make three entries.
        QCOMPARE(int(itemsNamed(x, QStringLiteral("entry")).size()), 3);

        // A target whose account leaves the cache takes its mock-up along.
        fake::await(rig.db->deleteEntity(QStringLiteral("account"), QStringLiteral("a1")));
        QTRY_VERIFY(!shownItem(root, QStringLiteral("previewSegments")));
        QTRY_VERIFY(shownItem(root, QStringLiteral("xPreview")));
        QVERIFY(!shownItem(root, QStringLiteral("instagramPreview")));
    }

    // The tab makes the rows on screen only, in the list's order; the
    // wheel brings the rest, and a row follows its post's changes.
    void rowsOnScreenFollowTheListAndTheirPost() {
        PostsRig rig;
        // Forty rows are more than the window holds, so the list has to leave some unmade and
        // scroll to reach the others.
        const QList<json> posts = rig.cacheScheduled(40);
        PostsWindow w;
        QVERIFY(w.open());
        QTRY_VERIFY(w.idsOnScreen().size() >= 5);
        const QStringList first = w.idsOnScreen();
        QVERIFY(first.size() < 40);
        for (int i = 0; i < first.size(); ++i)
            QCOMPARE(first[i], PostsRig::scheduledId(i));
        // Counts hidden rows as well, so this fails if the list makes all its rows at once and
        // merely hides those outside the view.
        QVERIFY(int(itemsNamed(w.root, QStringLiteral("postRow")).size()) < 40);

        QVERIFY(w.scrollToEnd());
        const QStringList last = w.idsOnScreen();
        QCOMPARE(last.last(), PostsRig::scheduledId(39));
        // Reads the index from the first id in view, so the test does not depend on how many rows
        // fit: if that is s34, the next must be s35.
        for (int i = 1; i < last.size(); ++i)
            QCOMPARE(last[i], PostsRig::scheduledId(last[0].mid(1).toInt() + i));

        // The last post but one, which is still in view at the end of the list. The version goes
        // up from 1 to 2 along with the caption, as for a real change.
        json changed = posts[38];
        changed["caption"] = "Changed words";
        changed["version"] = 2;
        rig.cachePosts({changed});
        QQuickItem *row = nullptr;
        for (QQuickItem *r : w.rowsOnScreen())
            if (PostsWindow::idOf(r) == PostsRig::scheduledId(38))
                row = r;
        QVERIFY(row);
        // The same row must take on the new caption by itself, without any scrolling that would
        // make it anew.
        QTRY_COMPARE(row->property("post").toMap().value(QStringLiteral("caption")).toString(),
                     QStringLiteral("Changed words"));
    }

    // "Show more" at the end of a long list: the rows in view stay where
    // they are, the next ones come in under them.
    void showMoreKeepsTheRowsInView() {
        PostsRig rig;
        rig.cacheScheduled(61);
        const Instant base = Instant::now().plusSeconds(3600);
        json more = json::array();
        // Due 100 to 119 steps after the base, behind the last cached post at step 60. Their ids
        // start with n and so sort before s by name, which shows that the order follows the time.
        for (int i = 0; i < 20; ++i)
            more.push_back(serverPost(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("c1"),
                                      QStringLiteral("scheduled"), 1, base.plusSeconds((100 + i) * 600),
                                      Instant::now()));
        rig.server.on("GET", QStringLiteral("/api/posts"), Response::ofJson(200, fake::page(more)));
        PostsWindow w;
        QVERIFY(w.open());
        QTRY_COMPARE(w.screen()->count(), 60);
        // The list has to be settled before the first wheel turn, or its return to the top would
        // undo the scrolling.
        QVERIFY(w.shows(60));
        QVERIFY(w.scrollToEnd());
        QQuickItem *button = w.inWindow(QStringLiteral("showMore"));
        QVERIFY(button);
        QQuickItem *anchor = w.firstShownRow();
        QVERIFY(anchor);
        const QString anchorId = PostsWindow::idOf(anchor);
        const double anchorY = w.sceneTop(anchor);
        // Makes sure that the list has really scrolled. At the top an unchanged position would
        // prove little.
        QVERIFY(anchorId != PostsRig::scheduledId(0));

        QVERIFY(sheets::click(button));
        // 61 cached posts and the 20 fetched, all within the raised limit of 120.
        QTRY_COMPARE(w.screen()->count(), 81);
        QTRY_VERIFY(!w.screen()->footerBusy());
        QTest::qWait(50);  // a frame or two for the list to lay out
        QQuickItem *now = w.firstShownRow();
        QVERIFY(now);
        QCOMPARE(PostsWindow::idOf(now), anchorId);
        QVERIFY(qAbs(w.sceneTop(now) - anchorY) < 0.5);
        // Compares the item itself and not only its post. A list that is reset could show the same
        // post at the same place in a new row, and lose the state of the old one.
        QVERIFY(now == anchor);  // the same row, not made again
        // Under the rows that were shown: the 61st cached post, then the page.
        QCOMPARE(w.screen()->posts()->idAt(60), PostsRig::scheduledId(60));
        QCOMPARE(w.screen()->posts()->idAt(61), QStringLiteral("n00"));
        QVERIFY(w.scrollToEnd());
        QCOMPARE(w.idsOnScreen().last(), QStringLiteral("n19"));
        QVERIFY(w.inWindow(QStringLiteral("thatsEverything")));
    }

    // A new delivery of the list (a live event, a sync) that adds a post
    // above the rows in view and changes one of them moves none of them.
    void reEmissionKeepsTheRowsInView() {
        PostsRig rig;
        const QList<json> posts = rig.cacheScheduled(40);
        PostsWindow w;
        QVERIFY(w.open());
        QTRY_COMPARE(w.screen()->count(), 40);
        QVERIFY(w.shows(40));
        // Scrolls away from the top, so that there are rows above the view and a new one can push
        // in over them.
        QVERIFY(w.wheel(-6));
        QVERIFY(w.wheel(-6));
        QQuickItem *anchor = w.firstShownRow();
        QVERIFY(anchor);
        const QString anchorId = PostsWindow::idOf(anchor);
        const double anchorY = w.sceneTop(anchor);
        QVERIFY(anchorId != PostsRig::scheduledId(0));

        // The changed post is the anchor's own: "s07" leads back to entry 7 of the list. This
        // tests the harder case, in which the very row that holds the view in place is updated.
        json changed = posts[anchorId.mid(1).toInt()];
        changed["caption"] = "Now with other words";
        changed["version"] = 2;
        // Due after 3000 s, before s00 at 3600 s, so it comes in at the very top. Both changes are
        // cached in one call, as a sync would deliver them.
        rig.cachePosts({serverPost(QStringLiteral("early"), QStringLiteral("c1"), QStringLiteral("scheduled"), 1,
                                   Instant::now().plusSeconds(3000), Instant::now()),
                        changed});
        QTRY_COMPARE(w.screen()->count(), 41);
        QCOMPARE(w.screen()->posts()->idAt(0), QStringLiteral("early"));
        QTRY_COMPARE(anchor->property("post").toMap().value(QStringLiteral("caption")).toString(),
                     QStringLiteral("Now with other words"));
        // If the list kept its scroll offset instead of its rows, the new row above would push the
        // anchor down by its own height, and this check and the next would fail.
        QCOMPARE(w.firstShownRow(), anchor);
        QVERIFY(qAbs(w.sceneTop(anchor) - anchorY) < 0.5);
    }

    // An action picked from a row's menu is confirmed, although the row
    // leaves its list as the post changes.
    void rowMenuActionsAreConfirmed_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("segment");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("notice");
        QTest::newRow("move to drafts") << "scheduled" << int(PostSegment::upcoming) << "unschedule"
                                        << "Moved to drafts";
        QTest::newRow("post now") << "scheduled" << int(PostSegment::upcoming) << "publish_now"
                                  << "Publishing now";
        QTest::newRow("retry") << "failed" << int(PostSegment::failed) << "retry"
                               << "Retrying now";
    }
    void rowMenuActionsAreConfirmed() {
        QFETCH(QString, status);
        QFETCH(int, segment);
        QFETCH(QString, key);
        QFETCH(QString, notice);
        PostsRig rig;
        // The server holds the change: nothing it answers replaces the notice.
        rig.server.onPrefix("POST", QStringLiteral("/api/posts/"), [](const Request &) { return Response::stalled(); });
        rig.cachePosts(
            {serverPost(QStringLiteral("p1"), QStringLiteral("c1"), status, 1,
                        Instant::now().plusSeconds(status == QLatin1String("failed") ? -600 : 7200), Instant::now())});
        Feedback::instance()->attachHost();
        PostsWindow w;
        QVERIFY(w.open());
        w.screen()->setSegmentText(posts_screen::segmentKey(PostSegment(segment)));
        // Waits until the row is laid out in its segment, since its position is needed for the
        // click.
        QTRY_COMPARE(w.idsOnScreen(), QStringList{QStringLiteral("p1")});
        QQuickItem *row = w.rowsOnScreen().first();
        const QPointF at = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
        QTest::mouseClick(&w.scene.window, Qt::RightButton, {}, at.toPoint());
        QTRY_VERIFY(w.inWindow(QStringLiteral("menuAction_") + key));
        // Qt Quick Controls reports a popup as opened only when its opening transition is over.
        // Until then the entry may still move away from the point clicked.
        QTRY_VERIFY(PostActions::instance()->currentMenu()->property("opened").toBool());
        // Made after the menu is open and before the click, so the list holds what the click
        // brings about and nothing earlier.
        ShownNotices notices;
        QVERIFY(sheets::click(w.inWindow(QStringLiteral("menuAction_") + key)));
        // Comparing the whole list checks that the notice appears once. It must appear although
        // the action takes the post out of this segment, and the row with it.
        QTRY_COMPARE(notices.shown, QStringList{notice});
        Feedback::instance()->detachHost();
        rig.server.close();
    }

    // The detail's own pills confirm their action too, the post staying shown.
    void detailPillsAreConfirmed() {
        PostsRig rig;
        // The reply is held back, so the notice and the change to a draft both have to come from
        // the local action.
        rig.server.onPrefix("POST", QStringLiteral("/api/posts/"), [](const Request &) { return Response::stalled(); });
        rig.cachePosts({serverPost(QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("scheduled"), 1,
                                   Instant::now().plusSeconds(7200), Instant::now())});
        QTRY_VERIFY(rig.state->postProvider(QStringLiteral("p1"))->current().has_value());
        Feedback::instance()->attachHost();
        QmlScene scene(440, 900);
        QVERIFY(scene.load("import Marrowby.Posts\nPostDetail { postId: \"p1\"; embedded: true }"));
        QVERIFY(scene.show());
        QTRY_VERIFY(shownItem(scene.root.get(), QStringLiteral("pill_unschedule")));
        // Starts to listen before the click, as a notice shown in between would be missed.
        ShownNotices notices;
        QVERIFY(sheets::click(shownItem(scene.root.get(), QStringLiteral("pill_unschedule"))));
        QTRY_COMPARE(notices.shown, QStringList{QStringLiteral("Moved to drafts")});
        // The pills follow the post's new status: a draft has no "Move to drafts", so the pill
        // goes while the detail stays open.
        QTRY_VERIFY(!shownItem(scene.root.get(), QStringLiteral("pill_unschedule")));  // a draft now
        Feedback::instance()->detachHost();
        rig.server.close();
    }
};

// The test class is declared in this source file and not in a header, so the code that moc
// generates for its slots has to be included here at the end, after the class is complete.
QTEST_MAIN(TestPosts)
#include "tst_posts.moc"
