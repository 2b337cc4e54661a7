#include "core/theme/theme.h"
#include "core/view_urls.h"
#include "core/widgets/pages.h"
#include "features/inbox/conversation_state.h"
#include "features/inbox/inbox_screen_state.h"
#include "features/inbox_rig.h"

#include <QJSValue>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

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
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

QList<QQuickItem *> itemsOfType(QQuickItem *item, const char *type) {
    QList<QQuickItem *> out;
    if (!item)
        return out;
    if (QByteArray(item->metaObject()->className()).startsWith(type))
        out.append(item);
    for (QQuickItem *child : item->childItems())
        out += itemsOfType(child, type);
    return out;
}

struct View {
    std::unique_ptr<QQuickView> view;

    QQuickItem *show(const QString &file, const QVariantMap &properties = {}, int width = 1000, int height = 800) {
        theme::loadFonts();
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(width, height);
        view->setInitialProperties(properties);
        view->setSource(QUrl(viewUrl(file)));
        if (!view->errors().isEmpty())
            qWarning() << view->errors();
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view->rootObject();
    }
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
    void screenShowsThreads() {
        InboxRig rig;
        View v;
        QQuickItem *root = v.show(QStringLiteral("InboxScreen"));
        QVERIFY(root);
        auto *screen = root->findChild<InboxScreenState *>();
        QVERIFY(screen);
        QVERIFY(waitUntil([&] { return screen->phase() == QLatin1String("threads"); }));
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
        QList<QQuickItem *> rows = itemsOfType(root, "ThreadRow");
        QVERIFY(!rows.isEmpty());
        QQuickItem *first = rows.first();
        QCOMPARE(first->property("semanticLabel").toString(),
                 QStringLiteral("Comment from lena.makes, Question, now: Do you ship the linen prints to Austria? "
                                "Asking for my sister."));
        QJSValue tap = first->property("tap").value<QJSValue>();
        QVERIFY(tap.isCallable());
        tap.call();
        QVERIFY(waitUntil([&] { return Pages::instance()->currentSheet() != nullptr; }));
        auto *content = Pages::instance()->currentSheet()->property("contentView").value<QQuickItem *>();
        QVERIFY(waitUntil([&] {
            content = Pages::instance()->currentSheet()->property("contentView").value<QQuickItem *>();
            return content != nullptr;
        }));
        auto *sheet = content->findChild<ConversationState *>();
        QVERIFY(sheet);
        QCOMPARE(sheet->threadId(), QStringLiteral("t-c1-01"));
        QVERIFY(waitUntil([&] { return sheet->phase() == QLatin1String("thread"); }));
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
        QCOMPARE(findItem(root, QStringLiteral("hideButton"))->isVisible(), hide);
        QCOMPARE(findItem(root, QStringLiteral("openPostButton"))->isVisible(), openPost);
        QVERIFY(findItem(root, QStringLiteral("replyField"))->isVisible());
        QVERIFY(findItem(root, QStringLiteral("statusButton"))->isVisible());
    }
};

QTEST_MAIN(TestInboxViews)
#include "tst_inbox_views.moc"
