#include "app.h"
#include "base/async.h"
#include "platform/app_entry.h"
#include "platform/platform_messenger.h"

#include <QQuickView>

// Runs the start-up routine under the guard and returns at once: the root
// view appears once the stored settings are read (at most a few seconds).
extern "C" int marrowby_app_main(QQuickView *view, PlatformMessenger *messenger) {
    if (!view || !messenger)
        return 1;
    app::installUncaughtGuard();
    // Lives as long as the process, like the view and the messenger.
    auto *application = new app::App(view, messenger);
    async::spawn(application->start());
    return 0;
}
