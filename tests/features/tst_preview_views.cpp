/*
 * Builds the Instagram and X mock-ups in small QML scenes and checks what a user would see: which
 * named items are visible, how many of them there are, and their proportions. A data method lists
 * the cases, and its test method pastes one row into QML source, loads it, shows the scene and
 * then looks items up by object name. The visibility checks need the shown scene, so load and show
 * come first and stop the test when they fail. The video test also runs a fake media server, so
 * that it can tell which files were requested.
 */
#include "features/sheet_driver.h"
#include "support/fail_on_warnings.h"
#include "support/fake_server.h"
#include "ui/kit_harness.h"

#include <QTest>

namespace {

// `n` media maps as the composer hands them over.
QByteArray mediaList(int n, const char *crop = "null") {
    // The text is a JavaScript array literal placed straight into QML source, so n = 0 gives "[]".
    // The crop goes in as written: callers bring their own quotes, as in "'1:1'", while the
    // default becomes a bare null.
    QByteArray out = "[";
    for (int i = 0; i < n; ++i)
        out += QByteArray(i ? "," : "") + "{ media_id: 'm" + QByteArray::number(i) +
               "', position: " + QByteArray::number(i) + ", crop: " + crop +
               ", item: { kind: 'image', storage_key: 'k" + QByteArray::number(i) +
               ".png', width: 1920, height: 1080 } }";
    return out + "]";
}

}  // namespace

class TestPreviewViews : public QObject {
    Q_OBJECT
private slots:
    void init() { fake::failOnWarnings(); }
    void instagram_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("media");
        QTest::addColumn<int>("dots");
        QTest::addColumn<QString>("badge");  // "" for none
        QTest::addColumn<double>("aspect");
        QTest::newRow("feed, one photo: no dots") << QByteArray("feed") << 1 << 0 << "" << 1.0;
        QTest::newRow("feed, two photos: two dots") << QByteArray("feed") << 2 << 2 << "" << 1.0;
        QTest::newRow("feed without media") << QByteArray("feed") << 0 << 0 << "" << 1.0;
        // Two media but no dots: paging marks belong to the feed layout alone. The shape 0.5625 is
        // 9 / 16, and it wins over the '1:1' crop that the test passes with each medium.
        QTest::newRow("reel") << QByteArray("reel") << 2 << 0 << "Reel" << 0.5625;
        QTest::newRow("story") << QByteArray("story") << 1 << 0 << "Story" << 0.5625;
        QTest::newRow("unknown format is a feed post") << QByteArray("carousel") << 1 << 0 << "" << 1.0;
    }
    void instagram() {
        QFETCH(QByteArray, format);
        QFETCH(int, media);
        QFETCH(int, dots);
        QFETCH(QString, badge);
        QFETCH(double, aspect);
        QmlScene scene(500, 900);
        // The empty handle and the caption full of markup are the same for every row, so each
        // format is also loaded with awkward text.
        QVERIFY(
            scene.load("import Marrowby.Composer\nInstagramPreview { width: 400; handle: ''; caption: '<b>hi</b> "
                       "&amp;'; igFormat: '" +
                       format + "'; media: " + mediaList(media, "'1:1'") + " }"));
        QVERIFY(scene.show());
        QQuickItem *root = scene.root.get();
        QCOMPARE(sheets::findIn(root, "avatarInitial")->property("text").toString(), QStringLiteral("?"));
        const auto shownDots = visibleItemsNamed(root, "pageDot");
        QCOMPARE(shownDots.size(), dots);
        // Without this guard the rows with no dots would index an empty list. Comparing the two
        // colours with each other, not with fixed values, keeps the check independent of the
        // theme.
        if (dots > 0) {
            const QColor accent = shownDots[0]->property("color").value<QColor>();
            QVERIFY(accent != shownDots[1]->property("color").value<QColor>());
        }
        QQuickItem *badgeItem = sheets::findIn(root, "formatBadge");
        // A badge and the feed parts exclude each other: a row with a badge text expects the
        // action row and the caption hidden, and a row without one expects both visible.
        QCOMPARE(badgeItem->isVisible(), !badge.isEmpty());
        QCOMPARE(sheets::findIn(root, "actionRow")->isVisible(), badge.isEmpty());
        QCOMPARE(sheets::findIn(root, "caption")->isVisible(), badge.isEmpty());
        QQuickItem *area = sheets::findIn(root, "mediaArea");
        QCOMPARE(area->width() / area->height(), aspect);
    }

    void x_data() {
        QTest::addColumn<QByteArray>("thread");
        QTest::addColumn<int>("media");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("connectors");
        QTest::addColumn<int>("cells");
        // Entries count the caption's own post plus one for each thread part, and connectors join
        // neighbours, so they are one fewer: three parts give 4 entries and 3 connectors.
        QTest::newRow("no thread") << QByteArray("[]") << 0 << 1 << 0 << 0;
        QTest::newRow("three thread parts") << QByteArray("['two', 'three', 'four']") << 1 << 4 << 3 << 0;
        QTest::newRow("three images in a two-by-two grid") << QByteArray("[]") << 3 << 1 << 0 << 3;
        // The grid stops at four cells, and the fifth image gets none. A single image uses no
        // grid, which is why the row with one medium expects 0 cells.
        QTest::newRow("five images show four") << QByteArray("['more']") << 5 << 2 << 1 << 4;
    }
    void x() {
        QFETCH(QByteArray, thread);
        QFETCH(int, media);
        QFETCH(int, entries);
        QFETCH(int, connectors);
        QFETCH(int, cells);
        QmlScene scene(500, 1400);
        QVERIFY(
            scene.load("import Marrowby.Composer\nXPreview { width: 400; handle: 'bluefern'; displayName: ''; caption: "
                       "'hi @ann'; thread: " +
                       thread + "; media: " + mediaList(media) + " }"));
        QVERIFY(scene.show());
        QQuickItem *root = scene.root.get();
        QCOMPARE(visibleItemsNamed(root, "entry").size(), entries);
        QCOMPARE(visibleItemsNamed(root, "connector").size(), connectors);
        QCOMPARE(visibleItemsNamed(root, "gridCell").size(), cells);
        // An empty display name shows the handle in bold.
        QVERIFY(sheets::findIn(root, "header")->property("text").toString().startsWith("<b>bluefern</b>"));
        QQuickItem *block = sheets::findIn(root, "mediaBlock");
        QCOMPARE(block->isVisible(), media > 0);
        // From two media on, the block has a fixed 16:9 shape. A single one keeps its own
        // proportions, here 1920 / 1080, which happens to be the same ratio.
        if (media >= 2)
            QCOMPARE(block->width() / block->height(), 16.0 / 9.0);
        if (media == 1)
            QCOMPARE(block->width() / block->height(), 1920.0 / 1080.0);
    }

    // A video in a mock-up is drawn from its thumbnail: its own file is no
    // picture. Both come from the media store, which holds a real PNG and a
    // few bytes of video.
    void videoShowsItsThumbnail_data() {
        QTest::addColumn<QByteArray>("view");
        QTest::newRow("Instagram") << QByteArray("InstagramPreview { handle: 'a'; caption: ''; ");
        QTest::newRow("X") << QByteArray("XPreview { handle: 'a'; caption: ''; ");
    }
    void videoShowsItsThumbnail() {
        QFETCH(QByteArray, view);
        fake::FakeServer server;
        server.listen();
        // Both files are served, so a wrong request for the video would succeed and be counted
        // instead of failing for some other reason.
        server.on("GET", QStringLiteral("/media/v_t.png"), fake::Response::picture(Qt::darkCyan, 32));
        server.on("GET", QStringLiteral("/media/v.mp4"),
                  fake::Response::ofText(200,
                                         QByteArray("\0\0\0\x18"
                                                    "ftypmp42",
                                                    12),
                                         "video/mp4"));

        QmlScene scene(500, 900);
        QVERIFY(scene.load("import Marrowby.Composer\n" + view + "width: 400; baseUrl: '" + server.url().toUtf8() +
                           "'; media: [{ media_id: 'm1', position: 0, crop: null, item: { kind: 'video', "
                           "storage_key: 'v.mp4', thumb_key: 'v_t.png', width: 1080, height: 1080 } }] }"));
        QVERIFY(scene.show());
        QQuickItem *root = scene.root.get();
        // The picture arrives over HTTP, so these checks retry while the event loop runs. A plain
        // comparison could look before the answer is in.
        QTRY_COMPARE(visibleItemsNamed(root, "picture").size(), 1);
        QQuickItem *picture = visibleItemsNamed(root, "picture").first();
        QTRY_COMPARE(picture->property("status").toInt(), 1);  // Image.Ready
        QVERIFY(picture->property("source").toString().endsWith(QStringLiteral("/media/v_t.png")));
        // This is checked after the picture is ready, when the view has already chosen its source;
        // checked earlier, a count of 0 would prove little.
        QCOMPARE(server.countOf("GET", QStringLiteral("/media/v.mp4")), 0);
        QVERIFY(visibleItemsNamed(root, "failedPlaceholder").isEmpty());
        // The thumbnail fills the media area, with the video's play mark.
        QQuickItem *thumb = picture->parentItem();
        // The number of items between the picture and its named wrapper is left open. The climb
        // ends at the wrapper or at null, and the check after it catches the null case.
        while (thumb && thumb->objectName() != QLatin1String("previewPicture"))
            thumb = thumb->parentItem();
        QVERIFY(thumb);
        QQuickItem *area = thumb->parentItem();
        QCOMPARE(thumb->size(), area->size());
        QVERIFY(sheets::findIn(thumb, "playMark")->isVisible());
    }

    void xEmptyCaptionLeavesOutTheText() {
        QmlScene scene(500, 800);
        QVERIFY(scene.load("import Marrowby.Composer\nXPreview { width: 400; handle: 'a'; caption: '' }"));
        QVERIFY(scene.show());
        QVERIFY(!sheets::findIn(scene.root.get(), "body")->isVisible());
    }
};

QTEST_MAIN(TestPreviewViews)
#include "tst_preview_views.moc"
