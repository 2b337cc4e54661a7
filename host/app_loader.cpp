/*
 * Looks for libApp.so relative to the executable's own folder, not the working directory, and
 * returns the first regular file found with its symlinks resolved.
 */
#include "app_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace app_loader {

QString findAppLibrary() {
    const QDir home(QCoreApplication::applicationDirPath());
    for (const QString &candidate : {QStringLiteral("libApp.so"), QStringLiteral("../app/libApp.so")}) {
        const QFileInfo file(home.filePath(candidate));
        if (file.isFile())
            return file.canonicalFilePath();
    }
    return {};
}

}  // namespace app_loader
