/*
 * Creates the two QML singletons on first request and forwards the theme's change signal to each
 * of them.
 */
#include "core/theme/current_theme.h"

#include <QJSEngine>

TamberColorsCurrent::TamberColorsCurrent() {
    connect(TamberThemeX::instance(), &TamberThemeX::themeChanged, this, &TamberColorsCurrent::changed);
}

TamberColorsCurrent *TamberColorsCurrent::create(QQmlEngine *, QJSEngine *) {
    // The static object is handed out again on each call, so the engine must not delete it;
    // CppOwnership sees to that.
    static auto *self = new TamberColorsCurrent();
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}

TamberTextCurrent::TamberTextCurrent() {
    connect(TamberThemeX::instance(), &TamberThemeX::themeChanged, this, &TamberTextCurrent::changed);
}

TamberTextCurrent *TamberTextCurrent::create(QQmlEngine *, QJSEngine *) {
    static auto *self = new TamberTextCurrent();
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}
