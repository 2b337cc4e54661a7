// What the kit draws, read back from the window's pixels: run offscreen (the
// software renderer) and, as tst_drawing_gl, in a virtual X display with GL,
// where a rounded clip's own shader cuts its corners.

#include <QQuickItem>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "support/warning_catcher.h"
#include "ui/kit_harness.h"

namespace {

constexpr QRgb kContent = qRgb(200, 0, 0);

// A white window with one 80 x 80 clip at (10, 10) over the given colour.
QByteArray scene(const QByteArray &radius, const QByteArray &opacity) {
    return "Item {\n"
           "  RoundedClip {\n"
           "    x: 10; y: 10; width: 80; height: 80\n"
           "    radius: " +
           radius + "\n  opacity: " + opacity +
           "\n    Rectangle { anchors.fill: parent; color: \"#c80000\" }\n"
           "  }\n"
           "}\n";
}

bool near(QRgb got, QRgb want) {
    return qAbs(qRed(got) - qRed(want)) <= 12 && qAbs(qGreen(got) - qGreen(want)) <= 12 &&
           qAbs(qBlue(got) - qBlue(want)) <= 12;
}

QString named(QRgb c) {
    return QStringLiteral("rgb(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

}  // namespace

class TestDrawing : public QObject {
    Q_OBJECT

private slots:
    void roundedClipCutsCorners_data();
    void roundedClipCutsCorners();
    void roundedImageShowsItsMiddle_data();
    void roundedImageShowsItsMiddle();
    void barHairlineShows();
};

void TestDrawing::roundedClipCutsCorners_data() {
    QTest::addColumn<QByteArray>("radius");
    QTest::addColumn<QByteArray>("opacity");
    QTest::addColumn<QPoint>("point");
    // What shows there on a GPU: the content, or the white behind it. The
    // software renderer shows the content wherever it lies.
    QTest::addColumn<bool>("content");

    QTest::newRow("middle") << QByteArray("16") << QByteArray("1") << QPoint(50, 50) << true;
    QTest::newRow("corner, cut") << QByteArray("16") << QByteArray("1") << QPoint(12, 12) << false;
    QTest::newRow("far corner, cut") << QByteArray("16") << QByteArray("1") << QPoint(87, 87) << false;
    QTest::newRow("edge beside the corner") << QByteArray("16") << QByteArray("1") << QPoint(30, 11) << true;
    QTest::newRow("inside the curve") << QByteArray("16") << QByteArray("1") << QPoint(17, 17) << true;
    QTest::newRow("no radius, corner kept") << QByteArray("0") << QByteArray("1") << QPoint(11, 11) << true;
    QTest::newRow("circle, off its rim") << QByteArray("width / 2") << QByteArray("1") << QPoint(20, 20) << false;
    QTest::newRow("circle, on its rim") << QByteArray("width / 2") << QByteArray("1") << QPoint(50, 11) << true;
    QTest::newRow("larger than the side") << QByteArray("500") << QByteArray("1") << QPoint(50, 50) << true;
    QTest::newRow("half seen, middle") << QByteArray("16") << QByteArray("0.5") << QPoint(50, 50) << true;
    QTest::newRow("half seen, corner") << QByteArray("16") << QByteArray("0.5") << QPoint(12, 12) << false;
}

void TestDrawing::roundedClipCutsCorners() {
    QFETCH(QByteArray, radius);
    QFETCH(QByteArray, opacity);
    QFETCH(QPoint, point);
    QFETCH(bool, content);

    fake::WarningCatcher warnings;
    QmlScene s(100, 100);
    QVERIFY(s.load(scene(radius, opacity)));
    QVERIFY(s.show());
    const QImage shot = s.window.grabWindow();
    QVERIFY(!shot.isNull());

    const bool software = s.window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    const qreal seen = opacity.toDouble();
    const auto over = [seen](int c) { return qRound(seen * c + (1 - seen) * 255); };
    const QRgb want = content || software ? qRgb(over(qRed(kContent)), over(qGreen(kContent)), over(qBlue(kContent)))
                                          : qRgb(255, 255, 255);
    const QRgb got = shot.pixel(point * shot.devicePixelRatio());
    QVERIFY2(near(got, want), qPrintable(QStringLiteral("%1 at (%2, %3), wanted %4")
                                             .arg(named(got))
                                             .arg(point.x())
                                             .arg(point.y())
                                             .arg(named(want))));
    QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.joined()));
}

void TestDrawing::roundedImageShowsItsMiddle_data() {
    QTest::addColumn<QPoint>("point");
    // What shows there: the picture's colour, or (on a GPU, where the corners
    // are cut) the white behind it; null: white on a GPU, red without one.
    QTest::addColumn<QRgb>("want");
    QTest::newRow("near the left edge") << QPoint(18, 50) << qRgb(200, 0, 0);
    QTest::newRow("near the right edge") << QPoint(82, 50) << qRgb(0, 0, 200);
    QTest::newRow("the corner") << QPoint(12, 12) << QRgb(0);
    QTest::newRow("the edge beside it") << QPoint(30, 11) << qRgb(200, 0, 0);
}

// A picture twice as wide as high, red and blue halves with green ends, fills
// an 80 x 80 box by its middle: the ends are cropped away on both sides.
void TestDrawing::roundedImageShowsItsMiddle() {
    QFETCH(QPoint, point);
    QFETCH(QRgb, want);
    QTemporaryDir dir;
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(qRgb(0, 200, 0));
    for (int y = 0; y < 100; ++y)
        for (int x = 50; x < 150; ++x)
            picture.setPixel(x, y, x < 100 ? qRgb(200, 0, 0) : qRgb(0, 0, 200));
    const QString file = dir.filePath(QStringLiteral("wide.png"));
    QVERIFY(picture.save(file));

    fake::WarningCatcher warnings;
    QmlScene s(100, 100);
    QVERIFY(s.load("Item {\n  RoundedImage {\n    objectName: \"picture\"\n    x: 10; y: 10; width: 80; height: 80\n"
                   "    radius: 16\n    source: \"" +
                   QUrl::fromLocalFile(file).toEncoded() + "\"\n  }\n}\n"));
    QVERIFY(s.show());
    auto *image = s.find<QQuickItem>(QStringLiteral("picture"));
    QVERIFY(image);
    QTRY_COMPARE(image->property("status").toInt(), 1);  // Image.Ready
    const bool software = s.window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    if (want == 0)
        want = software ? qRgb(200, 0, 0) : qRgb(255, 255, 255);
    QRgb got = 0;
    // The shader's first frame may follow the picture's.
    for (int i = 0; i < 20 && !near(got, want); ++i) {
        const QImage shot = s.window.grabWindow();
        got = shot.pixel(point * shot.devicePixelRatio());
        if (!near(got, want))
            QTest::qWait(20);
    }
    QVERIFY2(near(got, want), qPrintable(QStringLiteral("%1 at (%2, %3), wanted %4")
                                             .arg(named(got))
                                             .arg(point.x())
                                             .arg(point.y())
                                             .arg(named(want))));
    QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.joined()));
}

// The line under a page's bar is a hairline of at least one device pixel: at
// half a pixel a GPU drew no row of it.
void TestDrawing::barHairlineShows() {
    QmlScene s(300, 300);
    QVERIFY(s.load("LargeTitlePage { title: \"Calendar\" }"));
    QVERIFY(s.show());
    auto *backdrop = s.find<QQuickItem>(QStringLiteral("barBackdrop"));
    QVERIFY(backdrop);
    const QImage shot = s.window.grabWindow();
    const qreal ratio = shot.devicePixelRatio();
    const int bottom = qRound(backdrop->mapToScene(QPointF(0, backdrop->height())).y() * ratio);
    const QRgb bar = shot.pixel(150 * ratio, bottom - 4);
    const QRgb line = shot.pixel(150 * ratio, bottom - 1);
    QVERIFY2(!near(line, bar), qPrintable(QStringLiteral("%1 on the bar's last row, the bar %2")
                                               .arg(named(line), named(bar))));
}

QTEST_MAIN(TestDrawing)
#include "tst_drawing.moc"
