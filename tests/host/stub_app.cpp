// Stands in for App in the host's tests: records what the host handed it.

#include "platform/app_entry.h"
#include "platform/platform_messenger.h"

#include <QQuickView>

extern "C" Q_DECL_EXPORT int marrowby_app_main(QQuickView *view, PlatformMessenger *messenger) {
    auto *registry = dynamic_cast<ChannelMessenger *>(messenger);
    view->setProperty("stubChannels", registry ? registry->channels() : QStringList{QStringLiteral("?")});
    return 0;
}
