/*
 * Passes errors that no caller handles to one replaceable process-wide reporter, or logs a plain
 * warning while none is set.
 */
#include "base/async.h"

#include "base/logging.h"

#include <QDebug>

#include <stdexcept>

namespace async {

namespace {
// Built on first use, so it is ready even during static initialisation.
std::function<void(std::exception_ptr)> &reporter() {
    static std::function<void(std::exception_ptr)> installed;
    return installed;
}
}  // namespace

void setUncaughtReporter(std::function<void(std::exception_ptr)> replacement) { reporter() = std::move(replacement); }

void reportUncaught(std::exception_ptr error) {
    if (reporter()) {
        reporter()(error);
        return;
    }
    QString text;
    // An exception_ptr hides its type; rethrowing it gives access to what().
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("unknown error");
    }
    qCWarning(lcApp).noquote() << QStringLiteral("Uncaught: ") + text;
}

}  // namespace async
