#include "base/view_urls.h"

namespace views {

QUrl url(const QString &area, const QString &view) {
    // Each area's module "Marrowby.<Area>" is compiled in under its URI's path.
    return QUrl(QStringLiteral("qrc:/qt/qml/Marrowby/%1/%2.qml").arg(area, view));
}

}  // namespace views
