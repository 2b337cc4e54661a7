#pragma once

#include "core/instant.h"
#include "core/json.h"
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

    explicit TokenStore(PlatformMessenger *storage, QObject *parent = nullptr);

    // Reads the two keychain entries; a failed read leaves the store signed out.
    QCoro::Task<> load();
    // Takes a tokens object ("access_token", "access_expires_at",
    // "refresh_token", "session_id", all text). A missing or non-text member
    // throws std::invalid_argument at that point; keychain failures are ignored.
    QCoro::Task<> save(json tokens);
    // Forgets all four values and deletes the keychain entries.
    QCoro::Task<> clear();

    const std::optional<QString> &accessToken() const { return _accessToken; }
    const std::optional<Instant> &accessExpiresAt() const { return _accessExpiresAt; }
    const std::optional<QString> &refreshToken() const { return _refreshToken; }
    const std::optional<QString> &sessionId() const { return _sessionId; }

private:
    QCoro::Task<std::optional<QString>> _read(const char *key);
    QCoro::Task<> _write(const char *key, const QString &value);
    QCoro::Task<> _delete(const char *key);

    PlatformMessenger *_storage;
    std::optional<QString> _accessToken;
    std::optional<Instant> _accessExpiresAt;
    std::optional<QString> _refreshToken;
    std::optional<QString> _sessionId;
};
