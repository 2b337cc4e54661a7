import QtQuick
import Marrowby.Theme

// A button's hover tint, made by its Pressable when the pointer first comes
// while `highlight` is set. Two halves, each clipped from a whole rounded
// tint, so the top and the bottom corners can differ without a shader.
Item {
    id: tint

    required property Pressable button

    // Clear until made, so the hover that makes it fades it in like any other.
    property bool _made: false
    property color color: _made && button.highlight && button.hovered
                          ? TamberColors.fill
                          : Qt.rgba(TamberColors.fill.r, TamberColors.fill.g, TamberColors.fill.b, 0)
    Behavior on color { ColorAnimation { duration: 200 } }
    Component.onCompleted: _made = true

    objectName: "hoverTint"
    anchors.fill: parent
    visible: button.highlight

    Item {
        width: parent.width
        height: Math.ceil(parent.height / 2)
        clip: tint.button.topRadius !== tint.button.bottomRadius
        Rectangle {
            width: tint.width
            height: tint.height
            radius: tint.button.topRadius
            color: tint.color
        }
    }
    Item {
        visible: tint.button.topRadius !== tint.button.bottomRadius
        y: Math.ceil(parent.height / 2)
        width: parent.width
        height: parent.height - y
        clip: true
        Rectangle {
            y: -parent.y
            width: tint.width
            height: tint.height
            radius: tint.button.bottomRadius
            color: tint.color
        }
    }
}
