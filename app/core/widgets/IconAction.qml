import QtQuick
import Marrowby.Theme
import Marrowby.Motion

// A 32 × 32 icon button with a tooltip. `color` overrides the accent.
Pressable {
    id: root

    required property string icon
    property string tooltip: ""
    property var action: null
    property var color: null

    tap: action !== null ? function() { root.action() } : null
    semanticLabel: tooltip
    pressedScale: 0.9
    radius: 16
    implicitWidth: 32
    implicitHeight: 32
    width: 32
    height: 32

    Icon {
        anchors.centerIn: parent
        name: root.icon
        size: 22
        color: root.action === null ? TamberColors.inkFaint
                                    : (root.color !== null && root.color !== undefined ? root.color : TamberColors.accent)
    }

    LazyToolTip {
        target: root
        shown: root.hovered && root.tooltip !== ""
        text: root.tooltip
    }
}
