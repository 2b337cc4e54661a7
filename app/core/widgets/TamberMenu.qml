import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Marrowby.Theme

// The theme's pop-up menu: `raised`, corners of 12 with a hairline, a soft shadow.
Menu {
    id: control

    padding: 6
    delegate: TamberMenuItem {}

    background: Item {
        implicitWidth: 200
        RectangularGlow {
            anchors.fill: parent  // the panel's bounds; an id in a deferred background would make it immediate
            anchors.topMargin: 4
            glowRadius: TamberThemeX.theme.menuElevation
            spread: 0.1
            cornerRadius: TamberThemeX.theme.menuRadius + glowRadius
            color: TamberThemeX.theme.menuShadow
        }
        Rectangle {
            anchors.fill: parent
            color: TamberColors.raised
            radius: TamberThemeX.theme.menuRadius
            border.width: 0.5
            border.color: TamberColors.hairline
        }
    }
}
