#pragma once

#include <QString>

#include <stdexcept>
#include <utility>

// The one error of every server call. `status` is the HTTP status, 0 when no
// answer came; `code` is a short machine code; `message` is for the user.
class ApiException : public std::runtime_error {
public:
    ApiException(int status, QString code, QString message)
        : std::runtime_error(describe(status, code, message).toStdString()), _status(status), _code(std::move(code)),
          _message(std::move(message)) {}

    int status() const { return _status; }
    const QString &code() const { return _code; }
    const QString &message() const { return _message; }

    // "ApiException(<status>, <code>): <message>"
    QString toString() const { return describe(_status, _code, _message); }

private:
    static QString describe(int status, const QString &code, const QString &message) {
        return QStringLiteral("ApiException(%1, %2): %3").arg(status).arg(code, message);
    }

    int _status;
    QString _code;
    QString _message;
};

// A failure to reach the server (refused, unreachable, broken off), passed on
// unchanged by the calls that do not turn it into an ApiException.
class NetworkException : public std::runtime_error {
public:
    NetworkException(int error, const QString &text)
        : std::runtime_error(QStringLiteral("NetworkException(%1): %2").arg(error).arg(text).toStdString()),
          _error(error) {}
    // The QNetworkReply::NetworkError value.
    int error() const { return _error; }

private:
    int _error;
};
