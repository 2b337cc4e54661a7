#pragma once

#include "base/instant.h"
#include "base/json.h"
#include "platform/platform_messenger.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

// A started browser sign-in. The verifier stays on this device until the
// claim.
struct SignInHandoff {
    QString id;
    QString code;
    QString verifier;
    QUrl url;
};

// The device's token pair. The refresh token and the session id live in the
// keychain (through the secure-storage channel); the access token and its
// expiry never leave memory.
class TokenStore : public QObject {
    Q_OBJECT
public:
    static constexpr auto refreshEntry = "tamber_refresh";
    static constexpr auto sessionEntry = "tamber_session";
    // The server address that issued the pair: tokens are only ever sent
    // there, also after a restart.
    static constexpr auto serverEntry = "tamber_server";

    explicit TokenStore(PlatformMessenger *storage, QObject *parent = nullptr);

    // Reads the two keychain entries; a failed read leaves the store signed out.
    QCoro::Task<> load();
    // Takes a tokens object ("access_token", "access_expires_at",
    // "refresh_token", "session_id", all text). A missing or non-text member
    // throws std::invalid_argument at that point; keychain failures are ignored.
    // `server` is the address that answered with them; none leaves them
    // unbound until bindServer.
    QCoro::Task<> save(json tokens, std::optional<QString> server = std::nullopt);
    // Ties unbound tokens (stored before addresses were kept with them) to
    // the address they are first used with.
    void bindServer(const QString &server);
    // Forgets all four values and deletes the keychain entries.
    QCoro::Task<> clear();

    const std::optional<QString> &accessToken() const { return _accessToken; }
    const std::optional<Instant> &accessExpiresAt() const { return _accessExpiresAt; }
    const std::optional<QString> &refreshToken() const { return _refreshToken; }
    const std::optional<QString> &sessionId() const { return _sessionId; }
    // Bumped by every save and clear: tells one pair from the next.
    quint64 generation() const { return _generation; }
    // The issuing address, none while unbound.
    const std::optional<QString> &server() const { return _server; }
    // Whether the held tokens may go to `address`: they are bound to it, or
    // not bound yet.
    bool belongsTo(const QString &address) const;
    // The same server: scheme and host in any letter case, default ports
    // spelled or not, trailing "/" ignored.
    static bool sameServer(const QString &a, const QString &b);

private:
    QCoro::Task<std::optional<QString>> _read(const char *key);
    QCoro::Task<> _write(const char *key, const QString &value);
    QCoro::Task<> _delete(const char *key);

    PlatformMessenger *_storage;
    std::optional<QString> _accessToken;
    std::optional<Instant> _accessExpiresAt;
    std::optional<QString> _refreshToken;
    std::optional<QString> _sessionId;
    std::optional<QString> _server;
    quint64 _generation = 0;
};
