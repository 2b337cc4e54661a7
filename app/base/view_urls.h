#pragma once

#include <QString>
#include <QUrl>

namespace views {

// The one place that knows where an area's QML views are compiled in: `area`
// is the last part of the area's module name ("Clients", "Composer"), `view`
// a view's file name without ".qml".
QUrl url(const QString &area, const QString &view);

}  // namespace views
