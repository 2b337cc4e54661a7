/*
 * Runs sign-in as a small state machine: check a server address, then sign in with a password or
 * wait while the user finishes in a browser. Services must be set before a step runs, by
 * setServices() or start(). The steps are coroutines that can outlive the screen or the attempt
 * that began them, so after a wait they test a QPointer and compare either the attempt number or
 * the hand-off id before touching state. In the browser path a timer claims the hand-off
 * repeatedly until it finishes, fails or passes its deadline.
 */
#include "features/auth/auth_flow.h"

#include "base/async.h"
#include "base/sign_in_window.h"
#include "data/api/api_client.h"
#include "data/api/api_exception.h"
#include "features/auth/server_defaults.h"
#include "platform/platform_messenger.h"

#include <QTimer>
#include <QVariantMap>

#include <stdexcept>

namespace {

const QString unreachableMessage = QStringLiteral("Can't reach that server. Check the address and that it's running.");
// Ends with an open "Example: " because checkServerTask() appends the sample address.
const QString notAnAddressMessage = QStringLiteral("That doesn't look like a server address. Example: ");
const QString mismatchMessage = QStringLiteral("The passwords don't match.");
const QString deviceFailureMessage =
    QStringLiteral("Something went wrong on this device while signing in. Please try again.");
const QString tooLongMessage = QStringLiteral("That took too long. Start again.");

// Takes its own copy because replace() edits in place: "America/New_York" becomes "America/New
// York".
QString spaced(QString zone) { return zone.replace(u'_', u' '); }

}  // namespace

AuthFlow::AuthFlow(QObject *parent) : QObject(parent) {}

AuthFlow::AuthFlow(AuthServices services, QObject *parent) : QObject(parent) { setServices(std::move(services)); }

AuthFlow::~AuthFlow() { _cancelPoll(); }

void AuthFlow::start(AppState *state) {
    // Services handed in earlier win over those of the application state.
    if (!_hasServices)
        setServices(AuthServices::of(state));
}

void AuthFlow::setServices(AuthServices services) {
    _services = std::move(services);
    _hasServices = true;
    const QString stored = _services.serverUrl ? _services.serverUrl() : QString();
    // The field starts with the stored address, or with the default when none is stored or no
    // serverUrl function was given.
    setServer(stored.isEmpty() ? QString::fromLatin1(server_defaults::defaultServerUrl) : stored);
}

// ---- fields ----

void AuthFlow::setServer(const QString &text) {
    if (text == _server)
        return;
    _server = text;
    emit fieldsChanged();
    emit changed();  // the subtitle may name the address
}

void AuthFlow::setEmail(const QString &text) {
    if (text == _email)
        return;
    _email = text;
    emit fieldsChanged();
}

void AuthFlow::setPassword(const QString &text) {
    if (text == _password)
        return;
    _password = text;
    emit fieldsChanged();
}

void AuthFlow::setConfirm(const QString &text) {
    if (text == _confirm)
        return;
    _confirm = text;
    emit fieldsChanged();
}

void AuthFlow::setTimeZone(const QString &zone) {
    if (zone == _timeZone)
        return;
    _timeZone = zone;
    emit changed();
}

void AuthFlow::_setStep(Step step) {
    if (step == _step)
        return;
    _step = step;
    emit changed();
}

void AuthFlow::_setBusy(bool busy) {
    if (busy == _busy)
        return;
    _busy = busy;
    emit changed();
}

void AuthFlow::_setMessage(std::optional<QString> message) {
    if (message == _message)
        return;
    _message = std::move(message);
    emit changed();
}

// ---- derived ----

QString AuthFlow::stepName() const {
    switch (_step) {
    case Step::server:
        return QStringLiteral("server");
    case Step::password:
        return QStringLiteral("password");
    case Step::waiting:
        return QStringLiteral("waiting");
    }
    return {};
}

// With Clerk on and no setup required, the browser button shows first, because checkServerTask()
// sets _usePassword to false. Toggling makes it true, this turns false and the password form's
// main button appears.
bool AuthFlow::browserMode() const { return _step == Step::password && _clerk && !_setupRequired && !_usePassword; }

bool AuthFlow::polling() const { return _pollTimer && _pollTimer->isActive(); }

QString AuthFlow::codeAccessibleName() const {
    QStringList characters;
    // Separating the characters lets a screen reader spell the code: "AB12" becomes "Your code: A
    // B 1 2".
    for (const QChar c : code())
        characters.append(QString(c));
    return QStringLiteral("Your code: ") + characters.join(u' ');
}

QString AuthFlow::title() const {
    switch (_step) {
    case Step::server:
        return QStringLiteral("Welcome to Marrowby");
    case Step::password:
        return _setupRequired ? QStringLiteral("Create your password") : QStringLiteral("Sign in");
    case Step::waiting:
        return QStringLiteral("Almost there");
    }
    return {};
}

QString AuthFlow::subtitle() const {
    if (_step == Step::server)
        return QStringLiteral("Enter the address of your Marrowby server.");
    if (_step == Step::waiting)
        return QStringLiteral("One more step in your browser.");
    if (browserMode())
        return QStringLiteral("New here? The same button creates your account.");
    if (_setupRequired)
        return QStringLiteral("This server is new. Choose a password only you know, at least 12 characters.");
    // The default server gets a greeting; any other address is shown itself, so the user sees
    // where the password will go.
    if (_server == QLatin1String(server_defaults::defaultServerUrl))
        return QStringLiteral("Welcome back. Your day is ready.");
    return _server;
}

QString AuthFlow::timeZoneLabel() const { return QStringLiteral("My time zone: ") + spaced(_timeZone); }

bool AuthFlow::showsMainButton() const { return _step != Step::waiting && !browserMode(); }

QString AuthFlow::mainButtonLabel() const {
    if (_step == Step::server)
        return QStringLiteral("Continue");
    return _setupRequired ? QStringLiteral("Create password") : QStringLiteral("Sign in");
}

// The same test as browserMode() without _usePassword, so the toggle stays visible in both modes
// and the user can switch back.
bool AuthFlow::showsToggle() const { return _step == Step::password && _clerk && !_setupRequired; }

QString AuthFlow::toggleLabel() const {
    return _usePassword ? QStringLiteral("Continue with email or Google instead")
                        : QStringLiteral("Sign in with a password");
}

QString AuthFlow::sampleServerUrl() const { return QString::fromLatin1(server_defaults::sampleServerUrl); }

QVariantList AuthFlow::legalLinks() const {
    const QString site = QString::fromLatin1(server_defaults::websiteUrl);
    auto link = [](const QString &label, const QString &url) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("url"), url}};
    };
    // The paths bring their own leading slash, so a trailing one in websiteUrl would be doubled.
    return {link(QString::fromLatin1(server_defaults::websiteLabel), site + QStringLiteral("/")),
            link(QStringLiteral("Privacy"), site + QStringLiteral("/privacy/")),
            link(QStringLiteral("Terms"), site + QStringLiteral("/terms/"))};
}

// ---- steps ----

void AuthFlow::firstFrame() {
    if (_server.startsWith(QLatin1String("http")) && _server.size() > 8)
        checkServer();
}

void AuthFlow::checkServer() { async::spawn(checkServerTask()); }
void AuthFlow::signIn() { async::spawn(signInTask()); }
void AuthFlow::continueWithClerk() { async::spawn(continueWithClerkTask()); }

QCoro::Task<> AuthFlow::checkServerTask() {
    QPointer<AuthFlow> self = this;
    const quint64 attempt = _attempt;
    // self is tested first so that _attempt is never read from a destroyed object. A changed
    // number means useDifferentServer() was called during the wait.
    auto current = [&self, this, attempt] { return self && _attempt == attempt; };
    // The copy keeps the service functions alive across the waits even if this object goes away.
    const AuthServices services = _services;
    _setBusy(true);
    _setMessage(std::nullopt);
    try {
        if (!services.api || !services.setServer)
            throw std::logic_error("sign-in services missing");
        co_await services.setServer(_server);
        if (!current())
            co_return;
        // The field takes the address as the services now report it, which may differ from what
        // was typed.
        setServer(services.serverUrl());
        const ServerAuthInfo info = co_await services.api->authStatus();
        if (!current())
            co_return;
        _setupRequired = info.setupRequired;
        _clerk = info.clerk;
        _usePassword = !info.clerk;
        // Told separately because _setStep() is silent when the step is already password, while
        // the sign-in options may have changed.
        emit changed();
        _setStep(Step::password);
    } catch (const ApiException &e) {
        // A refused certificate names its host and problem; any other
        // failure to get an answer is an address to check.
        if (current())
            _setMessage(e.status() == 0 && e.code() != QLatin1String("certificate") ? unreachableMessage : e.message());
    } catch (...) {
        if (current())
            _setMessage(notAnAddressMessage + sampleServerUrl());
    }
    // A stale attempt leaves the flag alone: useDifferentServer() has already lowered it, and a
    // newer check may have raised it again.
    if (current())
        _setBusy(false);
}

QCoro::Task<> AuthFlow::signInTask() {
    // Only the setup form has a second password to compare. A mismatch ends here, before the busy
    // flag is raised or anything is sent.
    if (_setupRequired && _password != _confirm) {
        _setMessage(mismatchMessage);
        co_return;
    }
    QPointer<AuthFlow> self = this;
    const quint64 attempt = _attempt;
    auto current = [&self, this, attempt] { return self && _attempt == attempt; };
    const AuthServices services = _services;
    _setBusy(true);
    _setMessage(std::nullopt);
    try {
        if (!services.signIn)
            throw std::logic_error("sign-in services missing");
        // Worked out before the co_await: g++ 12 destroys a conditional's
        // temporary twice inside one.
        QString email;
        // During setup the email stays null, since only a password is being created.
        if (!_setupRequired)
            email = _email;
        // Success changes no step here; only the busy flag is lowered afterwards.
        co_await services.signIn(std::move(email), _password, _server, _setupRequired, _timeZone);
    } catch (const ApiException &e) {
        if (current())
            _setMessage(e.message());
    } catch (...) {
        if (current())
            _setMessage(deviceFailureMessage);
    }
    if (current())
        _setBusy(false);
}

// An API refusal to start the hand-off becomes a message on the screen. Other exceptions lower the
// busy flag and go on to the caller.
QCoro::Task<> AuthFlow::continueWithClerkTask() {
    QPointer<AuthFlow> self = this;
    const quint64 attempt = _attempt;
    ApiClient *api = _services.api;
    _setBusy(true);
    _setMessage(std::nullopt);
    try {
        SignInHandoff handoff;
        try {
            handoff = co_await api->startHandoff();
        } catch (const ApiException &e) {
            if (self && _attempt == attempt) {
                _setMessage(e.message());
                _setBusy(false);
            }
            co_return;
        }
        if (!self || _attempt != attempt)
            co_return;
        // Stored before the step changes, so a view that reacts to the change already finds the
        // hand-off.
        _handoff = handoff;
        _setStep(Step::waiting);
        // Needed when the step was already waiting: _setStep() then emits nothing, though the
        // hand-off is new.
        emit changed();
        // The returned bool is not used, so polling starts even when the page reports that it did
        // not open; openSignInPageAgain() can try again.
        co_await _openPage(handoff.url.toString());
        if (!self)
            co_return;
        // Cancelled or replaced while the page opened: that wait is over.
        if (!_handoff || _handoff->id != handoff.id) {
            _setBusy(false);
            co_return;
        }
        // The time limit runs from here, after the page call returned, so a slow browser start
        // does not shorten it. The duration is converted because Instant counts microseconds.
        _deadline = Instant::fromMicros(Instant::now().micros() +
                                        std::chrono::duration_cast<std::chrono::microseconds>(handoffDeadline).count());
        _startPoll(handoff);
    } catch (...) {
        // Not this screen's to handle; the caller's guard reports it.
        if (self)
            _setBusy(false);
        throw;
    }
    _setBusy(false);
}

// Stops the previous timer first, so one hand-off is polled at a time. The first claim comes one
// interval after the start.
void AuthFlow::_startPoll(const SignInHandoff &handoff) {
    _cancelPoll();
    auto *timer = new QTimer(this);
    timer->setInterval(pollInterval);
    _pollTimer = timer;
    // Each tick carries its own timer, so a late tick from a replaced hand-off stops that timer
    // and not the current one.
    QPointer<QTimer> guard = timer;
    connect(timer, &QTimer::timeout, this, [this, guard, handoff] { async::spawn(_tick(guard, handoff)); });
    timer->start();
}

void AuthFlow::_cancelPoll() {
    if (_pollTimer) {
        _pollTimer->stop();
        // deleteLater() and not delete, because back() can bring control here from inside the
        // timer's own timeout signal.
        _pollTimer->deleteLater();
    }
    _pollTimer = nullptr;
}

// Both parameters are taken by value, since the coroutine still uses them after the timeout
// handler has returned.
QCoro::Task<> AuthFlow::_tick(QPointer<QTimer> timer, SignInHandoff handoff) {
    QPointer<AuthFlow> self = this;
    auto cancel = [&timer] {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    };
    // back() and useDifferentServer() clear the hand-off and a new one has another id, so either
    // way this timer has nothing left to wait for.
    if (!self || !_handoff || _handoff->id != handoff.id) {
        cancel();
        co_return;
    }
    // Tested before the in-flight check, so a claim that hangs cannot hold off the time limit.
    if (Instant::now().micros() > _deadline.micros()) {
        cancel();
        back(tooLongMessage);
        co_return;
    }
    // One claim at a time: a claim whose tokens are still being stored (a
    // slow keychain) must not be followed by one the server refuses.
    if (_claimInFlight)
        co_return;
    _claimInFlight = true;
    const AuthServices services = _services;
    try {
        bool finished = false;
        try {
            finished = co_await services.api->claimHandoff(handoff);
        } catch (...) {
            // The flag must be cleared on failure too, or every later tick would return at the
            // check above.
            if (self)
                _claimInFlight = false;
            throw;
        }
        if (!self)
            co_return;
        _claimInFlight = false;
        // The browser part is not done yet; the timer keeps running and the next tick asks again.
        if (!finished)
            co_return;
        cancel();
        // The tokens are stored now; claims that overlapped sign in only once.
        if (!self || _signedInHandoff == handoff.id)
            co_return;
        // Recorded before the callback, so another claim finishing for the same id stops at the
        // check above.
        _signedInHandoff = handoff.id;
        if (services.signedInWithHandoff)
            services.signedInWithHandoff();
    } catch (const ApiException &e) {
        // Status 0 leaves the timer running, so a short network failure is retried at the next
        // tick until the deadline.
        if (e.status() == 0)
            co_return;
        cancel();
        // A late answer for a hand-off the screen has left says nothing about the current one.
        if (self && _handoff && _handoff->id == handoff.id)
            back(e.message());
    }
}

// Returns to the password step. Clearing the hand-off is what makes ticks and page openings still
// under way see themselves as outdated. An empty message shows none; a tick past the deadline
// passes tooLongMessage.
void AuthFlow::back(const QString &message) {
    _cancelPoll();
    _handoff.reset();
    _setStep(Step::password);
    _setMessage(message.isEmpty() ? std::nullopt : std::optional<QString>(message));
    emit changed();
}

void AuthFlow::useDifferentServer() {
    // What is still on its way belongs to the address being left.
    ++_attempt;
    if (_services.api)
        _services.api->abandonSignInCalls();
    _cancelPoll();
    _handoff.reset();
    // Lowered here because the stale tasks no longer do it themselves.
    _setBusy(false);
    _setStep(Step::server);
    _setMessage(std::nullopt);
}

void AuthFlow::toggleUsePassword() {
    _usePassword = !_usePassword;
    emit changed();
    // A message about one way of signing in would mislead beside the other.
    _setMessage(std::nullopt);
}

void AuthFlow::openSignInPageAgain() {
    if (!_handoff)
        return;
    // Copied now because the hand-off may be cleared before the page opens. The running poll and
    // its deadline are not touched.
    const QString address = _handoff->url.toString();
    async::spawn([this, address, self = QPointer<AuthFlow>(this)]() -> QCoro::Task<> {
        if (!self)
            co_return;
        try {
            co_await _openPage(address);
        } catch (...) {
            // Ignored: the user can try again or cancel.
        }
    });
}

QCoro::Task<bool> AuthFlow::_openPage(QString address) {
    // The window object lives in the coroutine's frame, so it lasts until open() has finished.
    SignInWindow window(_services.messenger);
    co_return co_await window.open(std::move(address));
}

void AuthFlow::openExternal(const QString &url) {
    // Anything SignInWindow does not accept as a web address is dropped silently, before it
    // reaches the platform.
    PlatformMessenger *messenger = _services.messenger;
    if (!messenger || !SignInWindow::isWebAddress(url))
        return;
    // Captures no this, so the request can finish after the sign-in screen is gone.
    async::spawn([messenger, url]() -> QCoro::Task<> {
        QVariantMap arguments;
        arguments.insert(QStringLiteral("url"), url);
        arguments.insert(QStringLiteral("mode"), QStringLiteral("externalApplication"));
        try {
            co_await messenger->invoke(QString::fromLatin1(channels::urlLauncher), QStringLiteral("open"), arguments);
        } catch (const PlatformException &) {
            // Nothing opened; there is nothing to show for a link.
        }
    });
}
