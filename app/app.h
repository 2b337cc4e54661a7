#pragma once

// The start-up routine: the guard around everything the application does,
// the few objects that must exist before the first screen, and the root view.

#include "features/auth/server_defaults.h"
#include "state/app_settings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <QSet>
#include <QString>

#include <exception>
#include <optional>

class AppDb;
class AppState;
class PlatformMessenger;
class QQmlEngine;
class TokenStore;

namespace app {

// The hosted server, proposed at sign-in and written over a retired address.
inline const QString defaultServerUrl = QString::fromLatin1(server_defaults::defaultServerUrl);
// Addresses of earlier hosted servers; compared as whole, case-sensitive text.
inline const QSet<QString> retiredServerUrls = {QStringLiteral("https://cloud.marrowby.app")};
// How long start-up waits for the stored settings in all. Tests shorten it.
inline int storedSettingsTimeoutMs = 3000;
// About what the interface thread's heap grows by up to the first frame of a
// signed-in start (the shell, the calendar, the window's backing store).
constexpr std::size_t startHeapReserve = 16 * 1024 * 1024;
// A start whose window draws no frame (opened hidden, say) gives the reserve
// back after this long all the same.
constexpr int startHeapReserveMs = 10000;

inline const QString uncaughtPrefix = QStringLiteral("Uncaught: ");
inline const QString frameworkErrorPrefix = QStringLiteral("Framework error: ");
inline const QString noCachedSettingsPrefix = QStringLiteral("Starting without cached settings: ");

// The mode of a stored theme name; system for none or any other text.
ThemeMode themeModeFor(const std::optional<QString> &storedName);

// Reads "server_url", "theme" and the stored tokens together under one time
// limit, replaces a retired server address (in memory and in kv) and works
// out the theme. Never fails: a failure is printed and start-up goes on with
// what survived it. The reads are not cancelled by the time limit; a late
// keychain answer still fills `tokens`.
QCoro::Task<AppSettings> readStoredSettings(AppDb *db, TokenStore *tokens);

// The current call stack, one frame a line.
QString stackTrace();
// Prints "Uncaught: ", the error, "\n" and the stack.
void printUncaught(std::exception_ptr error);
// Makes every error nobody handles end in printUncaught: those of
// fire-and-forget tasks, and (last resort, the process then ends) those that
// reach std::terminate.
void installUncaughtGuard();
// Prints each QML error the engine reports, after the engine's own report,
// as "Framework error: ", the error, "\n" and where it happened.
void installFrameworkErrorPrinter(QQmlEngine *engine);

// What start-up made; lives as long as the process.
class App : public QObject {
    Q_OBJECT
public:
    // `dbPath` "" uses the cache file's default place.
    App(QQuickView *view, PlatformMessenger *messenger, QString dbPath = {}, QObject *parent = nullptr);
    ~App() override;

    // The one made by marrowby_app_main; null before.
    static App *instance();

    // Completes once the root view is shown and the after-first-frame step is
    // registered.
    QCoro::Task<> start();

    AppDb *db() const { return _db; }
    TokenStore *tokens() const { return _tokens; }
    AppState *state() const { return _state; }
    QQuickView *view() const { return _view; }
    bool started() const { return _started; }

signals:
    // The root view's first frame is on screen.
    void firstFrameShown();
    void startedChanged();

private:
    void _showRoot(const QUrl &root);
    void _afterFirstFrame();

    QPointer<QQuickView> _view;
    PlatformMessenger *_messenger;
    QString _dbPath;
    AppDb *_db = nullptr;
    TokenStore *_tokens = nullptr;
    AppState *_state = nullptr;
    bool _started = false;
};

}  // namespace app
