import QtQuick
import Marrowby.Theme
import Marrowby.Motion

// A pulsing loading placeholder; full width of its parent unless given one.
Rectangle {
    id: root

    width: parent ? parent.width : 0
    height: 14
    radius: 6
    color: TamberColors.fill

    readonly property bool pulsing: pulse.running

    SequentialAnimation on opacity {
        id: pulse
        running: !Motion.reduced && root.visible
        loops: Animation.Infinite
        NumberAnimation { from: 0.45; to: 1; duration: 1100 }
        NumberAnimation { from: 1; to: 0.45; duration: 1100 }
        onRunningChanged: if (!running) root.opacity = 1
    }
}
