#include "profile_owner.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QLocalSocket>
#include <QThread>

namespace {

constexpr char comeForward[] = "activate\n";

}  // namespace

ProfileOwner::ProfileOwner(QString profileDir, QObject *parent)
    : QObject(parent), _profileDir(QDir::cleanPath(profileDir)),
      _lockPath(QDir(_profileDir).filePath(QStringLiteral("marrowby.lock"))), _lock(_lockPath) {
    // Only a lock whose process is gone is stale, however old it is: the
    // owner may have been running for weeks.
    _lock.setStaleLockTime(0);
}

ProfileOwner::~ProfileOwner() {
    _server.close();
    if (_owns)
        _lock.unlock();
}

QString ProfileOwner::socketName(const QString &profileDir) {
    const QByteArray path = QDir::cleanPath(QDir(profileDir).absolutePath()).toUtf8();
    return QStringLiteral("marrowby-") +
           QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(24));
}

bool ProfileOwner::claim() {
    if (_owns)
        return true;
    QDir().mkpath(_profileDir);
    // tryLock takes over a lock whose process no longer runs.
    if (_lock.tryLock(0)) {
        _owns = true;
        if (!_listen())
            qWarning().noquote() << "Another start on this profile will not be able to bring this window forward:"
                                 << _server.errorString();
        return true;
    }
    if (!_askOwnerToComeForward())
        qWarning().noquote() << "Marrowby is already running on this profile, but did not answer.";
    return false;
}

bool ProfileOwner::_listen() {
    const QString name = socketName(_profileDir);
    // A socket file left by a copy that crashed would refuse the name.
    QLocalServer::removeServer(name);
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server.listen(name))
        return false;
    connect(&_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = _server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    if (socket->readLine() == comeForward)
                        emit activationRequested();
                }
            });
        }
    });
    return true;
}

bool ProfileOwner::_askOwnerToComeForward() {
    const QString name = socketName(_profileDir);
    QDeadlineTimer deadline(handOverTimeout);
    // The owner may be starting up and not listen yet.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(comeForward);
            const bool sent = socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())));
            socket.disconnectFromServer();
            return sent;
        }
        QThread::msleep(50);
    }
    return false;
}
