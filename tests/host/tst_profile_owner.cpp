#include "profile_owner.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// One copy of the app per profile: a second start on the same profile
// brings the first forward and gives way; a lock left by a crash is taken
// over; another profile has an owner of its own.
class TestProfileOwner : public QObject {
    Q_OBJECT
private slots:
    void init() { ProfileOwner::handOverTimeout = std::chrono::milliseconds(1000); }

    void secondStartHandsOverToTheFirst() {
        QTemporaryDir profile;
        ProfileOwner first(profile.path());
        QVERIFY(first.claim());
        QVERIFY(QFile::exists(first.lockPath()));
        QSignalSpy comeForward(&first, &ProfileOwner::activationRequested);

        ProfileOwner second(profile.path());
        QVERIFY(!second.claim());
        QVERIFY(!second.owns());
        QVERIFY(comeForward.wait(2000));
        QCOMPARE(comeForward.count(), 1);

        // A third start asks again.
        ProfileOwner third(profile.path());
        QVERIFY(!third.claim());
        QTRY_COMPARE(comeForward.count(), 2);

        QTemporaryDir otherProfile;
        ProfileOwner elsewhere(otherProfile.path());
        QVERIFY(elsewhere.claim());
        QCOMPARE(comeForward.count(), 2);
    }

    void ownerThatQuitLeavesTheProfileFree() {
        QTemporaryDir profile;
        {
            ProfileOwner first(profile.path());
            QVERIFY(first.claim());
        }
        QVERIFY(!QFile::exists(QDir(profile.path()).filePath("marrowby.lock")));
        ProfileOwner next(profile.path());
        QVERIFY(next.claim());
    }

    // The lock of a copy killed outright (its process gone, the socket file
    // possibly left behind) does not keep the next start out.
    void staleLockFromACrashIsTakenOver() {
        QTemporaryDir profile;
        const QString lockPath = QDir(profile.path()).filePath("marrowby.lock");
        QProcess crashed;
        crashed.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(crashed.waitForStarted());
        const qint64 deadPid = crashed.processId();
        crashed.kill();
        QVERIFY(crashed.waitForFinished());

        // A lock as this build writes it, but naming the killed process.
        QByteArray content;
        {
            QLockFile probe(lockPath);
            QVERIFY(probe.tryLock(0));
            QFile file(lockPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            content = file.readAll();
            probe.unlock();
        }
        QList<QByteArray> lines = content.split('\n');
        lines[0] = QByteArray::number(deadPid);
        QFile stale(lockPath);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(lines.join('\n'));
        stale.close();

        ProfileOwner next(profile.path());
        QVERIFY(next.claim());
        QSignalSpy comeForward(&next, &ProfileOwner::activationRequested);
        ProfileOwner later(profile.path());
        QVERIFY(!later.claim());
        QVERIFY(comeForward.wait(2000));
    }
};

QTEST_GUILESS_MAIN(TestProfileOwner)
#include "tst_profile_owner.moc"
