#include "base/sign_in_window.h"

#include "platform/platform_messenger.h"

#include <QUrl>
#include <QVariantMap>

namespace {

QCoro::Task<bool> launch(PlatformMessenger *messenger, const QString &address, const QString &mode) {
    // Built outside the co_await: g++ 12 rejects brace lists inside one.
    QVariantMap arguments;
    arguments.insert(QStringLiteral("url"), address);
    arguments.insert(QStringLiteral("mode"), mode);
    const QVariant opened =
        co_await messenger->invoke(QString::fromLatin1(channels::urlLauncher), QStringLiteral("open"), arguments);
    co_return opened.toBool();
}

}  // namespace

bool SignInWindow::isWebAddress(const QString &address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QCoro::Task<bool> SignInWindow::open(QString address) {
    // A sign-in page is a web page; a file: or custom-scheme address would
    // hand something else to the system's opener.
    if (!_messenger || !isWebAddress(address))
        co_return false;
    if (co_await launch(_messenger, address, QStringLiteral("inAppBrowserView")))
        co_return true;
    co_return co_await launch(_messenger, address, QStringLiteral("externalApplication"));
}
