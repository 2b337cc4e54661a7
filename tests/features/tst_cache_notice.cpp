// A cache file this build cannot read is replaced by a fresh one, and the
// user is told so on the first screen, with the name of the kept file.

#include "app.h"
#include "core/theme/theme.h"
#include "core/widgets/feedback.h"
#include "data/cache/app_db.h"
#include "state/navigation/router.h"
#include "state/navigation/router_provider.h"
#include "state/providers.h"
#include "support/await.h"
#include "support/fail_on_warnings.h"
#include "support/memory_messenger.h"
#include "ui/visual_tree.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <memory>

// The tests start the whole app over a cache path. One prepares a sound file, closes it and spoils
// it; the other gives a path where no file exists yet, so the app makes its own.
class TestCacheNotice : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

private slots:
    void init() { fake::failOnWarnings(); }
    void initTestCase() {
        // Set before the first app is made, so that it starts with motion reduced.
        qputenv("MARROWBY_REDUCED_MOTION", "1");
        theme::loadFonts();
    }

    // The two ways to be unreadable differ: the first file is no database at all, the second a
    // sound one with a higher schema version. The reason column is text that must appear in both
    // the printed warning and the notice.
    void damagedCacheIsToldOnTheSignInScreen_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("broken first bytes") << "bytes"
                                            << "not a database";
        QTest::newRow("newer schema") << "newer"
                                      << "schema version 7";
    }
    void damagedCacheIsToldOnTheSignInScreen() {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        // The notice is also printed, with the place the damaged file was kept.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^The cache file could not be used \\(.*") +
                                                QRegularExpression::escape(reason)));
        // A folder for each row, so that the search for kept files below finds just the one this
        // row produced.
        const QString folder = _dir.filePath(QTest::currentDataTag());
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/tamber_cache.sqlite");
        {
            // The block closes the database before the file is changed underneath. The stored
            // address is a marker: it would turn up in the settings if the old file were still in
            // use.
            AppDb db(path);
            fake::await(db.setKv(QStringLiteral("server_url"), QStringLiteral("https://own.example")));
        }
        if (damage == "newer") {
            sqlite3 *raw = nullptr;
            QCOMPARE(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
            // Only the version number changes; the tables and the stored value stay readable.
            QCOMPARE(sqlite3_exec(raw, "PRAGMA user_version = 7", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(raw);
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Opening for reading and writing does not truncate, so these 20 bytes replace the
            // start of the file, including SQLite's 16-byte header text, and the rest remains.
            file.write("broken!broken!broken");
        }

        fake::MemoryMessenger messenger;
        auto view = std::make_unique<QQuickView>();
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(800, 600);
        auto application = std::make_unique<app::App>(view.get(), &messenger, path);
        fake::await(application->start());
        view->show();

        // The fresh cache is in use (sign-in is possible), the old file is kept.
        QCOMPARE(application->state()->initialSettingsProvider().serverUrl, QString());
        QCOMPARE(RouterProvider::router(application->state())->location(), QStringLiteral("/signin"));
        const QStringList kept = QDir(folder).entryList({QStringLiteral("tamber_cache.sqlite.damaged-*")});
        QCOMPARE(kept.size(), qsizetype(1));
        // The notice shows the path with the platform's separators, so the expected one is
        // converted before the comparison.
        const QString keptPath = QDir::toNativeSeparators(folder + QLatin1Char('/') + kept.first());

        Feedback *feedback = Feedback::instance();
        QTRY_VERIFY(feedback->showing());
        QVERIFY(feedback->error());
        QVERIFY2(feedback->message().contains(keptPath), qPrintable(feedback->message()));
        QVERIFY2(feedback->message().contains(reason), qPrintable(feedback->message()));
        QVERIFY(feedback->message().contains(QStringLiteral("could not be read")));
        const QList<QQuickItem *> texts = itemsNamed(view->contentItem(), QStringLiteral("noticeText"));
        QCOMPARE(texts.size(), qsizetype(1));
        QTRY_COMPARE(texts.first()->property("text").toString(), feedback->message());
        QTRY_VERIFY(itemsNamed(view->contentItem(), QStringLiteral("notice")).first()->isVisible());

        // The notice belongs to a singleton and would carry over into the next test. The view goes
        // before the app because its items use the app's state.
        feedback->hideNotice();
        view.reset();
    }

    // A cache that opens as it is says nothing.
    void soundCacheSaysNothing() {
        const QString path = _dir.filePath(QStringLiteral("sound.sqlite"));
        fake::MemoryMessenger messenger;
        auto view = std::make_unique<QQuickView>();
        view->resize(800, 600);
        auto application = std::make_unique<app::App>(view.get(), &messenger, path);
        fake::await(application->start());
        view->show();
        // Gives a notice time to appear, since its absence right after the start would prove
        // little.
        QTest::qWait(100);
        QVERIFY(!Feedback::instance()->showing());
        QVERIFY(QDir(_dir.path()).entryList({QStringLiteral("sound.sqlite.damaged-*")}).isEmpty());
        view.reset();
    }
};

QTEST_MAIN(TestCacheNotice)
#include "tst_cache_notice.moc"
