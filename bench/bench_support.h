#pragma once

// What the timing programs share.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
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

// The longest stall of the event loop between start() and stop(): the
// longest gap between two turns of a 0 ms timer.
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
        return double(longest);
    }
};

}  // namespace bench
