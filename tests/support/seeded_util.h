#pragma once

// Small pieces the seeded backend's files share: the refusal that becomes the
// server's error object and the conversions between its JSON and Qt text.

#include "base/instant.h"
#include "base/json.h"
#include "data/models.h"
#include "support/fake_server.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QString>

#include <string>

namespace fake {

// Thrown by a route's body; the route answers it as the server's error object.
struct HttpError {
    int status;
    QString code;
    QString message;
};

inline std::string iso(Instant at) { return models::formatInstant(at).toStdString(); }
inline QString text(const json &j) { return QString::fromStdString(j.get<std::string>()); }
inline std::string str(const QString &s) { return s.toStdString(); }

inline Instant instantOf(const json &j, const char *what) {
    if (!j.is_string())
        throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("%1 must be a time.").arg(what)};
    try {
        return models::parseInstant(text(j));
    } catch (const models::ModelError &) {
        throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("%1 is not a time.").arg(what)};
    }
}

inline QString secureToken(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

inline bool sameSecret(const QString &a, const QString &b) {
    // Compare digests so the time taken says nothing about where they differ.
    const QByteArray da = QCryptographicHash::hash(a.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray db = QCryptographicHash::hash(b.toUtf8(), QCryptographicHash::Sha256);
    unsigned char diff = 0;
    for (int i = 0; i < da.size(); ++i)
        diff |= static_cast<unsigned char>(da[i] ^ db[i]);
    return diff == 0;
}

// The request's JSON object body; no body reads as an empty object.
inline json objectBody(const Request &request) {
    json body = request.jsonBody();
    if (body.is_null())
        body = json::object();
    if (!body.is_object())
        throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("The request body must be an object.")};
    return body;
}

}  // namespace fake
