#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>

// One running copy per profile. Two copies on one profile would refresh with
// the same refresh token (signing each other out) and send every queued
// change twice, so the second start hands over to the first and exits: the
// owner holds a lock file in the profile and listens on a local socket named
// after it, and a later start asks it there to come forward. A lock left by
// a copy that crashed is taken over.
class ProfileOwner : public QObject {
    Q_OBJECT
public:
    // How long a later start keeps trying to reach the owner. Tests shorten it.
    static inline std::chrono::milliseconds handOverTimeout{3000};

    explicit ProfileOwner(QString profileDir, QObject *parent = nullptr);
    ~ProfileOwner() override;

    // True when this process now owns the profile. False when another copy
    // does; it has then been asked to come forward (when it could be reached).
    bool claim();
    bool owns() const { return _owns; }

    QString lockPath() const { return _lockPath; }
    // The local socket of a profile: one per profile folder.
    static QString socketName(const QString &profileDir);

signals:
    // A later start on this profile asked this copy to show its window.
    void activationRequested();

private:
    bool _listen();
    bool _askOwnerToComeForward();

    QString _profileDir;
    QString _lockPath;
    QLockFile _lock;
    QLocalServer _server;
    bool _owns = false;
};
