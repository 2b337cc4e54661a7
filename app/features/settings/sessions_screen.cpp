/*
 * Loads the sign-in sessions from the server and turns them into row maps for QML, split into open
 * and recently ended ones. A loader parses the answer into records, and one shared entry per
 * application state holds them for as long as some page keeps it. The page state is idle until
 * start() gives it the state; then it relays the entry's signals, and the rows are built afresh on
 * every read. Signing a session out deletes it on the server and invalidates the entry, so new
 * rows come from the next load.
 */
#include "features/settings/sessions_screen.h"

#include "base/async.h"
#include "base/format.h"
#include "data/api/api_client.h"
#include "data/api/token_store.h"
#include "data/models.h"
#include "state/providers.h"

#include <QUrl>
#include <QVariantMap>

namespace {

// SessionsEntries declares no Q_OBJECT, so findChild() cannot tell it from another QObject by
// type; this name is what finds it.
const QString entriesName = QStringLiteral("sessionsEntries");

QString textMember(const json &j, const char *key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QCoro::Task<QList<SignInSession>> loadSessions(QPointer<AppState> state) {
    QList<SignInSession> list;
    if (!state)
        co_return list;
    const QString path = QString::fromLatin1("/api/auth/sessions");
    const json answer = co_await state->apiProvider()->get(path);
    // Throwing makes a malformed answer a failed load, not an empty list; one bad element below
    // fails the whole load too.
    if (!answer.is_array())
        throw models::ModelError(models::ModelError::Kind::Type, "the sessions must be a list");
    for (const json &s : answer)
        list.append(SignInSession::fromJson(s));
    co_return list;
}

}  // namespace

// ---- The record ----

SignInSession SignInSession::fromJson(const json &j) {
    if (!j.is_object())
        throw models::ModelError(models::ModelError::Kind::Type, "a session must be an object");
    SignInSession s;
    const auto id = j.find("id");
    // A numeric id becomes decimal text, so 42 and "42" both match an own session id of "42" in
    // _rows().
    if (id != j.end() && id->is_number_integer())
        s.id = QString::number(id->get<qint64>());
    else
        s.id = textMember(j, "id");
    const auto started = j.find("started_at");
    if (started == j.end() || !started->is_string())
        throw models::ModelError(models::ModelError::Kind::Type, "started_at must be a time");
    s.startedAt = models::parseInstant(QString::fromStdString(started->get<std::string>()));
    const auto ended = j.find("ended_at");
    // Any value but null marks the session as ended; the time itself is not read.
    s.ended = ended != j.end() && !ended->is_null();
    s.endReason = textMember(j, "end_reason");
    s.device = textMember(j, "device");
    s.platform = textMember(j, "platform");
    const auto ip = j.find("ip");
    if (ip != j.end() && ip->is_string())
        s.ip = QString::fromStdString(ip->get<std::string>());
    return s;
}

QString SignInSession::label() const { return device.isEmpty() ? platform : device; }

QString SignInSession::subtitle(Instant now) const {
    QString out = QStringLiteral("Signed in ") + format::formatRelative(startedAt, now);
    // Without an address the line says nothing about it.
    if (ip)
        out += QStringLiteral(" · ") + *ip;
    if (!endReason.isEmpty())
        out += QStringLiteral(" · ") + endReason;
    return out;
}

// ---- Entries ----

SessionsEntries::SessionsEntries(AppState *state) : QObject(state), _state(state) { setObjectName(entriesName); }

SessionsEntries *SessionsEntries::of(AppState *state) {
    if (!state)
        return nullptr;
    if (auto *found = state->findChild<SessionsEntries *>(entriesName, Qt::FindDirectChildrenOnly))
        return found;
    return new SessionsEntries(state);
}

std::shared_ptr<SessionsEntry> SessionsEntries::sessions() {
    if (auto entry = _sessions.lock())
        return entry;
    // The loader captures the guarded state and not this object, so it does not depend on the
    // holder's lifetime.
    QPointer<AppState> state = _state;
    auto entry = std::make_shared<SessionsEntry>([state]() { return loadSessions(state); },
                                                 [](const QList<SignInSession> &) { return QVariant(); });
    _sessions = entry;
    return entry;
}

// ---- The page ----

SessionsScreenState::SessionsScreenState(QObject *parent) : QObject(parent) {}

void SessionsScreenState::start(AppState *state) {
    if (_state || !state)
        return;
    _state = state;
    _entry = SessionsEntries::of(state)->sessions();
    // The shared entry may have settled before this page joined it, so both signals are also
    // emitted by hand below.
    connect(_entry.get(), &AsyncValue::loadSettled, this, &SessionsScreenState::rowsChanged);
    connect(_entry.get(), &AsyncValue::loadingChanged, this, &SessionsScreenState::changed);
    emit changed();
    emit rowsChanged();
}

bool SessionsScreenState::loading() const { return _entry && !_entry->hasValue() && _entry->loading(); }

bool SessionsScreenState::failed() const { return _entry && !_entry->hasValue() && !_entry->loading(); }

QString SessionsScreenState::error() const { return failed() ? _entry->error() : QString(); }

QVariantList SessionsScreenState::_rows(bool ended) const {
    QVariantList out;
    const QList<SignInSession> *list = _entry ? _entry->data() : nullptr;
    if (!list || !_state)
        return out;
    const std::optional<QString> own = _state->tokenStoreProvider()->sessionId();
    const Instant now = Instant::now();
    for (const SignInSession &s : *list) {
        if (s.ended != ended)
            continue;
        // Keeps the first ten ended sessions in the server's order; open sessions are not cut.
        if (ended && out.size() >= recentLimit)
            break;
        // An unreadable id is stored as empty text, so an empty own id must not count as a match.
        const bool mine = own && !own->isEmpty() && s.id == *own;
        QVariantMap row;
        row.insert(QStringLiteral("id"), s.id);
        row.insert(QStringLiteral("title"), mine ? s.label() + QStringLiteral(" (this device)") : s.label());
        row.insert(QStringLiteral("subtitle"), s.subtitle(now));
        row.insert(QStringLiteral("canSignOut"), !ended && !mine);
        out << row;
    }
    // The last row of a section draws no divider under it.
    for (qsizetype i = 0; i < out.size(); ++i) {
        // toMap() gives a copy, so the changed map has to be put back.
        QVariantMap row = out[i].toMap();
        row.insert(QStringLiteral("last"), i == out.size() - 1);
        out[i] = row;
    }
    return out;
}

QVariantList SessionsScreenState::openRows() const { return _rows(false); }

QVariantList SessionsScreenState::recentRows() const { return _rows(true); }

QCoro::Task<> SessionsScreenState::signOutTask(QString sessionId) {
    if (!_state)
        co_return;
    QPointer<SessionsScreenState> self(this);
    // Encoding keeps the id within one path segment: "a/b" becomes "a%2Fb".
    const QString path =
        QString::fromLatin1("/api/auth/sessions/") + QString::fromUtf8(QUrl::toPercentEncoding(sessionId));
    co_await _state->apiProvider()->del(path);
    // self is tested first, because _entry belongs to a page that may have been deleted during the
    // request. If the request throws, this is skipped and the list is not reloaded.
    if (self && _entry)
        _entry->invalidate();
}

void SessionsScreenState::signOut(const QString &sessionId) { async::spawn(signOutTask(sessionId)); }
