/*
 * Turns a failed cache change into a one-sentence notice that ends in a full stop.
 */
#include "data/cache/cache_failure.h"

#include "data/cache/app_db.h"

#include <sqlite3.h>

namespace cache_failure {

QString message(const DbException &failure) {
    const QString prefix = QStringLiteral("Not saved on this device: ");
    // Extended SQLite codes keep the primary code in their low byte: 1032 & 0xff is 8,
    // SQLITE_READONLY.
    switch (failure.code() & 0xff) {
    case SQLITE_FULL:
        return prefix + QStringLiteral("the disk is full.");
    case SQLITE_READONLY:
        return prefix + QStringLiteral("its storage is read-only.");
    default:
        break;
    }
    QString text = failure.message();
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return prefix + text;
}

}  // namespace cache_failure
