#pragma once

// A TLS server on 127.0.0.1 with a self-signed certificate for 127.0.0.1
// (tests/data/tls): a client that checks certificates refuses it during the
// handshake. It answers nothing beyond the handshake.

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QString>

namespace fake {

struct UntrustedTlsServer {
    QSslServer server;

    // False when the certificate cannot be read or the port not opened.
    bool listen() {
        QFile cert(QStringLiteral(MARROWBY_TESTS_DIR "/data/tls/self_signed.crt"));
        QFile key(QStringLiteral(MARROWBY_TESTS_DIR "/data/tls/self_signed.key"));
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return false;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(cert.readAll()));
        config.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        server.setSslConfiguration(config);
        return server.listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort()); }
};

}  // namespace fake
