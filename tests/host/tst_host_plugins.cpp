/*
 * Tests the desktop host from outside: the main window, the channel messenger between host and
 * App, and the plug-ins behind the channels. Most tests build a MainWindow, send a call through
 * its messenger as App would, and check both the visible effect and the value that comes back.
 * Calls are coroutines, so a test can start one, answer the dialog it opened, and await the result
 * afterwards. Outside services are replaced by recorders or a fake D-Bus server; where a real one
 * is required and absent, the test is skipped.
 */
#include "main_window.h"
#include "platform/platform_messenger.h"
#include "plugins/file_picker_plugin.h"
#include "plugins/local_notifications_plugin.h"
#include "plugins/secure_storage_plugin.h"
#include "support/await.h"
#include "support/fail_on_warnings.h"

#include <QAction>
#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QQuickItem>
#include <QQuickView>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString channel(const char *name) { return QString::fromLatin1(name); }

// The offscreen platform cannot pass a dialog's size hints on to a window
// system, and says so for the dialog shown.
void ignoreDialogSizeHints() {
    // The message is expected on this platform alone. Elsewhere it would never come, and an
    // ignored message that does not come fails the test.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support propagateSizeHints()");
}

// The dialog is found as a child of the window, once it is visible. On a timeout the failure is
// recorded and the result may be null, so callers check it.
QFileDialog *openDialog(QWidget *window) {
    QFileDialog *dialog = nullptr;
    // QTRY_VERIFY contains a plain return, which does not compile in a function that returns a
    // pointer. The lambda returns void and takes it instead.
    [&] { QTRY_VERIFY((dialog = window->findChild<QFileDialog *>()) && dialog->isVisible()); }();
    return dialog;
}

QVariantMap menuItem(const QString &title, const QString &shortcut, const QString &id, bool enabled = true) {
    return {{"title", title}, {"shortcut", shortcut}, {"id", id}, {"enabled", enabled}};
}

// The marker keeps a missing file apart from an empty one, so a failed comparison shows which of
// the two it was.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The service may be running already, or the bus may be able to start it on the first call. Both
// count as reachable; no session bus at all does not.
bool secretServiceReachable() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QString name = QStringLiteral("org.freedesktop.secrets");
    if (bus.interface()->isServiceRegistered(name))
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(name);
}

}  // namespace

// Records what QDesktopServices was asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Must stay a slot with this name and a QUrl parameter: QDesktopServices calls it through the
    // string "open".
    void open(const QUrl &url) { urls << url; }
};

// A desktop notification server on its own bus connection.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One entry per Notify call, itself a list of the five arguments kept.
    QVariantList shown;
public slots:
    // The return value and the three reference parameters together form the D-Bus reply, four
    // strings in this order.
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }
    // Parameter types and their order make up the D-Bus signature. If one changes, the plug-in's
    // call no longer finds this slot.
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout) {
        // The explicit QVariant keeps the five values together as one entry. Appending the bare
        // QVariantList would add them to shown one by one.
        shown << QVariant(QVariantList{appName, replacesId, summary, body, expireTimeout});
        // The list has just grown, so ids start at 1; in the notification protocol an id is never
        // 0.
        return uint(shown.size());
    }
};

class HostPluginsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { fake::failOnWarnings(); }
    void appSeesPluginsInOrder() {
        MainWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Marrowby"));
        QStringList template_;
        for (auto *menu : window.menuBar()->actions())
            template_ << menu->text();
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into further macro arguments.
        QCOMPARE(template_, (QStringList{"Marrowby", "Window"}));

        QString error;
        // The stub library has no other way to report back: it writes the channel names it was
        // handed into a property of the view, which is read below. A messenger of an unexpected
        // type would show up there as "?".
        QCOMPARE(window.startApp(QStringLiteral(MARROWBY_STUB_APP), &error), 0);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The menu channel is the window's own, after the four plug-ins.
        QCOMPARE(
            window.view()->property("stubChannels").toStringList(),
            (QStringList{channel(channels::filePicker), channel(channels::localNotifications),
                         channel(channels::secureStorage), channel(channels::urlLauncher), channel(channels::menu)}));
    }

    void appShowsItsRootInTheView() {
        MainWindow window;
        QString error;
        // This time the real App library is loaded. startApp() returns before the root view
        // exists, hence the retrying check below.
        QCOMPARE(window.startApp(QStringLiteral(MARROWBY_APP_LIBRARY), &error), 0);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The root view comes once start-up has read the stored settings.
        QTRY_VERIFY(window.view()->rootObject());
        QCOMPARE(window.view()->status(), QQuickView::Ready);
    }

    void startFailsWithoutApp_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("not found") << QString();
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/libApp.so");
    }

    void startFailsWithoutApp() {
        QFETCH(QString, path);
        MainWindow window;
        QString error;
        // A failed start is reported through the return value 1 together with a text in error; the
        // test expects both.
        QCOMPARE(window.startApp(path, &error), 1);
        QVERIFY(!error.isEmpty());
    }

    // Each side may change its buffers as soon as a call returns, so the messenger has to hand
    // over copies in both directions. The test changes the sources afterwards and checks that the
    // received values stay the same.
    void messengerValuesAreCopies() {
        ChannelMessenger messenger;
        QVariant received;
        QByteArray answered("answer");
        messenger.registerChannel(QStringLiteral("echo"), [&](QString, QVariant arguments) {
            received = arguments;
            // The bytes go in as a parameter by value, which the coroutine keeps in its own frame.
            // A capture would live in the temporary lambda, which is gone before the task
            // finishes.
            return [](QByteArray bytes) -> QCoro::Task<QVariant> { co_return bytes; }(answered);
        });

        char buffer[] = "original";
        // fromRawData() points at the buffer without copying its 8 characters. Passing the
        // QByteArray along would therefore still share that memory, and the 'X' written below
        // would show through unless the messenger made a deep copy.
        QVariantMap sent{{"bytes", QByteArray::fromRawData(buffer, 8)}, {"list", QVariantList{QStringLiteral("a")}}};
        const QVariant result = fake::await(messenger.invoke(QStringLiteral("echo"), QString(), sent));
        buffer[0] = 'X';
        sent["list"] = QVariantList{};
        answered[0] = 'X';
        QCOMPARE(received.toMap().value("bytes").toByteArray(), QByteArray("original"));
        QCOMPARE(received.toMap().value("list").toList().size(), 1);
        QCOMPARE(result.toByteArray(), QByteArray("answer"));

        // The host-to-App direction copies too.
        QVariant delivered;
        messenger.setMessageHandler(QStringLiteral("echo"),
                                    [&](QString, QVariant arguments) { delivered = arguments; });
        char16_t pick[] = u"newPost";
        QVariantMap picked;
        // The same trick for strings: the QString refers to the 7 characters of pick directly.
        picked.insert(QStringLiteral("id"), QString::fromRawData(reinterpret_cast<const QChar *>(pick), 7));
        // The handler has run by the time deliver() returns, as its result is checked without
        // waiting.
        messenger.deliver(QStringLiteral("echo"), QStringLiteral("menuItemSelected"), picked);
        pick[0] = u'X';
        QCOMPARE(delivered.toMap().value("id").toString(), QStringLiteral("newPost"));
    }

    void saveFileWritesTheBytesSent_data() {
        QTest::addColumn<bool>("chooses");
        QTest::newRow("place chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    // Follows one save from call to file. The call is started and left pending, the dialog is
    // answered, and the task is awaited last; awaiting it first would wait for a dialog that
    // nobody closes.
    void saveFileWritesTheBytesSent() {
        QFETCH(bool, chooses);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("report.csv"));
        MainWindow window;
        ignoreDialogSizeHints();

        // qstrlen() below leaves out the closing zero byte, so the file must hold exactly the
        // text.
        char buffer[] = "day,minutes\n2024-05-01,42\n";
        QVariantMap arguments{{"fileName", QStringLiteral("tamber-costs-a/b-2024-05.csv")},
                              {"bytes", QByteArray::fromRawData(buffer, qstrlen(buffer))}};
        auto saving = window.messenger().invoke(channel(channels::filePicker), QStringLiteral("saveFile"), arguments);
        QFileDialog *dialog = openDialog(&window);
        QVERIFY(dialog);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        // The '/' in the given name has become '-'. Left in, it would be taken for a folder
        // "tamber-costs-a" with a file "b-2024-05.csv" in it.
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(),
                 QStringLiteral("tamber-costs-a-b-2024-05.csv"));

        // App reuses its buffer while the dialog is open.
        buffer[0] = 'X';
        if (chooses) {
            dialog->selectFile(target);
            // accept() is protected in QFileDialog but public in QDialog. The cast opens access,
            // and since the method is virtual QFileDialog's version still runs.
            static_cast<QDialog *>(dialog)->accept();
        } else {
            dialog->reject();
        }
        const QVariant result = fake::await(std::move(saving));
        if (chooses) {
            QCOMPARE(result.toString(), target);
            // Starts with 'd', not with the 'X' written into the buffer while the dialog was open.
            QCOMPARE(readFile(target), QByteArray("day,minutes\n2024-05-01,42\n"));
        } else {
            // Cancelling is no failure: the result is null and nothing was written to the folder.
            QVERIFY(result.isNull());
            QVERIFY(QDir(dir.path()).isEmpty());
        }
    }

    void saveFileOffersOnlyAName_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("offered");
        QTest::newRow("plain") << "tamber-backup-20240501-0930.db"
                               << "tamber-backup-20240501-0930.db";
        // Both separators, '/' and '\', turn into '-' while dots stay. "../../.bashrc" thus
        // becomes "..-..-.bashrc", a single file name that no longer climbs out of the folder.
        QTest::newRow("traversal") << "../../.bashrc"
                                   << "..-..-.bashrc";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "-etc-passwd";
        QTest::newRow("backslash") << "a\\b.csv"
                                   << "a-b.csv";
        QTest::newRow("dot dot") << ".."
                                 << "";
    }

    void saveFileOffersOnlyAName() {
        QFETCH(QString, given);
        QFETCH(QString, offered);
        // Calls the static function directly, so these names are checked without opening a dialog.
        QCOMPARE(FilePickerPlugin::suggestedName(given), offered);
    }

    void pickFilesReturnsPaths_data() {
        QTest::addColumn<bool>("chooses");
        QTest::newRow("file chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void pickFilesReturnsPaths() {
        QFETCH(bool, chooses);
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
        QFile file(photo);
        // Creates the empty photo. In the ExistingFiles mode a dialog does not accept a file that
        // is not there.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        MainWindow window;
        ignoreDialogSizeHints();

        // Started but not awaited yet, as in the save test: the dialog has to be answered first.
        auto picking =
            window.messenger().invoke(channel(channels::filePicker), QStringLiteral("pickFiles"),
                                      QVariantMap{{"allowMultiple", true}, {"extensions", QStringList{"jpg", "mp4"}}});
        QFileDialog *dialog = openDialog(&window);
        QVERIFY(dialog);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        const QString filter = dialog->nameFilters().join(' ');
        // Name filters can be case-sensitive, so each requested extension must be offered in lower
        // and upper case.
        for (const auto *pattern : {"*.jpg", "*.JPG", "*.mp4", "*.MP4"})
            QVERIFY2(filter.contains(QLatin1String(pattern)), qPrintable(filter));
        if (chooses) {
            dialog->selectFile(photo);
            static_cast<QDialog *>(dialog)->accept();
        } else {
            dialog->reject();
        }
        const QStringList paths = fake::await(std::move(picking)).toStringList();
        // Cancelling gives an empty list, not an exception.
        QCOMPARE(paths, chooses ? QStringList{photo} : QStringList{});
    }

    void urlLauncherOpensOnlyWebAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("https") << "https://127.0.0.1:8443/handoff"
                               << "opened";
        QTest::newRow("http") << "http://127.0.0.1/connect"
                              << "opened";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "refused";
        QTest::newRow("mailto") << "mailto:someone@127.0.0.1"
                                << "refused";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "refused";
        QTest::newRow("unparsable") << "http://[bad"
                                    << "fails";
    }

    void urlLauncherOpensOnlyWebAddresses() {
        QFETCH(QString, address);
        QFETCH(QString, outcome);
        UrlRecorder recorder;
        // Handlers are set for the refused schemes too. An address that wrongly got through is
        // then recorded here and does not start a program on the desktop.
        for (const auto *scheme : {"http", "https", "file", "mailto", "javascript"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &recorder, "open");
        // The handlers point at the local recorder, so they must be removed on every way out,
        // including the early return and a failed check. Being declared after recorder, the guard
        // runs before it is destroyed.
        auto unset = qScopeGuard([] {
            for (const auto *scheme : {"http", "https", "file", "mailto", "javascript"})
                QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        });
        MainWindow window;
        const QVariantMap arguments{{"url", address}, {"mode", "inAppBrowserView"}};
        auto opening = window.messenger().invoke(channel(channels::urlLauncher), QStringLiteral("open"), arguments);

        if (outcome == QLatin1String("fails")) {
            QVERIFY_THROWS_EXCEPTION(PlatformException, fake::await(std::move(opening)));
            QVERIFY(recorder.urls.isEmpty());
            return;
        }
        const bool opened = outcome == QLatin1String("opened");
        QCOMPARE(fake::await(std::move(opening)).toBool(), opened);
        // Compares the whole list, so an address opened twice fails as well.
        QCOMPARE(recorder.urls, opened ? QList<QUrl>{QUrl(address)} : QList<QUrl>{});
    }

    // Takes the menu bar through its life: built from a model, items picked, model replaced, bad
    // model refused, template restored. The steps build on each other, so their order matters.
    void menuBarFollowsTheModel() {
        MainWindow window;
        QList<QPair<QString, QVariant>> picks;
        // Collects what the host sends to App when an item is picked.
        window.messenger().setMessageHandler(channel(channels::menu), [&](QString method, QVariant arguments) {
            picks.append({method, arguments});
        });
        // An entry is an ordinary item, a separator, or a system item given by its id alone.
        // "system.quit" carries neither title nor shortcut; the host supplies "Quit Marrowby" and
        // the platform's quit key.
        const QVariantMap model{
            {"menus",
             QVariantList{QVariantMap{{"title", "Marrowby"},
                                      {"items", QVariantList{menuItem("Settings…", "Ctrl+,", "settings"),
                                                             QVariantMap{{"separator", true}},
                                                             QVariantMap{{"id", "system.quit"}}}}},
                          QVariantMap{{"title", "File"},
                                      {"items", QVariantList{menuItem("New Post", "Ctrl+N", "newPost"),
                                                             menuItem("Sync Now", "Ctrl+R", "syncNow", false)}}}}}};
        fake::await(window.messenger().invoke(channel(channels::menu), QStringLiteral("setMenu"), model));

        const auto menus = window.menuBar()->actions();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->text(), QStringLiteral("Marrowby"));
        QCOMPARE(menus[1]->text(), QStringLiteral("File"));
        const auto appItems = menus[0]->menu()->actions();
        QCOMPARE(appItems.size(), 3);
        QCOMPARE(appItems[0]->text(), QStringLiteral("Settings…"));
        QCOMPARE(appItems[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
        QVERIFY(appItems[1]->isSeparator());
        QCOMPARE(appItems[2]->text(), QStringLiteral("Quit Marrowby"));
        QCOMPARE(appItems[2]->shortcut(), QKeySequence(QKeySequence::Quit));
        const auto fileItems = menus[1]->menu()->actions();
        QVERIFY(fileItems[0]->isEnabled());
        QVERIFY(!fileItems[1]->isEnabled());

        // Triggered in the opposite order to the bar, so the picks show that each action sends its
        // own id in the order chosen.
        fileItems[0]->trigger();
        appItems[0]->trigger();
        QCOMPARE(picks.size(), 2);
        QCOMPARE(picks[0].first, QStringLiteral("menuItemSelected"));
        QCOMPARE(picks[0].second.toMap().value("id").toString(), QStringLiteral("newPost"));
        QCOMPARE(picks[1].second.toMap().value("id").toString(), QStringLiteral("settings"));

        // The window system's own items are carried out by the host.
        window.show();
        // The window must really be visible first, or its being hidden after Quit would prove
        // nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        appItems[2]->trigger();
        QVERIFY(!window.isVisible());
        // Still two: the quit item closed the window without a message to App.
        QCOMPARE(picks.size(), 2);

        // A new model replaces the bar; a bad one leaves it alone.
        fake::await(window.messenger().invoke(
            channel(channels::menu), QStringLiteral("setMenu"),
            QVariantMap{{"menus", QVariantList{QVariantMap{{"title", "View"}, {"items", QVariantList{}}}}}}));
        QCOMPARE(window.menuBar()->actions().size(), 1);
        // "menus" is a string here instead of a list. The call throws, and the bar keeps the
        // "View" menu set just before.
        QVERIFY_THROWS_EXCEPTION(
            PlatformException, fake::await(window.messenger().invoke(channel(channels::menu), QStringLiteral("setMenu"),
                                                                     QVariantMap{{"menus", "File"}})));
        QCOMPARE(window.menuBar()->actions().value(0)->text(), QStringLiteral("View"));

        // Reset: the window's template bar again, and a later model still replaces it.
        fake::await(window.messenger().invoke(channel(channels::menu), QStringLiteral("resetMenu"), QVariant()));
        QStringList titles;
        for (auto *menu : window.menuBar()->actions())
            titles << menu->text();
        QCOMPARE(titles, (QStringList{"Marrowby", "Window"}));
        fake::await(window.messenger().invoke(
            channel(channels::menu), QStringLiteral("setMenu"),
            QVariantMap{{"menus", QVariantList{QVariantMap{{"title", "View"}, {"items", QVariantList{}}}}}}));
        QCOMPARE(window.menuBar()->actions().size(), 1);
        // The second reset shows that the template can be brought back again after another model
        // has taken its place.
        fake::await(window.messenger().invoke(channel(channels::menu), QStringLiteral("resetMenu"), QVariant()));
        QCOMPARE(window.menuBar()->actions().size(), 2);
    }

    void notificationsWithoutServerFail() {
        // A connection name that was never connected gives a dead connection, so the result does
        // not depend on whether this machine runs a notification server.
        LocalNotificationsPlugin plugin(nullptr, QDBusConnection(QStringLiteral("marrowby-no-bus")));
        try {
            fake::await(plugin.handle(QStringLiteral("initialize"), QVariantMap{}));
            // Reached only if initialize did not throw, which would hide the missing server from
            // App.
            QFAIL("initialize succeeded without a notification server");
        } catch (const PlatformException &error) {
            QCOMPARE(error.code(), QStringLiteral("unavailable"));
        }
    }

    void notificationsReachTheServer() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("No session bus");
        // The name can have one owner. With a real server in place the fake could not take it, and
        // the test message would appear on the user's desktop.
        if (bus.interface()->isServiceRegistered(QLatin1String(LocalNotificationsPlugin::serviceName)))
            QSKIP("A notification server is already running");
        FakeNotificationServer server;
        // A connection of its own makes the fake look like another program on the bus: the
        // plug-in's calls travel over the bus to reach it.
        QDBusConnection serverBus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("marrowby-fake-notifications"));
        // Named connections live until they are disconnected. The guard is declared after server
        // and so runs while that object still exists.
        auto disconnect =
            qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("marrowby-fake-notifications")); });
        // The object is registered before the service name. Once the name is visible, calls may
        // come in, and they need an object to answer them.
        QVERIFY(serverBus.registerObject(QLatin1String(LocalNotificationsPlugin::objectPath), &server,
                                         QDBusConnection::ExportAllSlots));
        QVERIFY(serverBus.registerService(QLatin1String(LocalNotificationsPlugin::serviceName)));

        LocalNotificationsPlugin plugin(nullptr, bus);
        fake::await(plugin.handle(QStringLiteral("initialize"), QVariantMap{}));
        fake::await(plugin.handle(
            QStringLiteral("show"),
            QVariantMap{{"id", 0}, {"title", "Posted"}, {"body", "Spring menu is live"}, {"payload", ""}}));
        QCOMPARE(server.shown.size(), 1);
        // In the notification protocol 0 means that no earlier notification is replaced, and -1
        // leaves the display time to the server.
        QCOMPARE(server.shown[0].toList(), (QVariantList{"Marrowby", 0u, "Posted", "Spring menu is live", -1}));
    }

    // Runs for real under tests/host/run_with_keyring (a private session bus
    // with an unlocked keyring); skipped where no secret service answers.
    void secureStorageRoundTrip() {
        if (!secretServiceReachable())
            QSKIP("No secret service on the session bus");
        // A service name of its own keeps the test's entries apart from those of the application.
        SecureStoragePlugin plugin(nullptr, QStringLiteral("MarrowbyTest"));
        // A random key, so leftovers of another run are not found by the first read, which expects
        // nothing.
        const QString key = QStringLiteral("tamber_test_%1").arg(QRandomGenerator::system()->generate());
        // Adds the key to the arguments and waits for the result, so the steps below read as a
        // plain sequence.
        auto call = [&](const char *method, QVariantMap arguments) {
            arguments.insert(QStringLiteral("key"), key);
            return fake::await(plugin.handle(QLatin1String(method), arguments));
        };

        try {
            // A missing entry reads as null and does not throw.
            QVERIFY(call("read", {}).isNull());
            // The check mark and the umlaut show whether the value survives the conversion to
            // bytes and back.
            call("write", {{"value", QStringLiteral("rt-1 ✓ ü")}});
            QCOMPARE(call("read", {}).toString(), QStringLiteral("rt-1 ✓ ü"));
            // Writing to an existing key replaces its value.
            call("write", {{"value", QStringLiteral("rt-2")}});
            QCOMPARE(call("read", {}).toString(), QStringLiteral("rt-2"));
            call("delete", {});
            QVERIFY(call("read", {}).isNull());
            call("delete", {});  // deleting what is not there is no failure
        } catch (const PlatformException &error) {
            QFAIL(qPrintable(QStringLiteral("Secret service failed: ") + error.message()));
        }
    }
};

// MainWindow is a widget, so a QApplication is needed; QTEST_MAIN creates one when the test is
// built with Qt Widgets.
QTEST_MAIN(HostPluginsTest)
#include "tst_host_plugins.moc"
