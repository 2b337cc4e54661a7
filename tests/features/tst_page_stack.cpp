// The page stack under the router's stacks: pages matched by key keep their
// views, covered pages hide once their transition ends, removed ones go, and
// a change in the middle of a transition first ends it.

#include "core/theme/desktop_appearance.h"
#include "state/navigation/router.h"
#include "state/state_fixture.h"
#include "support/fail_on_warnings.h"
#include "ui/kit_harness.h"

#include <QPointer>
#include <QTest>

namespace {

// Screens the screen map doesn't know: each becomes a placeholder page.
QVariantMap page(const QString &key, Router::PageKind kind = Router::PageKind::SlideIn) {
    return {{QStringLiteral("key"), key},
            {QStringLiteral("screen"), QStringLiteral("Page") + key},
            {QStringLiteral("params"), QVariantMap()},
            {QStringLiteral("pageKind"), static_cast<int>(kind)}};
}

struct StackScene {
    // The placeholders' switcher button reads the (signed-out) state.
    fake::StateFixture state;
    QmlScene scene{400, 300};
    QQuickItem *stack = nullptr;

    explicit StackScene(const QVariantList &pages) {
        state.start(QString());
        stack = scene.load("import Marrowby.Shell\nPageStack {}");
        if (stack)
            stack->setProperty("pages", pages);
    }
    void show(const QVariantList &pages) { stack->setProperty("pages", pages); }
    QQuickItem *top() const { return stack->property("currentItem").value<QQuickItem *>(); }
    bool busy() const { return stack->property("busy").toBool(); }
    int depth() const { return stack->property("depth").toInt(); }
};

}  // namespace

class TestPageStack : public QObject {
    Q_OBJECT

private slots:
    void init() {
        fake::failOnWarnings();
        DesktopAppearance::instance()->setReducedMotion(true);
    }
    void cleanup() { DesktopAppearance::instance()->setReducedMotion(false); }

    void pushCoversAndKeepsThePageBelow() {
        StackScene s({page("a")});
        QVERIFY(s.stack);
        QVERIFY(s.scene.show());
        QPointer<QQuickItem> first = s.top();
        QVERIFY(first);
        QCOMPARE(first->objectName(), QStringLiteral("Pagea"));
        QCOMPARE(first->property("pageIndex").toInt(), 0);
        QCOMPARE(first->width(), 400.0);

        s.show({page("a"), page("b")});
        QCOMPARE(s.depth(), 2);
        QQuickItem *second = s.top();
        QCOMPARE(second->objectName(), QStringLiteral("Pageb"));
        QCOMPARE(second->property("pageIndex").toInt(), 1);
        QTRY_VERIFY(!s.busy());
        QVERIFY(first);
        QVERIFY(!first->isVisible());
        QCOMPARE(first->x(), 0.0);
        QVERIFY(second->isVisible());
        QCOMPARE(second->x(), 0.0);
        QCOMPARE(second->opacity(), 1.0);
        QVERIFY(second->hasFocus());

        // Back: the page below is the same view, shown again; the top goes.
        QPointer<QQuickItem> gone = second;
        s.show({page("a")});
        QCOMPARE(s.top(), first.data());
        QTRY_VERIFY(!gone);
        QVERIFY(first->isVisible());
        QCOMPARE(first->x(), 0.0);
    }

    // Whatever leaves goes, at once without a transition and after it with one.
    void replacingTheStack_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("no transition") << static_cast<int>(Router::PageKind::NoTransition);
        QTest::newRow("default") << static_cast<int>(Router::PageKind::DefaultPage);
    }

    void replacingTheStack() {
        QFETCH(int, kind);
        StackScene s({page("a"), page("b")});
        QVERIFY(s.scene.show());
        QTRY_VERIFY(!s.busy());
        QPointer<QQuickItem> b = s.top();
        s.show({page("c", static_cast<Router::PageKind>(kind))});
        QCOMPARE(s.depth(), 1);
        QCOMPARE(s.top()->objectName(), QStringLiteral("Pagec"));
        QTRY_VERIFY(!b);
        QTRY_VERIFY(!s.busy());
        QVERIFY(s.top()->isVisible());

        // Emptied: the last page leaves and nothing is current.
        QPointer<QQuickItem> c = s.top();
        s.show({});
        QCOMPARE(s.depth(), 0);
        QVERIFY(!s.top());
        QTRY_VERIFY(!c);
    }

    // With motion on, a second change arrives while the first slide runs.
    void changeDuringATransitionEndsIt() {
        DesktopAppearance::instance()->setReducedMotion(false);
        StackScene s({page("a")});
        QVERIFY(s.scene.show());
        QQuickItem *a = s.top();

        s.show({page("a"), page("b")});
        QVERIFY(s.busy());
        QQuickItem *b = s.top();
        QVERIFY(a->isVisible());  // covered only once the slide ends
        QVERIFY(b->isVisible());

        s.show({page("a"), page("b"), page("c")});
        QCOMPARE(s.depth(), 3);
        // The first slide ended where it was going: a is hidden and in place,
        // b slides away under c.
        QVERIFY(!a->isVisible());
        QCOMPARE(a->x(), 0.0);
        QCOMPARE(a->opacity(), 1.0);
        QVERIFY(b->isVisible());
        QCOMPARE(s.top()->objectName(), QStringLiteral("Pagec"));

        // A pop in the middle of that push: c leaves, b is current again.
        QPointer<QQuickItem> c = s.top();
        s.show({page("a"), page("b")});
        QCOMPARE(s.top(), b);
        QVERIFY(b->isVisible());
        QVERIFY(c);  // still sliding out
        s.show({page("a")});
        QTRY_VERIFY(!c);
        QCOMPARE(s.top(), a);
        QVERIFY(a->isVisible());
    }
};

QTEST_MAIN(TestPageStack)
#include "tst_page_stack.moc"
