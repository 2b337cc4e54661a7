/*
 * Sorts addresses into three outcomes: one that cannot be used throws, one with a scheme other
 * than the web's answers false, and the rest return what the desktop's opener reports.
 */
#include "plugins/url_launcher_plugin.h"

#include "plugins/plugin_arguments.h"

#include <QDesktopServices>
#include <QUrl>

UrlLauncherPlugin::UrlLauncherPlugin(QObject *parent) : QObject(parent) {}

QCoro::Task<QVariant> UrlLauncherPlugin::handle(QString method, QVariant arguments) {
    if (method != QLatin1String("open"))
        throw plugin_arguments::unknownMethod(channels::urlLauncher, method);
    const QString address = plugin_arguments::requiredText(plugin_arguments::map(arguments), QStringLiteral("url"));
    const QUrl url(address, QUrl::StrictMode);
    // Relative text such as "docs/page" can parse as valid but has no scheme, so it throws; a
    // "mailto:" address gets past this check and answers false below.
    if (!url.isValid() || url.scheme().isEmpty())
        throw PlatformException(QStringLiteral("invalid_url"), QStringLiteral("Cannot open %1").arg(address));
    // The desktop's opener would also run files and other schemes' handlers.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        co_return false;
    co_return QDesktopServices::openUrl(url);
}
