/*
 * Turns a captured exception into one warning line instead of passing it on.
 */
#include "core/async.h"

#include <QDebug>

#include <stdexcept>

namespace async {

void reportUncaught(std::exception_ptr error) {
    QString text;
    try {
        // Needs a non-null error; rethrowing lets the catch clauses tell its type.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("unknown error");
    }
    qWarning().noquote() << QStringLiteral("Uncaught: ") + text;
}

}  // namespace async
