// Starting the real root view must print nothing: no QML warning, no
// framework error, no load cycle, neither signed out (the sign-in screen,
// with a stored theme that changes on start) nor signed in from the cache
// (the tab shell with the calendar). The sign-in screen also starts without
// the Qt Quick Controls, whose import alone costs its first frame more than
// a third of a bare window's start, and the cached shell without the
// Controls and their Templates. Each module's plugin is listed once: Qt
// reads every listed plugin's metadata on each plugin lookup.

#include "app.h"
#include "core/theme/theme.h"
#include "data/api/token_store.h"
#include "data/cache/app_db.h"
#include "platform/platform_messenger.h"
#include "state/navigation/router.h"
#include "state/navigation/router_provider.h"
#include "state/providers.h"
#include "support/await.h"
#include "support/fail_on_warnings.h"
#include "support/fake_server.h"
#include "support/memory_messenger.h"
#include "support/repository_fixture.h"
#include "support/warning_catcher.h"

#include <QFile>
#include <QJsonObject>
#include <QPluginLoader>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using fake::Response;

class TestCleanStart : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

    // Runs the start-up routine into a shown view and waits for its first frame.
    static void startAndShow(QQuickView &view, app::App &application) {
        QSignalSpy firstFrame(&application, &app::App::firstFrameShown);
        fake::await(application.start());
        view.show();
        QVERIFY(firstFrame.wait(5000) || firstFrame.size() == 1);
        QTest::qWait(300);  // let entrance animations and deferred loads run
    }

    // The QML plug-ins of the Controls, Templates and (unless left out) Layouts
    // this process has mapped so far (the libraries themselves are App's and
    // always are).
    static QStringList controlsPluginsLoaded(bool withLayouts = true) {
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly))
            return {QStringLiteral("(no memory map to read)")};
        QStringList found;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const qsizetype at = line.indexOf('/');
            const QString path = at < 0 ? QString() : QString::fromLocal8Bit(line.mid(at));
            if ((path.contains(QLatin1String("/qml/QtQuick/Controls/")) ||
                 path.contains(QLatin1String("/qml/QtQuick/Templates/")) ||
                 (withLayouts && path.contains(QLatin1String("/qml/QtQuick/Layouts/")))) &&
                !found.contains(path))
                found << path;
        }
        return found;
    }

private slots:
    void init() { fake::failOnWarnings(); }
    void initTestCase() { theme::loadFonts(); }

    void eachModulePluginIsListedOnce() {
        QStringList names;
        for (const QStaticPlugin &plugin : QPluginLoader::staticPlugins())
            names << plugin.metaData().value(QStringLiteral("className")).toString();
        QVERIFY2(names.contains(QStringLiteral("Marrowby_CalendarPlugin")), qPrintable(names.join(u' ')));
        QStringList twice;
        for (const QString &name : std::as_const(names)) {
            if (names.count(name) > 1 && !twice.contains(name))
                twice << name;
        }
        QVERIFY2(twice.isEmpty(), qPrintable(QStringLiteral("listed more than once: ") + twice.join(u' ')));
    }

    void signedOutWithStoredTheme_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << QStringLiteral("dark");
        QTest::newRow("light") << QStringLiteral("light");
    }

    void signedOutWithStoredTheme() {
        QFETCH(QString, theme);
        const QString path = _dir.filePath(QStringLiteral("out-%1.sqlite").arg(theme));
        {
            AppDb db(path);
            fake::await(db.setKv(QStringLiteral("theme"), theme));
        }
        fake::WarningCatcher warnings;
        fake::MemoryMessenger messenger;
        auto view = std::make_unique<QQuickView>();
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(1200, 800);
        auto application = std::make_unique<app::App>(view.get(), &messenger, path);
        startAndShow(*view, *application);
        QCOMPARE(RouterProvider::router(application->state())->location(), QStringLiteral("/signin"));
        QVERIFY(view->rootObject());
        // Runs before any signed-in start in this process.
        const QStringList plugins = controlsPluginsLoaded();
        QVERIFY2(plugins.isEmpty(), qPrintable(QStringLiteral("the sign-in screen loaded ") + plugins.join(u' ')));
        view.reset();
        application.reset();
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.joined()));
        TamberThemeX::instance()->setMode(QStringLiteral("system"));
    }

    void signedInFromTheCache() {
        fake::FakeServer server;
        server.listen();
        server.on("GET", QStringLiteral("/api/clients"), Response::ofJson(200, json::array()));
        server.on("GET", QStringLiteral("/api/clients/-/accounts"), Response::ofJson(200, json::array()));
        server.on("GET", QStringLiteral("/api/posts"), Response::ofJson(200, fake::page(json::array())));
        server.on("GET", QStringLiteral("/api/events"), Response::stream());
        server.setFallback([](const fake::Request &) { return Response::ofJson(200, json::object()); });

        const QString path = _dir.filePath(QStringLiteral("in.sqlite"));
        {
            AppDb db(path);
            fake::await(db.setKv(QStringLiteral("server_url"), server.url()));
        }
        fake::MemoryMessenger messenger;
        messenger.secrets[QString::fromLatin1(TokenStore::refreshEntry)] = QStringLiteral("r1");
        messenger.secrets[QString::fromLatin1(TokenStore::sessionEntry)] = QStringLiteral("s1");
        // The host's menu bar, as the real host registers it.
        messenger.registerChannel(QString::fromLatin1(channels::menu),
                                  [](QString, QVariant) -> QCoro::Task<QVariant> { co_return QVariant(); });

        fake::WarningCatcher warnings;
        auto view = std::make_unique<QQuickView>();
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(1200, 800);
        auto application = std::make_unique<app::App>(view.get(), &messenger, path);
        startAndShow(*view, *application);
        QCOMPARE(RouterProvider::router(application->state())->location(), QStringLiteral("/calendar"));
        // Its icon buttons make their tooltips only when first hovered.
        const QStringList plugins = controlsPluginsLoaded(false);
        QVERIFY2(plugins.isEmpty(), qPrintable(QStringLiteral("the cached shell loaded ") + plugins.join(u' ')));
        view.reset();
        application.reset();
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.joined()));
    }
};

QTEST_MAIN(TestCleanStart)
#include "tst_clean_start.moc"
