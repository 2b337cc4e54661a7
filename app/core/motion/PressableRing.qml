import QtQuick
import Marrowby.Theme

// A button's focus ring, made by its Pressable when Tab first reaches it.
Rectangle {
    required property Pressable button

    objectName: "focusRing"
    anchors.fill: parent
    visible: button.activeFocus
    radius: Math.max(button.topRadius, button.bottomRadius)
    color: "transparent"
    border.width: 2
    border.color: TamberThemeX.theme.focusColor
}
