/*
 * Creates the plug-ins as children of the window and registers a handler for each channel that
 * forwards the method and arguments to the plug-in's handle(). The window owns the plug-ins; the
 * handlers hold only guarded pointers, which turn null once the window has deleted them.
 */
#include "plugins/generated_plugin_registrant.h"

#include "platform/platform_messenger.h"
#include "plugins/file_picker_plugin.h"
#include "plugins/local_notifications_plugin.h"
#include "plugins/secure_storage_plugin.h"
#include "plugins/url_launcher_plugin.h"

#include <QPointer>
#include <QWidget>

namespace {

// A message that arrives after its plug-in is gone fails instead of
// reaching freed memory.
template <typename Plugin>
void registerPlugin(ChannelMessenger &registry, const char *channel, Plugin *plugin) {
    // The channel name is captured as a bare pointer for the error text, so it must stay valid as
    // long as the handler does.
    registry.registerChannel(
        QString::fromLatin1(channel), [plugin = QPointer<Plugin>(plugin), channel](QString method, QVariant arguments) {
            if (!plugin)
                throw PlatformException(QStringLiteral("no_plugin"),
                                        QStringLiteral("No plug-in answers on %1").arg(QLatin1String(channel)));
            return plugin->handle(std::move(method), std::move(arguments));
        });
}

}  // namespace

void registerGeneratedPlugins(ChannelMessenger &registry, QWidget *window) {
    registerPlugin(registry, channels::filePicker, new FilePickerPlugin(window));
    registerPlugin(registry, channels::localNotifications, new LocalNotificationsPlugin(window));
    registerPlugin(registry, channels::secureStorage, new SecureStoragePlugin(window));
    registerPlugin(registry, channels::urlLauncher, new UrlLauncherPlugin(window));
}
