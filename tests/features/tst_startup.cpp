/*
 * Exercises application start-up: reading the stored server address and theme from a cache file,
 * waiting for the keychain, showing the first frame, and printing uncaught and QML errors. A
 * message handler installed once for the run copies printed lines into a shared list, where the
 * tests count them by prefix. Before a test or data row runs, that list is cleared and the time
 * limit and cache path are set again. A test then seeds the cache through a short-lived AppDb,
 * lets start-up read the same file, and checks both the state in memory and the rows left in the
 * file.
 */
#include "app.h"
#include "base/async.h"
#include "core/theme/theme.h"
#include "data/api/token_store.h"
#include "data/cache/app_db.h"
#include "state/navigation/router.h"
#include "state/navigation/router_provider.h"
#include "state/providers.h"
#include "support/await.h"
#include "support/fail_on_warnings.h"
#include "support/memory_messenger.h"

#include <QCoroTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// Collects the printed lines; the suite looks at what start-up printed.
QStringList printed;
// Set in initTestCase(); collect() passes messages on to it.
QtMessageHandler previousHandler = nullptr;

// Keeps a copy and then forwards. The forwarding matters: Qt Test's own handler matches
// ignoreMessage() expectations, so without it an expected message would count as never received
// and fail the test.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    printed << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

int countStartingWith(const QString &prefix) {
    int n = 0;
    for (const QString &line : printed)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

// The line the test makes the app print, once, is not a warning that fails it.
void ignorePrinted(const QString &start) {
    // The text is escaped and anchored, so it matches literally at the start and whatever follows
    // is free. One call covers one message, and a message that never comes fails the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(start)));
}

// A data column of type QString cannot say "no row", so a separate flag tells an absent value from
// a stored one.
std::optional<QString> optionalText(const QString &text, bool present) {
    return present ? std::optional<QString>(text) : std::nullopt;
}

// A cache file with the given kv rows, closed again before start-up opens it.
void writeKv(const QString &path, const std::optional<QString> &server, const std::optional<QString> &theme) {
    AppDb db(path);
    if (server)
        fake::await(db.setKv(QStringLiteral("server_url"), *server));
    if (theme)
        fake::await(db.setKv(QStringLiteral("theme"), *theme));
}

// Opens its own connection, so the answer is what the file holds and not what another AppDb or the
// app's state has in memory.
std::optional<QString> readKv(const QString &path, const QString &key) {
    AppDb db(path);
    return fake::await(db.getKv(key));
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    QString _path;

private slots:
    // Runs once, before the other tests. The environment variables are process-wide and so are in
    // place before the first App is built.
    void initTestCase() {
        previousHandler = qInstallMessageHandler(collect);
        qputenv("MARROWBY_REDUCED_MOTION", "1");
        qputenv("MARROWBY_COLOR_SCHEME", "light");
        theme::loadFonts();
    }

    void init() {
        fake::failOnWarnings();
        printed.clear();
        // This limit is a global that slowKeychainStartsSignedOut() lowers to 150, so it is set
        // again here for whichever test runs next.
        app::storedSettingsTimeoutMs = 3000;
        // Tests without data rows have no tag and so share one file name; removing the file keeps
        // one test's rows from reaching the next.
        _path = _dir.filePath(QStringLiteral("cache-%1.sqlite").arg(QTest::currentDataTag()));
        QFile::remove(_path);
    }

    void storedSettings_data() {
        QTest::addColumn<bool>("hasServer");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("hasTheme");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("expectedServer");
        QTest::addColumn<QString>("storedAfter");
        QTest::addColumn<int>("expectedMode");

        // The first data row stores exactly this address and expects the current default in its
        // place, both in the settings and in kv. The rows with a capital letter or a trailing
        // slash expect their address back unchanged, so the comparison is exact.
        const QString retired = QStringLiteral("https://cloud.marrowby.app");
        const QString current = app::defaultServerUrl;
        const int system = int(ThemeMode::system), dark = int(ThemeMode::dark), light = int(ThemeMode::light);
        QTest::newRow("first-run") << false << QString() << false << QString() << QString() << QString() << system;
        QTest::newRow("retired-dark") << true << retired << true << "dark" << current << current << dark;
        QTest::newRow("retired-case") << true << "https://Cloud.marrowby.app" << true << "light"
                                      << "https://Cloud.marrowby.app"
                                      << "https://Cloud.marrowby.app" << light;
        // "Dark" is not the name "dark", so the mode falls back to system, as it does for the
        // unknown "solarized".
        QTest::newRow("retired-slash") << true << retired + "/" << true << "Dark" << retired + "/" << retired + "/"
                                       << system;
        QTest::newRow("empty-server") << true << QString("") << true << "system" << QString() << QString("") << system;
        QTest::newRow("other-theme") << true << "https://own.example" << true << "solarized"
                                     << "https://own.example"
                                     << "https://own.example" << system;
    }

    // The retired address is replaced in memory and in kv; themes match by
    // exact name only.
    void storedSettings() {
        QFETCH(bool, hasServer);
        QFETCH(QString, server);
        QFETCH(bool, hasTheme);
        QFETCH(QString, theme);
        QFETCH(QString, expectedServer);
        QFETCH(QString, storedAfter);
        QFETCH(int, expectedMode);
        writeKv(_path, optionalText(server, hasServer), optionalText(theme, hasTheme));

        fake::MemoryMessenger messenger;
        TokenStore tokens(&messenger);
        AppSettings settings;
        {
            // The block destroys this AppDb before readKv() opens the file again below.
            AppDb db(_path);
            settings = fake::await(app::readStoredSettings(&db, &tokens));
        }
        QCOMPARE(settings.serverUrl, expectedServer);
        QCOMPARE(int(settings.themeMode), expectedMode);
        QCOMPARE(readKv(_path, QStringLiteral("server_url")).value_or(QString()), storedAfter);
        QCOMPARE(countStartingWith(app::noCachedSettingsPrefix), 0);
    }

    // A cache that cannot be opened: nothing survives, the message is printed.
    void unreadableCache() {
        ignorePrinted(app::noCachedSettingsPrefix);
        fake::MemoryMessenger messenger;
        TokenStore tokens(&messenger);
        AppDb db(_dir.path());  // a folder is no database
        const AppSettings settings = fake::await(app::readStoredSettings(&db, &tokens));
        QCOMPARE(settings.serverUrl, QString());
        QCOMPARE(settings.themeMode, ThemeMode::system);
        QCOMPARE(countStartingWith(app::noCachedSettingsPrefix), 1);
    }

    // A keychain slower than the limit: one message, signed out even though a
    // refresh token is stored, and the late answer still fills the store.
    void slowKeychainStartsSignedOut() {
        ignorePrinted(app::noCachedSettingsPrefix);
        // Short enough to run out while the held reads keep the keychain silent.
        app::storedSettingsTimeoutMs = 150;
        // Both values are readable in kv, yet the checks below expect no server and the system
        // theme: when the limit passes, the stored settings are dropped as a whole, not just the
        // keychain's part.
        writeKv(_path, QStringLiteral("https://own.example"), QStringLiteral("dark"));
        fake::MemoryMessenger messenger;
        messenger.secrets[QString::fromLatin1(TokenStore::refreshEntry)] = QStringLiteral("r1");
        messenger.secrets[QString::fromLatin1(TokenStore::sessionEntry)] = QStringLiteral("s1");
        messenger.holdReads = true;  // the keychain answers only when released, "4 s" later

        auto view = std::make_unique<QQuickView>();
        view->resize(800, 600);
        auto application = std::make_unique<app::App>(view.get(), &messenger, _path);
        fake::await(application->start());

        QCOMPARE(countStartingWith(app::noCachedSettingsPrefix), 1);
        AppState *state = application->state();
        QVERIFY(state);
        QCOMPARE(state->initialSettingsProvider().serverUrl, QString());
        QCOMPARE(state->settingsProvider()->themeMode(), ThemeMode::system);
        QVERIFY(!state->authProvider()->signedIn());
        QCOMPARE(RouterProvider::router(state)->location(), QStringLiteral("/signin"));
        QVERIFY(view->rootObject());

        // The answer arrives through the event loop, hence the retrying check. It fills the token
        // store, but the session decided at start-up stays signed out and no second message is
        // printed.
        messenger.releaseReads();
        QTRY_VERIFY(application->tokens()->refreshToken().has_value());
        QVERIFY(!state->authProvider()->signedIn());
        QCOMPARE(countStartingWith(app::noCachedSettingsPrefix), 1);
        // The view goes first, while the state behind its QML still exists. Left to the end of the
        // scope, application would be destroyed before it, as locals go in reverse order.
        view.reset();
    }

    // The whole routine: the root view over the state, the theme from kv, and
    // notifications prepared after the first frame, once.
    void startShowsRootAndPreparesNotifications() {
        writeKv(_path, QStringLiteral("https://cloud.marrowby.app"), QStringLiteral("dark"));
        fake::MemoryMessenger messenger;

        auto view = std::make_unique<QQuickView>();
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(800, 600);
        auto application = std::make_unique<app::App>(view.get(), &messenger, _path);
        fake::await(application->start());

        QVERIFY(application->started());
        QCOMPARE(application->state()->initialSettingsProvider().serverUrl, app::defaultServerUrl);
        QCOMPARE(readKv(_path, QStringLiteral("server_url")), std::optional<QString>(app::defaultServerUrl));
        QVERIFY(view->rootObject());
        QCOMPARE(view->rootObject()->objectName(), QStringLiteral("tamberApp"));
        QVERIFY(TamberThemeX::instance()->dark());
        // start() has finished but no frame has been drawn yet, so notifications must still be
        // untouched.
        QCOMPARE(messenger.initializeCount, 0);

        // Created before show(), or a signal sent while showing would be missed.
        QSignalSpy firstFrame(application.get(), &app::App::firstFrameShown);
        view->show();
        // wait() reports only a signal that arrives during the wait. If the frame already came
        // inside show(), it times out and the recorded size decides.
        QVERIFY(firstFrame.wait(5000) || firstFrame.size() == 1);
        QTRY_COMPARE(messenger.initializeCount, 1);
        // Asks for another frame, to show that a later one neither prepares notifications again
        // nor repeats the signal.
        view->update();
        QTest::qWait(50);
        QCOMPARE(messenger.initializeCount, 1);
        QCOMPARE(firstFrame.size(), 1);

        // Signed out: the sign-in page alone, in place at once.
        Router *router = RouterProvider::router(application->state());
        QCOMPARE(router->location(), QStringLiteral("/signin"));
        QCOMPARE(router->rootPages().size(), 1);
        view.reset();
        // The theme object is shared by the whole process, so the dark mode taken from kv must not
        // reach later tests.
        TamberThemeX::instance()->setMode(QStringLiteral("system"));
    }

    // Errors nobody handles are printed with the stack, and the process goes on.
    void uncaughtErrorsArePrintedWithTheStack() {
        ignorePrinted(app::uncaughtPrefix + QStringLiteral("boom from a timer"));
        app::installUncaughtGuard();
        async::spawn([]() -> QCoro::Task<> {
            // The sleep makes the throw happen from the event loop, after spawn() has returned,
            // where no caller is left to catch it.
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            throw std::runtime_error("boom from a timer");
        });
        // The line break in the prefix proves that the error text ends there and that more lines
        // follow in the same message.
        QTRY_COMPARE(countStartingWith(app::uncaughtPrefix + "boom from a timer\n"), 1);
        const QString line = printed.filter(app::uncaughtPrefix).first();
        QVERIFY2(line.count(u'\n') >= 2, qPrintable(line));  // the error, then frames
        async::setUncaughtReporter({});
    }

    void frameworkErrorsArePrintedWithAPrefix() {
        QTest::ignoreMessage(QtWarningMsg, "qrc:/broken.qml:2:8: ReferenceError: undefinedName is not defined");
        ignorePrinted(app::frameworkErrorPrefix);
        QQmlEngine engine;
        // Must be in place before the component is created, since the failing binding is evaluated
        // during creation.
        app::installFrameworkErrorPrinter(&engine);
        QQmlComponent component(&engine);
        // The binding starts on the second line after the seven characters "Item { ", which gives
        // the position 2:8 in the expected warning. A failing binding does not stop creation, so
        // an object still comes back.
        component.setData("import QtQuick\nItem { width: undefinedName.width }", QUrl("qrc:/broken.qml"));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY(object);
        QTRY_COMPARE(countStartingWith(app::frameworkErrorPrefix), 1);
        const qsizetype at = printed.indexOf(printed.filter(app::frameworkErrorPrefix).first());
        // Guards the index below: the engine's own warning has to stand directly before the
        // prefixed line.
        QVERIFY(at > 0);
        QCOMPARE(printed[at - 1], QStringLiteral("qrc:/broken.qml:2:8: ReferenceError: undefinedName is not defined"));
        const QString line = printed[at];
        QVERIFY2(line.contains("undefinedName") && line.contains("qrc:/broken.qml:2"), qPrintable(line));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included at the end.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
