#include "app.h"

#include "base/async.h"
#include "base/heap.h"
#include "base/local_notifier.h"
#include "base/logging.h"
#include "base/off_thread.h"
#include "base/presence_tracker.h"
#include "base/view_urls.h"
#include "core/theme/theme.h"
#include "data/api/token_store.h"
#include "data/cache/app_db.h"
#include "features/calendar/calendar_state.h"
#include "features/clients/clients_screen.h"
#include "features/settings/admin_routes.h"
#include "features/shell/cache_notice.h"
#include "state/navigation/router_provider.h"
#include "state/providers.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <QUrl>

#include <execinfo.h>
#include <coroutine>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace app {

namespace {

App *theApp = nullptr;

// The screens' redirects, handed to the router as the library loads, before
// any state (the tests' included) makes one: a client login only ever sees
// its own client's page, and never the staff-only costs and sessions pages.
[[maybe_unused]] const bool routeRulesSet = [] {
    RouterProvider::setRules({&ClientsScreen::clientLoginRedirect, &adminRoutes::clientLoginRedirect});
    return true;
}();

QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString describeCurrent() { return describe(std::current_exception()); }

// The three start-up reads in flight together, and the one waiter for them.
struct StoredReads {
    int pending = 3;
    bool settled = false;  // answered, failed or timed out: the waiter goes on
    bool timedOut = false;
    std::optional<QString> serverUrl;
    std::optional<QString> theme;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    void settle() {
        if (settled)
            return;
        settled = true;
        if (auto h = std::exchange(waiter, {}))
            h.resume();
    }
    void finishOne() {
        if (--pending == 0)
            settle();
    }
};

struct SettledAwaiter {
    std::shared_ptr<StoredReads> reads;
    bool await_ready() const noexcept { return reads->settled; }
    void await_suspend(std::coroutine_handle<> h) { reads->waiter = h; }
    void await_resume() const noexcept {}
};

QCoro::Task<> readKv(std::shared_ptr<StoredReads> reads, AppDb *db, QString key, bool server) {
    try {
        std::optional<QString> value = co_await db->getKv(key);
        (server ? reads->serverUrl : reads->theme) = std::move(value);
    } catch (...) {
        if (!reads->error)
            reads->error = std::current_exception();
    }
    reads->finishOne();
}

QCoro::Task<> loadTokens(std::shared_ptr<StoredReads> reads, TokenStore *tokens) {
    try {
        co_await tokens->load();
    } catch (...) {
        if (!reads->error)
            reads->error = std::current_exception();
    }
    reads->finishOne();
}

}  // namespace

ThemeMode themeModeFor(const std::optional<QString> &storedName) {
    if (!storedName)
        return ThemeMode::system;
    for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
        if (themeModeName(mode) == *storedName)
            return mode;
    }
    return ThemeMode::system;
}

QCoro::Task<AppSettings> readStoredSettings(AppDb *db, TokenStore *tokens) {
    auto reads = std::make_shared<StoredReads>();
    // Each read keeps `reads` alive by itself, so one that answers after the
    // time limit writes into a state nobody waits on any more.
    async::spawn(readKv(reads, db, QStringLiteral("server_url"), true));
    async::spawn(readKv(reads, db, QStringLiteral("theme"), false));
    async::spawn(loadTokens(reads, tokens));

    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [reads] {
        reads->timedOut = true;
        reads->settle();
    });
    if (!reads->settled)
        limit.start(storedSettingsTimeoutMs);
    // Named: g++ 12 destroys a braced temporary inside co_await twice.
    SettledAwaiter settled{reads};
    co_await settled;
    limit.stop();

    std::optional<QString> serverUrl;
    std::optional<QString> theme;
    bool readsDone = false;
    try {
        if (reads->timedOut)
            throw std::runtime_error(QStringLiteral("the stored settings did not arrive within %1 ms")
                                         .arg(storedSettingsTimeoutMs)
                                         .toStdString());
        if (reads->error)
            std::rethrow_exception(reads->error);
        serverUrl = reads->serverUrl;
        theme = reads->theme;
        readsDone = true;
        if (serverUrl && retiredServerUrls.contains(*serverUrl)) {
            // From here on the current address is used, even if storing it fails.
            serverUrl = defaultServerUrl;
            co_await db->setKv(QStringLiteral("server_url"), defaultServerUrl);
        }
    } catch (...) {
        qCWarning(lcApp).noquote() << noCachedSettingsPrefix + describeCurrent();
        // A failed replacement keeps what was read; a failed read keeps nothing.
        if (!readsDone) {
            serverUrl.reset();
            theme.reset();
        }
    }

    AppSettings settings;
    settings.serverUrl = serverUrl.value_or(QString());
    settings.themeMode = themeModeFor(theme);
    co_return settings;
}

QString stackTrace() {
    void *frames[64];
    const int count = backtrace(frames, 64);
    QString text;
    if (char **symbols = backtrace_symbols(frames, count)) {
        for (int i = 0; i < count; ++i) {
            if (i)
                text += u'\n';
            text += QString::fromLocal8Bit(symbols[i]);
        }
        free(symbols);
    }
    return text;
}

void printUncaught(std::exception_ptr error) {
    qCWarning(lcApp).noquote() << uncaughtPrefix + describe(error) + u'\n' + stackTrace();
}

void installUncaughtGuard() {
    async::setUncaughtReporter(&printUncaught);
    static std::terminate_handler previous = std::set_terminate([] {
        if (std::exception_ptr error = std::current_exception()) {
            const QByteArray line = (uncaughtPrefix + describe(error) + u'\n' + stackTrace()).toLocal8Bit();
            std::fprintf(stderr, "%s\n", line.constData());
            std::fflush(stderr);
        }
        if (previous)
            previous();
        std::abort();
    });
}

void installFrameworkErrorPrinter(QQmlEngine *engine) {
    // The engine would print its own report only after telling us; we print
    // it first ourselves, then our line.
    engine->setOutputWarningsToStandardError(false);
    QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors) {
            qCWarning(lcApp).noquote() << error.toString();
            QString where = error.url().toString();
            if (error.line() > 0)
                where += QStringLiteral(":%1:%2").arg(error.line()).arg(error.column());
            qCWarning(lcApp).noquote() << frameworkErrorPrefix + error.description() + u'\n' + where;
        }
    });
}

App::App(QQuickView *view, PlatformMessenger *messenger, QString dbPath, QObject *parent)
    : QObject(parent), _view(view), _messenger(messenger), _dbPath(std::move(dbPath)) {
    theApp = this;
}

App::~App() {
    delete _state;
    delete _tokens;
    delete _db;
    if (theApp == this)
        theApp = nullptr;
}

App *App::instance() { return theApp; }

QCoro::Task<> App::start() {
    heap::reserveForStart(startHeapReserve);
    QTimer::singleShot(startHeapReserveMs, this, [] { heap::endStart(); });
    // The toolkit is up already: the host made the application object and the
    // view before calling in.
    QQmlEngine *engine = _view->engine();
    installFrameworkErrorPrinter(engine);
    // Zones come from the system's zone database through QTimeZone, which
    // loads what it needs on first use; nothing to prepare here.

    // The connection opens on the first operation, on the cache's worker.
    _db = _dbPath.isEmpty() ? new AppDb() : new AppDb(_dbPath);
    cache_notice::watch(_db);
    _tokens = new TokenStore(_messenger);

    // Qt 6.4 has no loadFromModule: the module's files are reached by URL.
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    const QUrl root = views::url(QStringLiteral("Shell"), QStringLiteral("TamberApp"));
    // The engine's loader thread resolves the root view's imports (the Qt
    // Quick plug-ins and their types) and compiles the views while the
    // cache's worker reads the settings, and then a pool thread lists the
    // system's fonts (awaiting starts it: started at once, beside the other
    // two, it made a cached start slower here). This thread stays free
    // meanwhile, so the window draws its first, empty frame now rather than
    // after the root view. The views' own loads below then find them compiled.
    QList<QPointer<QQmlComponent>> preloads{new QQmlComponent(engine, root, QQmlComponent::Asynchronous, this)};
    QCoro::Task<AppSettings> reading = readStoredSettings(_db, _tokens);
    async::OffThread<int> systemFonts([] { return theme::listSystemFonts(); });
    const AppSettings settings = co_await reading;
    // Signed in, the loader thread also compiles the views the shell shows
    // first while the fonts are listed. Signed out, it would hold up the
    // sign-in page's views behind them.
    const bool signedIn = _tokens->refreshToken().has_value();
    if (signedIn) {
        for (const QUrl &url : {views::url(QStringLiteral("Shell"), QStringLiteral("AppShell")),
                                views::url(QStringLiteral("Calendar"), QStringLiteral("CalendarScreen")),
                                views::url(QStringLiteral("Calendar"), QStringLiteral("CalendarMonthGrid"))})
            preloads.append(new QQmlComponent(engine, url, QQmlComponent::Asynchronous, this));
    }
    // Made now, so the calendar, a returning start's first screen, can ask
    // for its month: the cache's worker reads it while the fonts are listed
    // and the views compile, and the screen's own calendar then mostly
    // finds it read.
    _state = new AppState(_db, _tokens, settings, _messenger);
    std::unique_ptr<CalendarState> firstMonth;
    if (signedIn)
        firstMonth = std::make_unique<CalendarState>(_state);
    co_await systemFonts;
    theme::loadFonts();
    // This thread is idle while the views compile; the first screen's text
    // then finds its font engines open.
    if (signedIn)
        theme::openFontEngines();
    // A view still compiling would be handed out unfinished by a load made
    // now (the shell's page stacks would show no page): they are waited for.
    for (const QPointer<QQmlComponent> &preload : preloads) {
        while (preload && preload->isLoading())
            co_await qCoro(preload.data(), &QQmlComponent::statusChanged);
    }

    QPointer<App> self(this);
    QObject::connect(
        _view, &QQuickWindow::frameSwapped, this,
        [self] {
            if (self)
                self->_afterFirstFrame();
        },
        Qt::SingleShotConnection);
    _showRoot(root);
    qDeleteAll(preloads);
    firstMonth.reset();
    for (const QQmlError &error : _view->errors())
        qCWarning(lcApp).noquote() << frameworkErrorPrefix + error.toString();
    _started = true;
    emit startedChanged();
}

void App::_showRoot(const QUrl &root) {
    // The root is put in the window, at its size, before it completes: the
    // screens it makes as it completes are then made at the window's width,
    // which they read through `Window`, and lay out once. Made outside it,
    // the shell would build its narrow layout and then its wide one.
    auto *component = new QQmlComponent(_view->engine(), root, _view);
    QObject *object = component->beginCreate(_view->rootContext());
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        item->setSize(_view->size());
        item->setParentItem(_view->contentItem());
    }
    if (object)
        component->completeCreate();
    // The view owns both from here on, as if it had made them itself.
    _view->setContent(root, component, object);
}

void App::_afterFirstFrame() {
    heap::endStart();
    async::spawn(LocalNotifier::instance().init());
    if (_state)
        _state->presenceTracker()->firstFrame();
    emit firstFrameShown();
}

}  // namespace app
