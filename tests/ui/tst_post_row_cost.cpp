// A post row makes the parts most rows never show only while it shows them
// (the client, the photo and its count, the pending mark, the failure, the
// swipe buttons), drops them when a reused row gets a post without them, and
// a pick of another post reaches only the rows it selects or unselects.

#include "core/theme/desktop_appearance.h"
#include "features/posts/post_row.h"
#include "state/json_variant.h"
#include "state/state_fixture.h"
#include "support/fail_on_warnings.h"
#include "ui/kit_harness.h"
#include "ui/user_input.h"
#include "ui/visual_tree.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString failure = QStringLiteral("The account needs to be reconnected before it can publish.");

// A post of client c1 with `photos` photos (three: the first a video), aimed at a1.
QVariant record(const QString &id, const QString &status, int photos, bool pending) {
    json p = fake::serverPost(
        id, QStringLiteral("c1"), status, 1,
        status == QLatin1String("draft") ? std::nullopt : std::optional<Instant>(Instant::now().plusSeconds(7200)),
        Instant::now(), QStringLiteral("A caption"));
    if (status == QLatin1String("failed"))
        p["last_error"] = failure.toStdString();
    p["_pending"] = pending;
    json target = json::object();
    target["id"] = "t1";
    target["account_id"] = "a1";
    target["options"] = json::object();
    target["status"] = "pending";
    p["targets"].push_back(target);
    for (int m = 0; m < photos; ++m) {
        json item = json::object();
        item["kind"] = m == 0 && photos == 3 ? "video" : "image";
        item["storage_key"] = "m" + std::to_string(m) + ".jpg";
        item["thumb_key"] = "";
        json media = json::object();
        media["media_id"] = "m" + std::to_string(m);
        media["position"] = m;
        media["item"] = item;
        p["media"].push_back(media);
    }
    return state_detail::jsonToVariant(Post::fromJson(p).toJson());
}

// The cached client and account the rows follow, and rows in a window.
struct RowRig : fake::StateFixture {
    QmlScene scene{1200, 700};
    QQuickItem *root = nullptr;

    bool open(int rows = 1) {
        start(server.url());
        cacheClients({fake::serverClient(QStringLiteral("c1"), QStringLiteral("Acme"))});
        cacheAccounts({fake::account(QStringLiteral("a1"), QStringLiteral("c1"), QStringLiteral("instagram"),
                                     QStringLiteral("acme.bakery"))});
        root = scene.load(
            "import Marrowby.Posts\n"
            "Column {\n"
            "    id: list\n"
            "    property var records: []\n"
            "    property bool showClient: false\n"
            "    width: 600\n"
            "    Repeater {\n"
            "        model: " +
            QByteArray::number(rows) +
            "\n"
            "        PostRow { objectName: \"row\"; post: list.records[index] || null; showClient: "
            "list.showClient }\n"
            "    }\n"
            "}\n");
        return root && scene.show();
    }
    QQuickItem *row(int i = 0) const { return itemsNamed(root, QStringLiteral("row")).value(i); }
    void give(const QVariantList &records) { root->setProperty("records", records); }
    // How many items of that name are made (shown or not).
    int made(const QString &name, int i = 0) const { return int(itemsNamed(row(i), name).size()); }
    QString textOf(const QString &name) const {
        return itemsNamed(row(), name).value(0) ? itemsNamed(row(), name).value(0)->property("text").toString()
                                                : QString();
    }
    // The first visible swipe button, null when none is made.
    QQuickItem *swipeButton() const {
        for (QQuickItem *item : allItems(row()))
            if (item->metaObject()->indexOfProperty("label") >= 0 &&
                QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("SwipeButton")))
                return item;
        return nullptr;
    }
    static QList<QQuickItem *> allItems(QQuickItem *item) {
        QList<QQuickItem *> out{item};
        for (QQuickItem *c : item->childItems())
            out += allItems(c);
        return out;
    }
};

}  // namespace

class TestPostRowCost : public QObject {
    Q_OBJECT
private slots:
    void init() {
        fake::failOnWarnings();
        DesktopAppearance::instance()->setReducedMotion(true);
    }

    // Each part is made for the posts that show it, with what it shows,
    // and the row ends 12 below its last line.
    void partsByPost_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("photos");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("client");
        QTest::newRow("plain draft") << "draft" << 0 << false << false;
        QTest::newRow("one photo, client") << "scheduled" << 1 << false << true;
        QTest::newRow("three photos, pending") << "published" << 3 << true << false;
        QTest::newRow("failed, everything") << "failed" << 3 << true << true;
    }
    void partsByPost() {
        QFETCH(QString, status);
        QFETCH(int, photos);
        QFETCH(bool, pending);
        QFETCH(bool, client);
        RowRig rig;
        QVERIFY(rig.open());
        rig.root->setProperty("showClient", client);
        rig.give({record(QStringLiteral("p1"), status, photos, pending)});
        const bool failed = status == QLatin1String("failed");

        QTRY_COMPARE(rig.made(QStringLiteral("rowClient")), client ? 1 : 0);
        QCOMPARE(rig.made(QStringLiteral("rowThumb")), photos > 0 ? 1 : 0);
        QCOMPARE(rig.made(QStringLiteral("playMark")), photos > 2 ? 1 : 0);
        QCOMPARE(rig.made(QStringLiteral("rowMediaCount")), photos > 1 ? 1 : 0);
        QCOMPARE(rig.made(QStringLiteral("pendingMark")), pending ? 1 : 0);
        QCOMPARE(rig.made(QStringLiteral("rowFailure")), failed ? 1 : 0);
        QVERIFY(!rig.swipeButton());
        if (client)
            QCOMPARE(rig.textOf(QStringLiteral("rowClient")), QStringLiteral("Acme"));
        if (photos > 1)
            QCOMPARE(rig.textOf(QStringLiteral("rowMediaCount")), QStringLiteral(" %1").arg(photos));
        if (failed)
            QCOMPARE(rig.textOf(QStringLiteral("rowFailure")), failure);
        QCOMPARE(rig.textOf(QStringLiteral("rowCaption")), QStringLiteral("A caption"));

        // Lines top to bottom, none over another, the row 12 past the last.
        QQuickItem *row = rig.row();
        auto bottomOf = [row](const QString &name) {
            QQuickItem *item = itemsNamed(row, name).value(0);
            return item ? item->mapToItem(row, QPointF(0, item->height())).y() : -1;
        };
        auto topOf = [row](const QString &name) {
            QQuickItem *item = itemsNamed(row, name).value(0);
            return item ? item->mapToItem(row, QPointF(0, 0)).y() : -1;
        };
        QVERIFY(topOf(QStringLiteral("rowCaption")) >= bottomOf(QStringLiteral("rowTime")));
        QQuickItem *badge = itemsNamed(row, QStringLiteral("currentBadge")).value(0);
        QVERIFY(badge);
        const double badgeBottom = badge->mapToItem(row, QPointF(0, badge->height())).y();
        QVERIFY(badge->mapToItem(row, QPointF(0, 0)).y() >= bottomOf(QStringLiteral("rowCaption")));
        QVERIFY(qAbs(badge->mapToItem(row, QPointF(badge->width(), 0)).x() - (row->width() - 16)) <= 1);
        const double last = failed ? bottomOf(QStringLiteral("rowFailure")) : badgeBottom;
        if (failed)
            QVERIFY(topOf(QStringLiteral("rowFailure")) >= badgeBottom);
        QCOMPARE(row->height(), std::max(last, 12.0 + 56) + 12);
    }

    // A reused row given a post without the rare parts drops them, and
    // makes them again for one that has them.
    void reusedRowFollowsItsNewPost() {
        RowRig rig;
        QVERIFY(rig.open());
        rig.root->setProperty("showClient", true);
        const QVariant full = record(QStringLiteral("p1"), QStringLiteral("failed"), 3, true);
        const QVariant plain = record(QStringLiteral("p2"), QStringLiteral("draft"), 0, false);
        rig.give({full});
        QTRY_COMPARE(rig.made(QStringLiteral("rowClient")), 1);  // once the client is read
        QCOMPARE(rig.made(QStringLiteral("rowFailure")), 1);
        const double tall = rig.row()->height();
        rig.give({plain});
        for (const char *name : {"rowThumb", "rowMediaCount", "pendingMark", "rowFailure"})
            QCOMPARE(rig.made(QString::fromLatin1(name)), 0);
        QCOMPARE(rig.made(QStringLiteral("rowClient")), 1);
        QVERIFY(rig.row()->height() < tall);
        rig.give({full});
        for (const char *name : {"rowThumb", "rowMediaCount", "pendingMark", "rowFailure"})
            QCOMPARE(rig.made(QString::fromLatin1(name)), 1);
        QCOMPARE(rig.row()->height(), tall);
    }

    // A drag to the left makes the trailing buttons; a drag back closes
    // the row and they go.
    void swipeButtonsLiveWhileTheRowIsOpen() {
        RowRig rig;
        QVERIFY(rig.open());
        rig.give({record(QStringLiteral("p1"), QStringLiteral("scheduled"), 0, false)});
        QQuickItem *row = rig.row();
        QTRY_VERIFY(row->height() > 0);
        QObject *physics = row->property("swipe").value<QObject *>()->property("physics").value<QObject *>();
        QCOMPARE(physics->property("trailingCount").toInt(), 2);
        QVERIFY(!rig.swipeButton());

        // A quick drag flings the row open; a slow one lets it settle where it is let go.
        auto drag = [&](double dx, int stepMs) {
            const QPointF from = input::middleOf(row);
            QTest::mousePress(&rig.scene.window, Qt::LeftButton, {}, from.toPoint());
            for (int i = 1; i <= 10; ++i)
                QTest::mouseMove(&rig.scene.window, (from + QPointF(dx * i / 10, 0)).toPoint(), stepMs);
            QTest::mouseRelease(&rig.scene.window, Qt::LeftButton, {}, (from + QPointF(dx, 0)).toPoint(), stepMs);
        };
        drag(-220, 16);
        QTRY_VERIFY(physics->property("x").toDouble() < 0);
        QTRY_VERIFY(rig.swipeButton());
        QStringList labels;
        for (QQuickItem *item : RowRig::allItems(row))
            if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("SwipeButton")) &&
                item->isVisible())
                labels << item->property("label").toString();
        QCOMPARE(labels, (QStringList{QStringLiteral("Duplicate"), QStringLiteral("Delete")}));

        // The second drag starts from where it is, not from where the first ended.
        drag(physics->property("trailW").toDouble() * 0.75, 40);
        QTRY_COMPARE(physics->property("x").toDouble(), 0.0);
        QTRY_VERIFY(!rig.swipeButton());
    }

    // The pending mark's tip tells why, on hover.
    void pendingMarkTipOnHover() {
        RowRig rig;
        QVERIFY(rig.open());
        rig.give({record(QStringLiteral("p1"), QStringLiteral("scheduled"), 0, true)});
        QQuickItem *mark = nullptr;
        QTRY_VERIFY((mark = itemsNamed(rig.row(), QStringLiteral("pendingMark")).value(0)));
        auto *lazyTip = mark->findChild<QObject *>(QStringLiteral("lazyToolTip"));
        QVERIFY(lazyTip);
        lazyTip->setProperty("delay", 0);  // not the theme's 600 ms
        QTest::mouseMove(&rig.scene.window, QPoint(5, 5));
        QTest::mouseMove(&rig.scene.window, input::middleOf(mark).toPoint());
        QObject *tip = nullptr;
        QTRY_VERIFY((tip = lazyTip->property("tip").value<QObject *>()));
        QTRY_VERIFY(tip->property("opened").toBool());
        QCOMPARE(tip->property("text").toString(), QStringLiteral("Waiting to sync"));
    }

    // In a wide window a click selects its row, tinted; the pick reaches
    // the rows it flips and no other.
    void selectionReachesOnlyTheRowsItFlips() {
        RowRig rig;
        QVERIFY(rig.open(3));
        rig.give({record(QStringLiteral("p1"), QStringLiteral("scheduled"), 0, false),
                  record(QStringLiteral("p2"), QStringLiteral("scheduled"), 0, false),
                  record(QStringLiteral("p3"), QStringLiteral("scheduled"), 0, false)});
        QTRY_VERIFY(rig.row(2)->height() > 0);
        auto stateOf = [&](int i) { return rig.row(i)->property("rowState").value<PostRowState *>(); };
        auto tintOf = [&](int i) {
            return itemsNamed(rig.row(i), QStringLiteral("rowTint")).value(0)->property("color");
        };
        const QVariant card = tintOf(0);
        QTest::mouseClick(&rig.scene.window, Qt::LeftButton, {}, input::middleOf(rig.row(0)).toPoint());
        QTRY_VERIFY(stateOf(0)->selected());
        QVERIFY(tintOf(0) != card);

        QSignalSpy first(stateOf(0), &PostRowState::selectedChanged);
        QSignalSpy second(stateOf(1), &PostRowState::selectedChanged);
        QSignalSpy third(stateOf(2), &PostRowState::selectedChanged);
        QTest::mouseClick(&rig.scene.window, Qt::LeftButton, {}, input::middleOf(rig.row(1)).toPoint());
        QTRY_VERIFY(stateOf(1)->selected());
        QVERIFY(!stateOf(0)->selected());
        QCOMPARE(tintOf(0), card);
        QVERIFY(tintOf(1) != card);
        QCOMPARE(first.size(), 1);
        QCOMPARE(second.size(), 1);
        QCOMPARE(third.size(), 0);
    }
};

QTEST_MAIN(TestPostRowCost)
#include "tst_post_row_cost.moc"
