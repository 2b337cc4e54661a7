#pragma once

// What the timing programs share.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <sys/prctl.h>
#include <algorithm>
#include <csignal>
#include <vector>

namespace bench {

// The median of a few runs: one slow run (a busy machine) does not move it.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// This process's resident memory in kB (VmRSS), 0 when it can't be read.
inline long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The longest the event loop was held: the largest gap between two turns of
// a 0 ms timer, in ms, between start and stop.
struct Stalls {
    QTimer timer;
    QElapsedTimer clock;
    qint64 longest = 0;

    Stalls() {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] { longest = std::max(longest, clock.restart()); });
    }
    void start() {
        longest = 0;
        clock.start();
        timer.start();
    }
    double stop() {
        timer.stop();
        return double(std::max(longest, clock.elapsed()));
    }
};

// The cache's schema and the pragmas it writes entity rows with, as the app
// sets them up: the raw floors of the timing programs run on the same.
inline const char *const rawCacheSchema[] = {
    "PRAGMA journal_mode = WAL",
    "PRAGMA synchronous = NORMAL",
    "CREATE TABLE IF NOT EXISTS entities (kind TEXT NOT NULL, id TEXT NOT NULL, client_id TEXT NULL, "
    "sort_at INTEGER NULL, status TEXT NULL, json TEXT NOT NULL, PRIMARY KEY (kind, id))",
    "CREATE TABLE IF NOT EXISTS outbox (seq INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, op TEXT NOT NULL, "
    "post_id TEXT NOT NULL, payload TEXT NOT NULL, created_at INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS kv (key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (key))",
    "CREATE INDEX IF NOT EXISTS ix_entities_kind_client_sort ON entities (kind, client_id, sort_at)",
    "CREATE INDEX IF NOT EXISTS ix_entities_kind_status_sort ON entities (kind, status, sort_at)",
    "CREATE INDEX IF NOT EXISTS ix_entities_kind_sort_id ON entities (kind, sort_at, id, client_id, status)",
    "CREATE INDEX IF NOT EXISTS ix_entities_kind_sort_desc_id ON entities (kind, sort_at DESC, id, client_id, status)",
};

// The seeded fake server with `posts` posts as its own process on loopback,
// so that its work is in no figure of ours. A `still` one changes nothing on
// its own (it publishes no due post and finishes no publishing).
struct ServerProcess {
    QProcess process;
    QString url;

    explicit ServerProcess(int posts, bool still = false) {
        const QString program =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/marrowby-fake-server");
        process.setProgram(program);
        QStringList arguments = {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--posts"),
                                 QString::number(posts)};
        if (still)
            arguments << QStringLiteral("--still");
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // It goes with us, however we end.
        process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process.start();
        if (!process.waitForStarted(10000))
            qFatal("cannot start %s", qPrintable(program));
        static const QRegularExpression address(QStringLiteral("Server address: (\\S+)"));
        QByteArray out;
        while (url.isEmpty() && process.waitForReadyRead(600000)) {
            out += process.readAllStandardOutput();
            if (auto m = address.match(QString::fromUtf8(out)); m.hasMatch())
                url = m.captured(1);
        }
        if (url.isEmpty())
            qFatal("the fake server printed no address");
    }
    ~ServerProcess() {
        process.kill();
        process.waitForFinished(5000);
    }
};

}  // namespace bench
