/*
 * Keeps the sign-in status, the settings, the two selections and the signed-in person, and signals
 * their changes. The notifiers reach each other, the API client and the database through the
 * shared AppState. A status change is the main trigger: it rebuilds the person, who comes from the
 * database first and from the server after that. Reads of the stored client and of the person
 * carry the generation number current at their start, and a result whose number is outdated is
 * dropped.
 */
#include "state/notifiers.h"

#include "base/async.h"
#include "data/api/api_client.h"
#include "data/api/api_exception.h"
#include "data/api/live_events.h"
#include "data/api/token_store.h"
#include "data/cache/app_db.h"
#include "data/repository.h"
#include "state/providers.h"

#include <QMetaObject>

namespace {

const QString meKey = QStringLiteral("me");
const QString selectedClientKey = QStringLiteral("selected_client");

}  // namespace

// ---- AuthNotifier ----

AuthNotifier::AuthNotifier(AppState *state, QObject *parent) : QObject(parent), _state(state) {
    const std::optional<QString> &refresh = state->tokenStoreProvider()->refreshToken();
    const bool held = refresh && !refresh->isEmpty();
    const QString &server = state->initialSettingsProvider().serverUrl;
    // Tokens of another address than the stored one were left behind by a
    // change of server: they count as signed out.
    _status = held && !server.isEmpty() && state->tokenStoreProvider()->belongsTo(server) ? AuthStatus::signedIn
                                                                                          : AuthStatus::signedOut;
    // The status was assigned without statusChanged, so the services are started from here. With
    // this object as context, the queued call is dropped if the notifier is destroyed first.
    if (_status == AuthStatus::signedIn) {
        // Right after the build, and only if nothing signed the device out meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (signedIn())
                    _startServices();
            },
            Qt::QueuedConnection);
    }
}

void AuthNotifier::_setStatus(AuthStatus status) {
    if (status == _status)
        return;
    // Stored before the signal, because listeners such as MeNotifier::build read the status back.
    _status = status;
    emit statusChanged();
}

void AuthNotifier::_startServices() {
    _state->liveProvider()->start();
    async::spawn(_state->repoProvider()->syncAll());
}

QCoro::Task<> AuthNotifier::signIn(QString email, QString password, QString server, bool setup, QString timeZone) {
    // The address comes first: it points the API client at the right server before the credentials
    // are sent. If either await throws, the status is left alone and no services start, but the
    // new address stays in the settings.
    co_await _state->settingsProvider()->setServer(std::move(server));
    co_await _state->apiProvider()->signIn(std::move(password), std::move(email), setup, std::move(timeZone));
    _setStatus(AuthStatus::signedIn);
    _startServices();
}

// Runs only the last two steps of signIn, so the server address and tokens must be in place before
// the call.
void AuthNotifier::signedInWithHandoff() {
    _setStatus(AuthStatus::signedIn);
    _startServices();
}

QCoro::Task<> AuthNotifier::signOut() {
    _state->liveProvider()->stop();
    co_await _state->apiProvider()->signOut();
    co_await _state->dbProvider()->wipe();
    // The next sign-in in this run starts unfiltered, as after a restart.
    _state->selectedClientIdProvider()->reset();
    _state->selectedPostIdProvider()->setState(std::nullopt);
    // Comes last, so listeners find the cache wiped and both selections empty.
    _setStatus(AuthStatus::signedOut);
}

// Unlike signOut, this makes no API call and keeps the cache and the selections. A repeated report
// does nothing.
void AuthNotifier::signedOutRemotely() {
    if (_status == AuthStatus::signedOut)
        return;
    _state->liveProvider()->stop();
    _setStatus(AuthStatus::signedOut);
}

// ---- SettingsNotifier ----

SettingsNotifier::SettingsNotifier(AppState *state, AppSettings initial, QObject *parent)
    : QObject(parent), _state(state), _settings(std::move(initial)) {}

QCoro::Task<> SettingsNotifier::setServer(QString address) {
    const QString url = providers::normalizeServerUrl(address);
    // Copied before _settings changes, since bindServer below needs the address being left. It is
    // empty when no server was set yet, and then nothing is bound.
    const QString previous = _settings.serverUrl;
    if (url != _settings.serverUrl) {
        _settings = _settings.copyWith(url);
        emit settingsChanged();
    }
    _state->apiProvider()->setBaseUrl(url);
    // Another address signs the old tokens out: they are never sent there,
    // and not kept for a later start either.
    TokenStore *tokens = _state->tokenStoreProvider();
    // Tokens kept from before addresses were stored with them were in use
    // with the address being left.
    if (!previous.isEmpty())
        tokens->bindServer(previous);
    // Clearing finishes before the new address is written. A stop between the two leaves the old
    // address without tokens, which the next start reads as signed out.
    if (tokens->refreshToken() && !tokens->belongsTo(url))
        co_await tokens->clear();
    co_await _state->dbProvider()->setKv(QStringLiteral("server_url"), url);
}

QCoro::Task<> SettingsNotifier::setTheme(ThemeMode mode) {
    if (mode != _settings.themeMode) {
        _settings = _settings.copyWith(std::nullopt, mode);
        // settingsChanged also fires for a new server; this signal lets a listener follow the
        // theme alone.
        emit themeModeChanged();
        emit settingsChanged();
    }
    co_await _state->dbProvider()->setKv(QStringLiteral("theme"), ::themeModeName(mode));
}

// ---- SelectedClientNotifier ----

SelectedClientNotifier::SelectedClientNotifier(AppState *state, QObject *parent) : QObject(parent), _state(state) {
    async::spawn(_restore(_generation));
}

QCoro::Task<> SelectedClientNotifier::_restore(quint64 generation) {
    const std::optional<QString> stored = co_await _state->dbProvider()->getKv(selectedClientKey);
    // A choice made while the read was under way wins.
    if (generation != _generation)
        co_return;
    // Uses _set, not select, so restoring neither raises the generation nor writes the same id
    // back.
    if (stored && !stored->isEmpty())
        _set(*stored);
}

void SelectedClientNotifier::select(std::optional<QString> id) {
    if (id && id->isEmpty())
        id.reset();
    // Raised even if the id stays the same: choosing no client while the restore is still reading
    // emits nothing, yet still keeps the stored client from appearing.
    ++_generation;
    _set(id);
    // No selection is stored as an empty string, which _restore treats as none.
    async::spawn(_store(id.value_or(QString())));
}

void SelectedClientNotifier::select(const QString &id) {
    select(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

void SelectedClientNotifier::reset() {
    // Stops a restore still under way from bringing the old client back. Nothing is written here,
    // unlike in select.
    ++_generation;
    _set(std::nullopt);
}

QCoro::Task<> SelectedClientNotifier::_store(QString value) {
    try {
        co_await _state->dbProvider()->setKv(selectedClientKey, value);
    } catch (...) {
        // The selection holds in memory; a lost write only loses it at restart.
    }
}

void SelectedClientNotifier::_set(std::optional<QString> id) {
    if (id == _id)
        return;
    _id = std::move(id);
    emit changed();
}

// ---- SelectedPostNotifier ----

SelectedPostNotifier::SelectedPostNotifier(QObject *parent) : QObject(parent) {}

void SelectedPostNotifier::setState(std::optional<QString> id) {
    if (id && id->isEmpty())
        id.reset();
    if (id == _id)
        return;
    _id = std::move(id);
    emit changed();
}

void SelectedPostNotifier::setPostIdText(const QString &id) {
    setState(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

// ---- MeNotifier ----

MeNotifier::MeNotifier(AppState *state, QObject *parent) : QObject(parent), _state(state) {
    connect(state->authProvider(), &AuthNotifier::statusChanged, this, &MeNotifier::build);
    // The starting status emits no signal, so the first build is called directly.
    build();
}

Me MeNotifier::signedOutPerson() {
    Me me;
    me.role = QStringLiteral("owner");
    me.clientId = std::nullopt;
    me.isPlatform = true;
    return me;
}

void MeNotifier::build() {
    // Raised on sign-out too, so a load begun for the previous person ends without touching the
    // value or state.
    const quint64 generation = ++_generation;
    if (!_state->authProvider()->signedIn()) {
        _setValue(signedOutPerson());
        _setState(false, QString());
        return;
    }
    _setState(true, QString());
    async::spawn(_build(generation));
}

QCoro::Task<> MeNotifier::_build(quint64 generation) {
    std::optional<Me> stored;
    try {
        const std::optional<QString> text = co_await _state->dbProvider()->getKv(meKey);
        if (text && !text->isEmpty())
            stored = Me::fromJson(json::parse(text->toStdString()));
    } catch (...) {
        // An unreadable stored person counts as none: the server is asked.
    }
    if (generation != _generation)
        co_return;

    // With a stored person, loading ends before any request and a failed refresh stays silent.
    // Without one, loading lasts until the fetch ends and a failure becomes the error text.
    if (stored) {
        _setValue(*stored);
        _setState(false, QString());
        QMetaObject::invokeMethod(
            this, [this, generation] { async::spawn(_refresh(generation)); }, Qt::QueuedConnection);
        co_return;
    }

    QString error;
    try {
        const std::optional<Me> me = co_await _fetch(generation);
        // A newer build owns the loading state by now, so it is left alone.
        if (generation != _generation || !me)
            co_return;
        _setValue(*me);
    } catch (const ApiException &e) {
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (generation == _generation)
        _setState(false, error);
}

QCoro::Task<std::optional<Me>> MeNotifier::_fetch(quint64 generation) {
    const json answer = co_await _state->apiProvider()->get(QStringLiteral("/api/auth/me"));
    Me me = Me::fromJson(answer);
    // Signed out (or rebuilt) meanwhile: nothing is stored after the wipe.
    if (generation != _generation)
        co_return std::nullopt;
    co_await _state->dbProvider()->setKv(meKey, QString::fromStdString(me.toJson().dump()));
    co_return me;
}

QCoro::Task<> MeNotifier::_refresh(quint64 generation) {
    if (generation != _generation)
        co_return;
    try {
        const std::optional<Me> me = co_await _fetch(generation);
        // Checked again because _fetch also suspends while storing the person, after its own
        // check.
        if (me && generation == _generation)
            _setValue(*me);
    } catch (...) {
        // The stored person stays.
    }
}

void MeNotifier::_setValue(Me me) {
    // Compared as JSON text: a refresh that returns the same person as the stored one emits
    // nothing, while the first value always does.
    const bool changed = !_value || _value->toJson().dump() != me.toJson().dump();
    _value = std::move(me);
    if (changed)
        emit valueChanged();
}

void MeNotifier::_setState(bool loading, const QString &error) {
    if (loading == _loading && error == _error)
        return;
    _loading = loading;
    _error = error;
    emit stateChanged();
}
