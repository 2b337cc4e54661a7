/*
 * Loads a client's share links and logins from the server and keeps them per key in one holder
 * owned by the application state. A lookup goes from the holder to its family of entries, whose
 * fetch function requests the list and parses each item. One malformed item throws and so fails
 * the whole list rather than leaving a gap in it. The sync that follows a change is a separate
 * coroutine on the repository.
 */
#include "features/clients/client_records.h"

#include "data/api/api_client.h"
#include "data/json_fields.h"
#include "data/models.h"
#include "state/providers.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace {

using models::ModelError;

// A missing key and an explicit null look the same to the caller. The result refers either into
// `j` or to the one static null, so `j` must outlive it, and a temporary must not be passed.
const json &member(const json &j, const char *key, const char *record) {
    if (!j.is_object())
        throw ModelError(ModelError::Kind::Type, std::string(record) + " must be an object");
    static const json missing;
    const auto it = j.find(key);
    return it == j.end() ? missing : *it;
}

constexpr json_fields::Wording kLink{.quoted = false, .notAnObject = "a link must be an object"};
constexpr json_fields::Wording kLogin{.quoted = false, .notAnObject = "a login must be an object"};

// Gives an empty string for a missing or null value and throws for any other type, so a number is
// not silently turned into text.
QString nullableText(const json &j, const char *key, const char *record) {
    const json &v = member(j, key, record);
    if (v.is_null())
        return QString();
    if (!v.is_string())
        throw ModelError(ModelError::Kind::Type, std::string(key) + " must be text or null");
    return QString::fromStdString(v.get<std::string>());
}

// The key is taken by value because the coroutine suspends at the request, and a reference could
// dangle by then. Client "c1" with kind "connect-links" asks for /api/clients/c1/connect-links.
QCoro::Task<QList<ShareLink>> fetchLinks(AppState *state, ShareLinksKey key) {
    const QString path = QStringLiteral("/api/clients/") + key.clientId + QStringLiteral("/") + key.kind;
    const json answer = co_await state->apiProvider()->get(path);
    if (!answer.is_array())
        throw ModelError(ModelError::Kind::Type, "the links must be a list");
    QList<ShareLink> links;
    for (const json &item : answer)
        links.append(ShareLink::fromJson(item));
    co_return links;
}

QCoro::Task<QList<ClientLogin>> fetchLogins(AppState *state, QString clientId) {
    const QString path = QStringLiteral("/api/clients/") + clientId + QStringLiteral("/users");
    const json answer = co_await state->apiProvider()->get(path);
    if (!answer.is_array())
        throw ModelError(ModelError::Kind::Type, "the logins must be a list");
    QList<ClientLogin> logins;
    for (const json &item : answer)
        logins.append(ClientLogin::fromJson(item));
    co_return logins;
}

}  // namespace

QCoro::Task<> syncAfterChange(AppState *state) {
    if (!state)
        co_return;
    QPointer<Repository> repo = state->repoProvider();
    // The state is tested again after every signal, since another sync may have begun before this
    // coroutine resumes. `repo` is a guarded pointer because the repository can be destroyed
    // during a wait.
    while (repo && repo->syncing())
        co_await qCoro(repo.data(), &Repository::syncingChanged);
    if (repo)
        co_await repo->syncAll();
}

ShareLink ShareLink::fromJson(const json &j) {
    ShareLink link;
    link.id = json_fields::requiredText(j, "id", kLink);
    link.label = nullableText(j, "label", "a link");
    link.expiresAt = models::parseInstant(json_fields::requiredText(j, "expires_at", kLink));
    // Any value other than null marks the link as revoked; the time itself is neither parsed nor
    // kept.
    link.revoked = !member(j, "revoked_at", "a link").is_null();
    nullableText(j, "url", "a link");  // checked, never kept
    return link;
}

ClientLogin ClientLogin::fromJson(const json &j) {
    ClientLogin login;
    login.id = json_fields::requiredText(j, "id", kLogin);
    login.email = json_fields::requiredText(j, "email", kLogin);
    login.name = nullableText(j, "name", "a login");
    login.status = json_fields::requiredText(j, "status", kLogin);
    return login;
}

// The fetch functions capture `state` as a plain pointer. This object is a child of that state, so
// Qt deletes it, and the families with it, when the state is destroyed.
ClientsEntries::ClientsEntries(AppState *state)
    : QObject(state),
      _links([state](ShareLinksKey key) { return fetchLinks(state, std::move(key)); }, AsyncRetention::keepForProcess,
             [](const QList<ShareLink> &links) { return QVariant(qsizetype(links.size())); }),
      _logins([state](QString id) { return fetchLogins(state, std::move(id)); }, AsyncRetention::keepForProcess,
              [](const QList<ClientLogin> &logins) { return QVariant(qsizetype(logins.size())); }) {}

ClientsEntries *ClientsEntries::of(AppState *state) {
    if (!state)
        return nullptr;
    // The holder is found by its type among the direct children, so no separate registry is needed
    // and repeated calls for one state share the same cached lists.
    if (auto *existing = state->findChild<ClientsEntries *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new ClientsEntries(state);
}

std::shared_ptr<ShareLinksEntry> ClientsEntries::shareLinksProvider(const ShareLinksKey &key) {
    return _links.get(key);
}

std::shared_ptr<ClientLoginsEntry> ClientsEntries::clientLoginsProvider(const QString &clientId) {
    return _logins.get(clientId);
}
