pragma ComponentBehavior: Bound

import QtQuick
import Marrowby.Theme

// The spinning activity indicator: twelve spokes, the brightest one turning.
Item {
    id: root

    property real size: 20
    property real lineWidth: Math.max(2, size / 10)
    property color color: TamberColors.inkMuted
    property bool running: visible

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Animation
    Accessible.name: "Loading"

    Item {
        id: wheel
        anchors.fill: parent

        Repeater {
            model: 12
            Rectangle {
                id: spoke
                required property int index
                x: (root.size - width) / 2
                y: 0
                width: root.lineWidth
                height: root.size * 0.28
                radius: width / 2
                color: root.color
                opacity: 0.25 + 0.75 * (index / 11)
                transform: Rotation {
                    origin.x: root.lineWidth / 2
                    origin.y: root.size / 2
                    angle: spoke.index * 30
                }
            }
        }

        // Turns only while it can be seen: a running animation anywhere in
        // the window keeps it drawing frames, hidden or not.
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: root.running && root.visible && root.opacity > 0
        }
    }
}
