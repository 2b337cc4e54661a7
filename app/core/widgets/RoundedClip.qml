import QtQuick
import Qt5Compat.GraphicalEffects

// Clips its content to rounded corners (a circle when radius is half the side).
// Needs a GPU scene graph; the software renderer draws the content unclipped.
Item {
    id: root

    property real radius: 0
    default property alias content: holder.data

    readonly property bool _masked: radius > 0 && GraphicsInfo.api !== GraphicsInfo.Software

    Item {
        id: holder
        anchors.fill: parent
        layer.enabled: root._masked
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: holder.width
                height: holder.height
                radius: root.radius
            }
        }
    }
}
