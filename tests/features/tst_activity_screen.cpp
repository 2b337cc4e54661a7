/*
 * Runs the activity screen against a seeded fake state, once as an owner and once as a client
 * login. Each run waits for the profile and the log to load, then checks the presence strip, the
 * day headings and the sheet a tapped row opens. Items are found by object name among those
 * currently visible, so most steps poll until the scene has caught up.
 */
#include "features/activity/activity_log.h"
#include "features/activity_fixture.h"

#include "core/widgets/pages.h"
#include "support/fail_on_warnings.h"
#include "ui/kit_harness.h"

#include <QQuickItem>
#include <QTest>

using fake::SeededState;
using fake::waitUntil;

namespace {

// Visible items of that name, along the item tree (list delegates have no
// object parent).
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out) {
    // A hidden item ends the descent, so nothing beneath it is counted either.
    if (!item->isVisible())
        return;
    if (item->objectName() == name)
        out << item;
    for (QQuickItem *child : item->childItems())
        collect(child, name, out);
}

QList<QQuickItem *> shown(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> out;
    collect(root, name, out);
    return out;
}

}  // namespace

class TestActivityScreen : public QObject {
    Q_OBJECT

private slots:
    void init() { fake::failOnWarnings(); }
    void staffSeeTheStripAndDayGroups_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("strip");
        QTest::newRow("owner") << "owner" << true;
        QTest::newRow("client login") << "client" << false;
    }
    void staffSeeTheStripAndDayGroups() {
        QFETCH(QString, role);
        QFETCH(bool, strip);
        SeededState env(fake::meJson(QStringLiteral("Robin"), role));
        QVERIFY(waitUntil([&] { return env.state->meProvider()->hasValue(); }));
        QCOMPARE(env.state->isClientProvider(), !strip);

        QmlScene scene(1100, 800);
        QQuickItem *screen = scene.load("import Marrowby.Activity\nActivityScreen {}");
        QVERIFY(screen);
        QVERIFY(scene.show());
        auto *log = screen->property("log").value<ActivityLog *>();
        QVERIFY(log);
        QVERIFY(waitUntil([&] { return log->count() > 0 && !log->loading(); }));
        QVERIFY(waitUntil([&] { return !shown(screen, QStringLiteral("activityRow")).isEmpty(); }));

        // Checked only after rows are visible, so a missing strip for the client is not just a
        // screen that has yet to fill.
        QCOMPARE(!shown(screen, QStringLiteral("presenceStrip")).isEmpty(), strip);
        // The first group is headed by its day; headings only where groups start.
        const QList<QQuickItem *> headers = shown(screen, QStringLiteral("dayHeader"));
        QVERIFY(!headers.isEmpty());
        // Strictly fewer headings than rows: one heading per row would give equal counts and fail,
        // so some group must hold at least two visible rows.
        QVERIFY(headers.size() < shown(screen, QStringLiteral("activityRow")).size());

        // A tap on a row opens its details.
        QQuickItem *row = shown(screen, QStringLiteral("activityRow")).first();
        // The click takes window coordinates, so the row's local centre is mapped through the
        // scene first.
        const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
        QTest::mouseClick(&scene.window, Qt::LeftButton, {}, centre.toPoint());
        QVERIFY(waitUntil([&] { return Pages::instance()->currentSheet() != nullptr; }));
        // The sheet is fetched afresh on each poll, since it or its content may still be null.
        QVERIFY(waitUntil([&] {
            QObject *sheet = Pages::instance()->currentSheet();
            auto *item = sheet ? sheet->property("contentView").value<QQuickItem *>() : nullptr;
            return item && !shown(item, QStringLiteral("detailRow")).isEmpty();
        }));
        QMetaObject::invokeMethod(Pages::instance()->currentSheet(), "done", Q_ARG(QVariant, QVariant()));
        env.settle(400);
    }
};

QTEST_MAIN(TestActivityScreen)
#include "tst_activity_screen.moc"
