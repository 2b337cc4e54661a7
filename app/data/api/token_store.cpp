#include "data/api/token_store.h"

#include <QDateTime>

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
    }
}

QCoro::Task<> TokenStore::save(json tokens) {
    _accessToken = textMember(tokens, "access_token");
    const QString expires = textMember(tokens, "access_expires_at");
    const QDateTime at = QDateTime::fromString(expires, Qt::ISODateWithMs);
    if (!at.isValid())
        badMember("access_expires_at");
    _accessExpiresAt = Instant::fromDateTime(at.toUTC());
    _refreshToken = textMember(tokens, "refresh_token");
    _sessionId = textMember(tokens, "session_id");

    try {
        co_await _write(refreshEntry, *_refreshToken);
        co_await _write(sessionEntry, *_sessionId);
    } catch (...) {
        // The pair in memory still works until the app quits.
    }
}

QCoro::Task<> TokenStore::clear() {
    _accessToken.reset();
    _accessExpiresAt.reset();
    _refreshToken.reset();
    _sessionId.reset();
    try {
        co_await _delete(refreshEntry);
        co_await _delete(sessionEntry);
    } catch (...) {
    }
}
