// Renders every page of the kit's gallery in both themes. With
// MARROWBY_GALLERY_DIR set, each page is saved there as a PNG
// (gallery-<page>-<theme>.png) for a person to look at. It also checks that
// no text of the kit is cut short and nothing sticks out of the window.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QTest>

#include "kit_harness.h"
#include "support/fail_on_warnings.h"
#include "support/warning_catcher.h"

class TestGallery : public QObject {
    Q_OBJECT

    static void collect(QQuickItem *item, QList<QQuickItem *> &out) {
        out << item;
        for (QQuickItem *c : item->childItems())
            collect(c, out);
    }

    static bool shown(QQuickItem *item) {
        for (QQuickItem *i = item; i; i = i->parentItem())
            if (!i->isVisible() || i->opacity() <= 0)
                return false;
        return true;
    }

private slots:
    void init() { fake::failOnWarnings(); }
    void pages_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("mode");
        for (int p = 0; p < 4; ++p)
            for (const char *m : {"light", "dark"})
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(p).arg(m))) << p << QString::fromLatin1(m);
    }

    void pages() {
        QFETCH(int, page);
        QFETCH(QString, mode);
        TamberThemeX::instance()->setMode(mode);
        fake::WarningCatcher warnings;
        QmlScene s(1400, 900);
        QFile f(QStringLiteral(MARROWBY_TESTS_DIR "/ui/gallery.qml"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray qml = f.readAll();
        // The harness adds its own imports.
        qml.replace(
            "import QtQuick\nimport QtQuick.Controls.Basic\nimport Marrowby.State\nimport Marrowby.Theme\nimport "
            "Marrowby.Motion\nimport Marrowby.Widgets\n",
            "");
        QQuickItem *root = s.load(qml);
        QVERIFY(root);
        root->setProperty("page", page);
        QVERIFY(s.show());
        // Let entrance animations and the success mark finish.
        QTest::qWait(700);

        QList<QQuickItem *> items;
        collect(root, items);
        int texts = 0;
        for (QQuickItem *item : items) {
            if (!shown(item))
                continue;
            if (item->metaObject()->indexOfProperty("truncated") >= 0 && item->property("text").isValid()) {
                ++texts;
                QVERIFY2(!item->property("truncated").toBool(),
                         qPrintable("cut short: " + item->property("text").toString()));
            }
            const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(r.right() <= s.window.width() + 1 && r.bottom() <= s.window.height() + 1,
                     qPrintable(QStringLiteral("%1 sticks out: %2,%3 %4x%5")
                                    .arg(QString::fromLatin1(item->metaObject()->className()))
                                    .arg(r.x())
                                    .arg(r.y())
                                    .arg(r.width())
                                    .arg(r.height())));
        }
        QVERIFY(texts > 0);
        // Every kit view loads and runs without a single QML warning.
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.joined()));

        const QString dir = qEnvironmentVariable("MARROWBY_GALLERY_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            const QImage shot = s.window.grabWindow();
            QVERIFY(!shot.isNull());
            QVERIFY(shot.save(QDir(dir).filePath(QStringLiteral("gallery-%1-%2.png").arg(page).arg(mode))));
        }
        TamberThemeX::instance()->setMode("light");
    }
};

QTEST_MAIN(TestGallery)
#include "tst_gallery.moc"
