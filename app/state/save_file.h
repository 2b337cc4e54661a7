#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QVariant>

class PlatformMessenger;

// Saving bytes where the user chooses, through the host's save panel (the
// exports and the backup all save this way).
namespace save_file {

// Offers the bytes under that name. The answer is the saved path, empty or
// null when the user cancelled; without a host it throws.
QCoro::Task<QVariant> offer(PlatformMessenger *messenger, QString fileName, QByteArray bytes);

// The name as a plain file name: a path separator or a control character
// (from a client's name, say) must not point the save panel elsewhere.
QString safeName(const QString &name);

}  // namespace save_file
