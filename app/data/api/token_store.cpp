#include "data/api/token_store.h"

#include "base/async.h"
#include "data/models.h"

#include <QPointer>

#include <stdexcept>

namespace {

// The error names the member only: the values are secrets.
[[noreturn]] void badMember(const char *key) {
    throw std::invalid_argument(std::string("tokens object: \"") + key + "\" is missing or not text");
}

QString textMember(const json &tokens, const char *key) {
    if (!tokens.is_object())
        throw std::invalid_argument("tokens object: not an object");
    auto it = tokens.find(key);
    if (it == tokens.end() || !it->is_string())
        badMember(key);
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace

TokenStore::TokenStore(PlatformMessenger *storage, QObject *parent) : QObject(parent), _storage(storage) {}

// Argument maps are built outside the co_await expressions: GCC 12 cannot
// compile a braced list inside one.
QCoro::Task<std::optional<QString>> TokenStore::_read(const char *key) {
    QVariantMap args;
    args.insert(QString::fromUtf8("key"), QString::fromLatin1(key));
    const QVariant value =
        co_await _storage->invoke(QString::fromLatin1(channels::secureStorage), QString::fromUtf8("read"), args);
    if (value.isNull() || !value.isValid())
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<> TokenStore::_write(const char *key, const QString &value) {
    QVariantMap args;
    args.insert(QString::fromUtf8("key"), QString::fromLatin1(key));
    args.insert(QString::fromUtf8("value"), value);
    co_await _storage->invoke(QString::fromLatin1(channels::secureStorage), QString::fromUtf8("write"), args);
}

QCoro::Task<> TokenStore::_delete(const char *key) {
    QVariantMap args;
    args.insert(QString::fromUtf8("key"), QString::fromLatin1(key));
    co_await _storage->invoke(QString::fromLatin1(channels::secureStorage), QString::fromUtf8("delete"), args);
}

QCoro::Task<> TokenStore::load() {
    try {
        _refreshToken = co_await _read(refreshEntry);
        _sessionId = co_await _read(sessionEntry);
    } catch (...) {
        // Without the keychain the app simply starts signed out.
        _refreshToken.reset();
        co_return;
    }
    try {
        _server = co_await _read(serverEntry);
    } catch (...) {
        // Unknown issuer: bound to the first address the tokens are used with.
        _server.reset();
    }
}

bool TokenStore::sameServer(const QString &a, const QString &b) {
    auto key = [](const QString &text) {
        QString t = text.trimmed();
        while (t.endsWith(QLatin1Char('/')))
            t.chop(1);
        const QUrl url(t, QUrl::TolerantMode);
        if (!url.isValid() || url.host().isEmpty())
            return t;
        const QString scheme = url.scheme().toLower();
        const int port = url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
        return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') + QString::number(port) +
               url.path(QUrl::FullyEncoded);
    };
    return key(a) == key(b);
}

bool TokenStore::belongsTo(const QString &address) const { return !_server || sameServer(*_server, address); }

void TokenStore::bindServer(const QString &server) {
    if (_server || !_refreshToken)
        return;
    _server = server;
    QPointer<TokenStore> self(this);
    async::spawn([self, server]() -> QCoro::Task<> {
        if (!self)
            co_return;
        try {
            co_await self->_write(serverEntry, server);
        } catch (...) {
            // Bound in memory for this run; the next start binds again.
        }
    });
}

QCoro::Task<> TokenStore::save(json tokens, std::optional<QString> server) {
    _accessToken = textMember(tokens, "access_token");
    const QString expires = textMember(tokens, "access_expires_at");
    // The records' reader: every ISO-8601 form a server may send, microseconds kept.
    std::optional<Instant> at;
    try {
        at = models::parseInstant(expires);
    } catch (const std::exception &) {
        badMember("access_expires_at");
    }
    _accessExpiresAt = at;
    _refreshToken = textMember(tokens, "refresh_token");
    _sessionId = textMember(tokens, "session_id");
    _server = server;
    ++_generation;

    try {
        co_await _write(refreshEntry, *_refreshToken);
        co_await _write(sessionEntry, *_sessionId);
        if (server)
            co_await _write(serverEntry, *server);
        else
            co_await _delete(serverEntry);
    } catch (...) {
        // The pair in memory still works until the app quits.
    }
}

QCoro::Task<> TokenStore::clear() {
    _accessToken.reset();
    _accessExpiresAt.reset();
    _refreshToken.reset();
    _sessionId.reset();
    _server.reset();
    ++_generation;
    try {
        co_await _delete(refreshEntry);
        co_await _delete(sessionEntry);
        co_await _delete(serverEntry);
    } catch (...) {}
}
