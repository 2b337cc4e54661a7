/*
 * Builds the text about a replaced cache file and shows it at once if a notice host exists, or
 * else waits for the first one.
 */
#include "features/shell/cache_notice.h"

#include "core/widgets/feedback.h"
#include "data/cache/app_db.h"

#include <QDir>
#include <QObject>

#include <memory>

namespace cache_notice {

QString message(const QString &keptAs, const QString &reason) {
    // Both values go into one arg() call, so a "%2" inside the reason is not taken for a
    // placeholder.
    return QStringLiteral(
               "The saved data on this device could not be read (%1), so it was set aside and a fresh "
               "copy started. The old file was kept as %2.")
        .arg(reason, QDir::toNativeSeparators(keptAs));
}

void show(const QString &keptAs, const QString &reason) {
    Feedback *feedback = Feedback::instance();
    const QString text = message(keptAs, reason);
    if (feedback->hostCount() > 0) {
        feedback->showNotice(text, true);
        return;
    }
    // The handler has to cut its own connection, whose handle exists only after connect() returns,
    // so the two share it through a pointer.
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = QObject::connect(feedback, &Feedback::hostCountChanged, feedback, [feedback, text, waiting] {
        // The count can also change without a host being there; the wait then goes on.
        if (feedback->hostCount() <= 0)
            return;
        QObject::disconnect(*waiting);
        feedback->showNotice(text, true);
    });
}

void watch(AppDb *db) { QObject::connect(db, &AppDb::cacheReplaced, db, &show); }

}  // namespace cache_notice
