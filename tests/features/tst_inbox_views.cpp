/*
 * Drives the inbox's QML views in a real window against a scripted server, and checks both what is
 * on screen and what requests were sent. In each test an InboxRig is made first, then a View loads
 * one QML file, and the test polls until the state object inside it reports the phase it needs.
 * Results are then read from visual items found by object name or type, from the state object, or
 * from the server's request log. The rig is declared before the View, so the window is destroyed
 * first while the server it talks to still exists. The sheet shown through Pages::instance() is
 * reached statically, not through the View.
 */
#include "base/view_urls.h"
#include "core/theme/theme.h"
#include "core/widgets/pages.h"
#include "features/inbox/conversation_state.h"
#include "features/inbox/inbox_screen_state.h"
#include "features/inbox_rig.h"
#include "features/sheet_driver.h"
#include "support/fail_on_warnings.h"

#include <QJSValue>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <algorithm>

#include <memory>

using fake::InboxRig;
using fake::waitUntil;

namespace {

// Where the inbox's views are compiled in.
QString viewUrl(const QString &file) { return views::url(QStringLiteral("Inbox"), file).toString(); }

// By the visual tree: items a Repeater makes are not QObject children.
QQuickItem *findItem(QQuickItem *item, const QString &name) {
    if (!item)
        return nullptr;
    // Depth first, parent before children, so the first match in visual order wins. Hidden items
    // are found too, which lets a test find a button and then assert that it is not visible.
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// Collects every match in the subtree, an item before its descendants, whether or not it is on
// screen.
QList<QQuickItem *> itemsOfType(QQuickItem *item, const char *type) {
    QList<QQuickItem *> out;
    if (!item)
        return out;
    // QML gives a component's class a generated suffix, as in ThreadRow_QMLTYPE_12, so only the
    // start of the name is compared. A type whose name merely begins with the same letters would
    // match as well.
    if (QByteArray(item->metaObject()->className()).startsWith(type))
        out.append(item);
    for (QQuickItem *child : item->childItems())
        out += itemsOfType(child, type);
    return out;
}

// Scene coordinates are what a mouse event sent to the window needs; the item's own x and y are
// relative to its parent.
QPoint centreOf(QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }

// The ids of the thread rows on screen, top to bottom.
QStringList shownThreads(QQuickItem *root) {
    QStringList ids;
    QQuickItem *list = findItem(root, QStringLiteral("pageList"));
    if (!list)
        return ids;
    // Walks the list by index rather than by child items, because the order of child items need
    // not be the order of the rows.
    const int count = list->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *slot = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, slot), Q_ARG(int, i));
        // An index may have no item, as in a long list that makes only the rows near the view, and
        // such a row is not on screen.
        if (!slot || !slot->isVisible() || slot->height() <= 0)
            continue;
        const QRectF box = slot->mapRectToItem(list, QRectF(0, 0, slot->width(), slot->height()));
        // Partly visible rows count: one running from -20 to 40 is included, while one ending
        // exactly at 0 or starting exactly at the list's height is not.
        if (box.bottom() > 0 && box.top() < list->height())
            ids << slot->property("threadId").toString();
    }
    return ids;
}

// Owns the window, and through it the root item and everything below it. Pointers found from the
// root are valid only while this View lives and until show() is called again, which replaces the
// window.
struct View {
    std::unique_ptr<QQuickView> view;

    // Returns null when the window is not exposed in time or the QML gives no root item, so
    // callers check the result before using it.
    QQuickItem *show(const QString &file, const QVariantMap &properties = {}, int width = 1000, int height = 800) {
        theme::loadFonts();
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(width, height);
        // Initial properties must be set before the source, because they are applied while the
        // root object is being created.
        view->setInitialProperties(properties);
        view->setSource(QUrl(viewUrl(file)));
        if (!view->errors().isEmpty())
            qWarning() << view->errors();
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view->rootObject();
    }
    // Writes a picture only when MARROWBY_SHOTS names a directory; otherwise it does nothing. It
    // needs show() to have run first, as there is no window before that.
    void save(const QString &name) {
        const QString dir = qEnvironmentVariable("MARROWBY_SHOTS");
        if (!dir.isEmpty())
            view->grabWindow().save(dir + QLatin1Char('/') + name);
    }
};

}  // namespace

class TestInboxViews : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init() before each test function and again before each data row, so the call
    // covers them all.
    void init() { fake::failOnWarnings(); }
    void screenShowsThreads() {
        InboxRig rig;
        View v;
        QQuickItem *root = v.show(QStringLiteral("InboxScreen"));
        QVERIFY(root);
        auto *screen = root->findChild<InboxScreenState *>();
        QVERIFY(screen);
        QVERIFY(waitUntil([&] { return screen->phase() == QLatin1String("threads"); }));
        // The phase is state, not pixels: the pause leaves time for the window to draw before it
        // is grabbed.
        QTest::qWait(600);
        v.save(QStringLiteral("inbox-screen.png"));
        QVERIFY(findItem(root, QStringLiteral("threadCard"))->isVisible());
    }

    void rowOpensItsConversation() {
        InboxRig rig;
        View v;
        QQuickItem *root = v.show(QStringLiteral("InboxScreen"));
        QVERIFY(root);
        auto *screen = root->findChild<InboxScreenState *>();
        QVERIFY(waitUntil([&] { return screen->phase() == QLatin1String("threads"); }));
        QList<QQuickItem *> rows;
        // The phase can change before the rows exist, so the search is repeated, and rows keeps
        // the last, non-empty result.
        QVERIFY(waitUntil([&] { return !(rows = itemsOfType(root, "ThreadRow")).isEmpty(); }));
        QQuickItem *first = rows.first();
        QCOMPARE(first->property("semanticLabel").toString(),
                 QStringLiteral("Comment from lena.makes, Question, now: Do you ship the linen prints to Austria? "
                                "Asking for my sister."));
        // The handler is a JavaScript function held in a property; calling it directly makes the
        // test independent of where the row lies.
        QJSValue tap = first->property("tap").value<QJSValue>();
        QVERIFY(tap.isCallable());
        tap.call();
        QVERIFY(waitUntil([&] { return Pages::instance()->currentSheet() != nullptr; }));
        auto *content = Pages::instance()->currentSheet()->property("contentView").value<QQuickItem *>();
        // Read again on each poll, since the sheet can be current before its content has been
        // made.
        QVERIFY(waitUntil([&] {
            content = Pages::instance()->currentSheet()->property("contentView").value<QQuickItem *>();
            return content != nullptr;
        }));
        auto *sheet = content->findChild<ConversationState *>();
        QVERIFY(sheet);
        QCOMPARE(sheet->threadId(), QStringLiteral("t-c1-01"));
        QVERIFY(waitUntil([&] { return sheet->phase() == QLatin1String("thread"); }));
        // The argument is wrapped as a QVariant because that is how QML declares an untyped
        // parameter, and invokeMethod matches by signature. Waiting for the sheet to go keeps it
        // from still being current when the next test starts.
        QMetaObject::invokeMethod(Pages::instance()->currentSheet(), "done", Q_ARG(QVariant, QVariant()));
        QVERIFY(waitUntil([&] { return Pages::instance()->currentSheet() == nullptr; }));
    }

    void sheetShowsWhatTheThreadOffers_data() {
        QTest::addColumn<QString>("threadId");
        QTest::addColumn<QString>("shot");
        QTest::addColumn<bool>("hide");
        QTest::addColumn<bool>("openPost");
        QTest::newRow("dm") << "t-c1-02"
                            << "inbox-dm-sheet.png" << false << false;
        QTest::newRow("comment") << "t-c1-01"
                                 << "inbox-comment-sheet.png" << true << true;
    }
    void sheetShowsWhatTheThreadOffers() {
        QFETCH(QString, threadId);
        QFETCH(QString, shot);
        QFETCH(bool, hide);
        QFETCH(bool, openPost);
        InboxRig rig;
        View v;
        QVariantMap properties;
        properties.insert(QStringLiteral("threadId"), threadId);
        QQuickItem *root = v.show(QStringLiteral("ThreadSheet"), properties, 620, 720);
        QVERIFY(root);
        auto *sheet = root->findChild<ConversationState *>();
        QVERIFY(waitUntil([&] { return sheet->phase() == QLatin1String("thread"); }));
        QTest::qWait(400);
        v.save(shot);
        // isVisible() also takes the ancestors into account, so a button inside a hidden parent
        // counts as hidden. Both buttons must exist in either case: the message row expects them
        // hidden, the comment row expects them shown.
        QCOMPARE(findItem(root, QStringLiteral("hideButton"))->isVisible(), hide);
        QCOMPARE(findItem(root, QStringLiteral("openPostButton"))->isVisible(), openPost);
        QVERIFY(findItem(root, QStringLiteral("replyField"))->isVisible());
        QVERIFY(findItem(root, QStringLiteral("statusButton"))->isVisible());
    }

    // Typing past the limit, key by key, in the real field: the keys past it
    // are refused where the caret is, the caret stays, nothing typed moves,
    // and Send posts the text as it stands.
    void replyPastTheLimitIsRefusedAtTheCaret_data() {
        QTest::addColumn<QString>("threadId");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("caret");  // -1: at the end
        QTest::newRow("message, at the end") << "t-c1-02" << 1000 << -1;
        QTest::newRow("comment, at the end") << "t-c1-01" << 2200 << -1;
        QTest::newRow("comment, in the middle") << "t-c1-01" << 2200 << 40;
    }
    void replyPastTheLimitIsRefusedAtTheCaret() {
        QFETCH(QString, threadId);
        QFETCH(int, limit);
        QFETCH(int, caret);
        InboxRig rig;
        View v;
        QQuickItem *root = v.show(QStringLiteral("ThreadSheet"), {{QStringLiteral("threadId"), threadId}}, 620, 720);
        QVERIFY(root);
        auto *sheet = root->findChild<ConversationState *>();
        QVERIFY(waitUntil([&] { return sheet->phase() == QLatin1String("thread"); }));
        QQuickItem *field = findItem(root, QStringLiteral("replyField"));
        QVERIFY(field);
        // A draft three characters short of the limit, each position telling.
        QString draft;
        // For a limit of 1000 this makes 997 letters running a to z over and over, so a lost,
        // moved or overwritten character changes the text and fails the comparison.
        for (int i = 0; i < limit - 3; ++i)
            draft += QChar(u'a' + i % 26);
        // Set through the state, then read from the field, which checks that direction of the
        // link; typing below checks the other.
        sheet->setReply(draft);
        QCOMPARE(field->property("text").toString(), draft);
        field->forceActiveFocus();
        const int at = caret < 0 ? int(draft.size()) : caret;
        field->setProperty("cursorPosition", at);
        // Six keys for three free places: X, Y and Z fill the text to the limit, and U, V and W
        // must leave no trace. The QByteArray matters, as looping over the bare literal would also
        // send its terminating zero.
        for (char key : QByteArray("XYZUVW"))
            QTest::keyClick(v.view.get(), key);
        // With the caret at 40, the expected text is the first 40 letters, XYZ, then the rest, and
        // the caret ends at 43.
        const QString expected = draft.left(at) + QStringLiteral("XYZ") + draft.mid(at);
        QCOMPARE(field->property("text").toString(), expected);
        QCOMPARE(field->property("cursorPosition").toInt(), at + 3);
        QCOMPARE(sheet->reply(), expected);

        QTest::mouseClick(v.view.get(), Qt::LeftButton, {}, centreOf(findItem(root, QStringLiteral("sendButton"))));
        const QString path = QStringLiteral("/api/inbox/") + threadId + QStringLiteral("/reply");
        // The click returns before the request arrives, so the count is polled; the body is read
        // only once there is exactly one.
        QVERIFY(waitUntil([&] { return rig.f.server.countOf("POST", path) == 1; }));
        QCOMPARE(QString::fromStdString(rig.f.server.requestsTo("POST", path).last().jsonBody()["text"]), expected);
    }

    // A reply of many lines: the reply row is as tall as the field's visible
    // five lines, and the conversation keeps its room.
    void longReplyKeepsTheConversationInView() {
        InboxRig rig;
        View v;
        QQuickItem *root =
            v.show(QStringLiteral("ThreadSheet"), {{QStringLiteral("threadId"), QStringLiteral("t-c1-01")}}, 620, 720);
        QVERIFY(root);
        auto *sheet = root->findChild<ConversationState *>();
        QVERIFY(waitUntil([&] { return sheet->phase() == QLatin1String("thread"); }));
        QQuickItem *field = findItem(root, QStringLiteral("replyField"));
        QQuickItem *messages = findItem(root, QStringLiteral("threadMessages"));
        field->forceActiveFocus();
        // The phrase is 57 characters, so 24 copies make 1368: far more than five lines, yet under
        // the 2200 limit that a comment's reply has.
        sheets::type(v.view.get(),
                     QStringLiteral("Thanks so much for asking, we ship everywhere in the EU. ").repeated(24));
        QVERIFY(field->property("text").toString().size() > 1200);
        // The reply row holds the field's scrolling view, then Send.
        QQuickItem *send = findItem(root, QStringLiteral("sendButton"));
        QQuickItem *row = send ? send->parentItem() : nullptr;
        QQuickItem *scroll = row ? row->childItems().value(0) : nullptr;
        QVERIFY(scroll && scroll != send && messages);
        // The field grows with its text inside the scrolling view; being well over its height
        // proves that the text really overflows, without which the checks below would show
        // nothing.
        QVERIFY(field->height() > scroll->height() * 1.5);
        QCOMPARE(row->height(), std::max(scroll->height(), send->height()));
        QVERIFY(messages->height() > 150);
        QTest::qWait(300);
        v.save(QStringLiteral("inbox-long-reply.png"));
    }

    // A client login's inbox, from a server that leaks: another client's
    // thread in the answer is not shown.
    void clientLoginSeesOnlyItsClientsThreads() {
        InboxRig rig(QStringLiteral("lena@bluefern.example"));
        json items = json::array();
        // The foreign thread sits between the two own ones, so the expected result also shows that
        // their order survives its removal.
        for (const auto &[id, client] : {std::pair{"t-own-1", "c1"}, {"t-other", "c2"}, {"t-own-2", "c1"}})
            items.push_back(fake::listedThread(id, client));
        rig.f.server.on("GET", QStringLiteral("/api/inbox"), fake::Response::ofJson(200, json{{"items", items}}));
        View v;
        QQuickItem *root = v.show(QStringLiteral("InboxScreen"));
        QVERIFY(root);
        QVERIFY(waitUntil([&] { return shownThreads(root).size() == 2; }));
        QCOMPARE(shownThreads(root), (QStringList{"t-own-1", "t-own-2"}));
        // The view must also ask for its own client, not just filter the answer.
        QCOMPARE(rig.listRequests().last().queryValue(QStringLiteral("client_id")), QStringLiteral("c1"));
    }

    // A faulty server answers 250 threads to a limit of 200: the first 200
    // are listed, and only those on screen are made.
    void atMostTwoHundredThreads() {
        InboxRig rig;
        json items = json::array();
        // Zero-padded ids, t-000 to t-249, make each id tell its place in the answer.
        for (int i = 0; i < 250; ++i)
            items.push_back(fake::listedThread(QStringLiteral("t-%1").arg(i, 3, 10, QLatin1Char('0')).toStdString(), "c1"));
        rig.f.server.on("GET", QStringLiteral("/api/inbox"), fake::Response::ofJson(200, json{{"items", items}}));
        View v;
        QQuickItem *root = v.show(QStringLiteral("InboxScreen"));
        QVERIFY(root);
        auto *screen = root->findChild<InboxScreenState *>();
        QVERIFY(waitUntil([&] { return screen->phase() == QLatin1String("threads"); }));
        QCOMPARE(screen->threads()->count(), 200);
        QCOMPARE(findItem(root, QStringLiteral("pageList"))->property("count").toInt(), 200);
        QVERIFY(waitUntil([&] { return !shownThreads(root).isEmpty(); }));
        QCOMPARE(shownThreads(root).first(), QStringLiteral("t-000"));
        // Counts rows that exist, including any made just outside the view; one per thread would
        // give 200.
        const qsizetype made = itemsOfType(root, "ThreadRow").size();
        QVERIFY2(made < 60, qPrintable(QString::number(made)));
        // The first 200, in the server's order.
        QCOMPARE(screen->threads()->get(199).value(QStringLiteral("threadId")).toString(), QStringLiteral("t-199"));
    }
};

// Supplies main() with the application object that windows need. The moc output is included after
// it because a class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_MAIN(TestInboxViews)
#include "tst_inbox_views.moc"
