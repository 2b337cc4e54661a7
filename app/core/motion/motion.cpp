/*
 * Passes the desktop's reduced-motion setting on to QML: the value is read from DesktopAppearance
 * on each call and its change signal is forwarded, so no copy here can go stale.
 */
#include "core/motion/motion.h"

#include "core/theme/desktop_appearance.h"

#include <QJSEngine>

Motion *Motion::instance() {
    static auto *self = new Motion();
    return self;
}

Motion *Motion::create(QQmlEngine *, QJSEngine *) {
    auto *self = instance();
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}

Motion::Motion() {
    connect(DesktopAppearance::instance(), &DesktopAppearance::reducedMotionChanged, this, &Motion::reducedChanged);
}

bool Motion::reduced() const { return DesktopAppearance::instance()->reducedMotion(); }
