pragma Singleton
import QtQuick
import Marrowby

// The reduced-motion switch. Every duration that should vanish when the
// desktop asks for reduced motion goes through `Motion.of(ms)`.
QtObject {
    readonly property bool reduced: DesktopAppearance.reducedMotion

    function of(duration) { return reduced ? 0 : duration }
}
