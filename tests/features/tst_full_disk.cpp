/*
 * Drives the real composer against a local database that has run out of room. A client and an
 * account are cached, the composer is opened and given a caption by key presses, the database is
 * filled until a write throws, and the save shortcut is pressed. The page limit is a static of
 * AppDb, so it outlives the test's own objects and has to be reset.
 */
#include "core/widgets/feedback.h"
#include "data/cache/app_db.h"
#include "features/composer/composer.h"
#include "features/composer/composer_state.h"
#include "features/sheet_driver.h"
#include "state/state_fixture.h"
#include "support/fail_on_warnings.h"
#include "ui/kit_harness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// A cache that cannot take a write: Ctrl+Return in the composer shows an
// error notice naming the cause, the composer stays open with its text, and
// nothing is reported as saved.
class TestFullDisk : public QObject {
    Q_OBJECT
private slots:
    void init() {
        fake::failOnWarnings();
        // The notices checked below pass through this host; cleanup takes it away again.
        Feedback::instance()->attachHost();
    }
    void cleanup() {
        // Cleanup also runs after a failed check, so a limit left at 1 cannot reach a later test.
        AppDb::maxPageCount = 0;
        Feedback::instance()->detachHost();
    }

    void submitOnAFullDiskSaysSo() {
        fake::StateFixture f;
        const QString client = QStringLiteral("c1");
        f.cacheClients({fake::serverClient(client, QStringLiteral("North"))});
        f.cacheAccounts(
            {fake::account(QStringLiteral("a_ig"), client, QStringLiteral("instagram"), QStringLiteral("shop"))});
        AppState *state = &f.start(f.server.url());
        state->selectedClientIdProvider()->select(client);
        // The account has to be in the app's state before the composer opens.
        QVERIFY(fake::waitUntil([&] { return state->accountsForClientProvider(client)->count() == 1; }));

        QmlScene scene{1000, 900};
        QVERIFY(scene.load("Item {}") && scene.show());
        std::optional<QCoro::Task<>> task;
        task.emplace(Composer::instance()->openComposerTask(scene.root.get(), {}));
        QQuickItem *content = sheets::openContent();
        ComposerState *model = Composer::instance()->current();
        QVERIFY(content && model);
        QTRY_COMPARE(model->clientId(), client);
        // The composer's keys are shortcuts of its own window.
        QQuickWindow *window = content->window();
        QVERIFY(window);
        // Shortcuts and typed keys need an active window, so the test waits for activation before
        // it sends any.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QQuickItem *field = sheets::findIn(content, "captionField");
        QVERIFY(field);
        field->forceActiveFocus();
        for (const char key : QByteArrayLiteral("Launch day"))
            QTest::keyClick(window, key);
        const QString caption = QStringLiteral("Launch day");
        QTRY_COMPARE(model->caption(), caption);

        model->when()->choose(QStringLiteral("draft"));
        // From here on the file may not grow by a page, and what room its
        // pages had is taken: a full disk.
        AppDb::maxPageCount = 1;
        // Adds one draft after another, each with 600 characters of text, until the database
        // refuses one. Filling stops at that first exception, and the bound of 1000 fails the test
        // if the limit never takes hold.
        for (int i = 0;; ++i) {
            const QString id = QStringLiteral("filler%1").arg(i);
            const json filler = fake::serverPost(id, client, QStringLiteral("draft"), 1, std::nullopt, Instant::now(),
                                                 QString(600, u'f'));
            try {
                fake::await(f.db->upsertAll({CachedEntity{QStringLiteral("post"), id, client, QStringLiteral("draft"),
                                                          Instant::now(), filler}}));
            } catch (const DbException &) {
                break;
            }
            QVERIFY(i < 1000);
        }
        // Created after the filling, so it counts only notices that come from the shortcut.
        QSignalSpy notices(Feedback::instance(), &Feedback::noticeChanged);
        QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);

        QTRY_VERIFY(notices.count() > 0 && Feedback::instance()->showing());
        QVERIFY(Feedback::instance()->error());
        QCOMPARE(Feedback::instance()->message(), QStringLiteral("Not saved on this device: the disk is full."));
        QTRY_VERIFY(!model->busy());
        QVERIFY(!model->done());
        QCOMPARE(Composer::instance()->current(), model);
        QCOMPARE(model->caption(), caption);
        // Nothing may be queued for the server from a save that failed.
        QVERIFY(fake::await(f.db->pendingOps()).isEmpty());

        // The limit is lifted before the composer closes, so closing it does not meet the full
        // disk.
        AppDb::maxPageCount = 0;
        QVERIFY(sheets::click(sheets::findIn(content, "cancelButton")));
        fake::await(std::move(*task));
    }
};

QTEST_MAIN(TestFullDisk)
#include "tst_full_disk.moc"
