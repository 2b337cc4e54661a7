/*
 * Turns an area and a view name into a QML resource address. Area "Calendar" with view "Day" gives
 * features/calendar/Day.qml, while the three kit areas, matched by exact case, map to folders
 * under core.
 */
#include "core/view_urls.h"

#include <QHash>

namespace views {

QUrl url(const QString &area, const QString &view) {
    static const QHash<QString, QString> kit = {{QStringLiteral("Theme"), QStringLiteral("core/theme")},
                                                {QStringLiteral("Motion"), QStringLiteral("core/motion")},
                                                {QStringLiteral("Widgets"), QStringLiteral("core/widgets")}};
    const QString folder = kit.value(area, QStringLiteral("features/") + area.toLower());
    return QUrl(QStringLiteral("qrc:/qt/qml/Marrowby/%1/%2.qml").arg(folder, view));
}

}  // namespace views
