/*
 * Awaits a call without a result, turning an ApiException into an error notice and false.
 */
#include "core/widgets/call_and_notify.h"

QCoro::Task<bool> callAndNotify(QObject *context, QCoro::Task<> call) {
    // Becomes null if the screen is destroyed during the wait.
    QPointer<QObject> screen(context);
    try {
        co_await std::move(call);
        co_return true;
    } catch (const ApiException &e) {
        if (screen)
            Feedback::instance()->showNotice(e.message(), true);
    }
    co_return false;
}
