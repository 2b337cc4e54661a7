import QtQuick
import Marrowby

// A hairline from `inset` to the right edge.
Item {
    property real inset: 16

    width: parent ? parent.width : 0
    height: 0.5
    implicitHeight: 0.5

    Rectangle {
        x: parent.inset
        width: Math.max(0, parent.width - parent.inset)
        height: parent.height
        color: TamberColors.hairline
    }
}
