#pragma once

#include "base/instant.h"
#include "base/json.h"
#include "state/async_value.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class AppState;

// One share link of a client: a connect link or an approval link. Its full
// address is never kept: it is shown once, when the link is made.
struct ShareLink {
    QString id;
    QString label;  // "" when the server has none
    Instant expiresAt;
    bool revoked = false;

    // Throws models::ModelError for a missing or mistyped key.
    static ShareLink fromJson(const json &j);
};

// One of a client's own sign-in accounts.
struct ClientLogin {
    QString id;
    QString email;
    QString name;    // "" when the server has none
    QString status;  // "invited", "disabled" or another state

    static ClientLogin fromJson(const json &j);
    // The name, or the e-mail address when there is no name.
    QString shownName() const { return name.isEmpty() ? email : name; }
};

// The key of one client's list of links of one kind.
struct ShareLinksKey {
    QString clientId;
    QString kind;  // "connect-links" or "approval-links"
    bool operator==(const ShareLinksKey &other) const { return clientId == other.clientId && kind == other.kind; }
};

// The full sync that ends every change to a client or an account. A sync
// already under way may have read the lists before the change, so it is
// waited for and a fresh one runs.
QCoro::Task<> syncAfterChange(AppState *state);

using ShareLinksEntry = AsyncOf<QList<ShareLink>>;
using ClientLoginsEntry = AsyncOf<QList<ClientLogin>>;

// The clients area's server lists, kept as long as the application state:
// fetched once per key and again only when a change invalidates them.
class ClientsEntries : public QObject {
    Q_OBJECT

public:
    // The holder of `state`, made on first use as its child.
    static ClientsEntries *of(AppState *state);

    std::shared_ptr<ShareLinksEntry> shareLinksProvider(const ShareLinksKey &key);
    std::shared_ptr<ClientLoginsEntry> clientLoginsProvider(const QString &clientId);
    void invalidateShareLinks(const ShareLinksKey &key) { _links.invalidate(key); }
    void invalidateClientLogins(const QString &clientId) { _logins.invalidate(clientId); }

private:
    explicit ClientsEntries(AppState *state);

    AsyncFamily<ShareLinksKey, QList<ShareLink>> _links;
    AsyncFamily<QString, QList<ClientLogin>> _logins;
};
