/*
 * Sends bytes to the host's file picker channel as one saveFile call and hands back its answer
 * unchanged, and turns free text into a name without path separators. The two are separate: offer
 * passes the name on as given, so a caller with free text has to run it through safeName first.
 */
#include "state/save_file.h"

#include "platform/platform_messenger.h"

#include <QVariantMap>

namespace save_file {

QCoro::Task<QVariant> offer(PlatformMessenger *messenger, QString fileName, QByteArray bytes) {
    // Thrown inside the coroutine, so it reaches the caller when the task is awaited.
    if (!messenger)
        throw PlatformException(QString::fromLatin1("no_plugin"), QString::fromLatin1("No save panel"));
    QVariantMap arguments;
    arguments.insert(QString::fromLatin1("fileName"), fileName);
    arguments.insert(QString::fromLatin1("mimeType"), QString::fromLatin1("application/octet-stream"));
    arguments.insert(QString::fromLatin1("bytes"), bytes);
    const QString channel = QString::fromLatin1(channels::filePicker);
    const QString method = QString::fromLatin1("saveFile");
    QVariant written = co_await messenger->invoke(channel, method, arguments);
    co_return written;
}

QString safeName(const QString &name) {
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        // Replaced one for one, so "a/b:c" becomes "a-b-c" and an empty name stays empty.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.category() == QChar::Other_Control)
            safe += QLatin1Char('-');
        else
            safe += c;
    }
    return safe;
}

}  // namespace save_file
