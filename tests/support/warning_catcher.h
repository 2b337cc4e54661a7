#pragma once

// Collects every warning printed while it lives, so a suite can fail on a
// QML warning, a framework error or a load cycle instead of letting it scroll
// by. Lines about the test machine itself (no runtime folder, no session
// bus) are not the app's and are left out.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace fake {

class WarningCatcher {
public:
    WarningCatcher() {
        _current = this;
        _previous = qInstallMessageHandler(&WarningCatcher::_handle);
    }
    ~WarningCatcher() {
        qInstallMessageHandler(_previous);
        _current = nullptr;
    }
    WarningCatcher(const WarningCatcher &) = delete;
    WarningCatcher &operator=(const WarningCatcher &) = delete;

    const QStringList &lines() const { return _lines; }
    QString joined() const { return _lines.join(QLatin1Char('\n')); }

private:
    static void _handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (_current && type != QtDebugMsg && type != QtInfoMsg && !_machineNoise(message))
            _current->_lines << message;
        if (_current && _current->_previous)
            _current->_previous(type, context, message);
    }
    static bool _machineNoise(const QString &message) {
        return message.startsWith(QLatin1String("QStandardPaths:")) ||
               message.contains(QLatin1String("org.freedesktop")) ||
               message.startsWith(QLatin1String("Notifications unavailable"));
    }

    static inline WarningCatcher *_current = nullptr;
    QtMessageHandler _previous = nullptr;
    QStringList _lines;
};

}  // namespace fake
