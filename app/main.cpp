#include "platform/app_entry.h"
#include "platform/platform_messenger.h"

#include <QDebug>
#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>

namespace {

// Prepares what must exist before the first screen, then shows the root view.
// Returns false when the root view could not be loaded.
bool start(QQuickView *view, PlatformMessenger *messenger) {
    Q_UNUSED(messenger);
    // Qt 6.4 has no loadFromModule: the module's files are reached by URL.
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Marrowby/app_placeholder.qml")));
    for (const auto &error : view->errors())
        qWarning().noquote() << error.toString();
    return view->status() == QQuickView::Ready;
}

}  // namespace

extern "C" int marrowby_app_main(QQuickView *view, PlatformMessenger *messenger) {
    if (!view || !messenger)
        return 1;
    return start(view, messenger) ? 0 : 1;
}
