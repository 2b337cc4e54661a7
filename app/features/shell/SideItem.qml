import QtQuick
import Marrowby.Theme
import Marrowby.Motion

// One row of the sidebar: an icon (or an avatar) and a label, filled while
// selected.
Pressable {
    id: row

    property string icon: ""
    property color iconColor: TamberColors.ink
    property Component avatar: null
    required property string label
    property bool selected: false
    property var onTapped: null

    tap: onTapped
    semanticLabel: label
    pressedScale: 0.98
    highlight: !selected
    radius: 8
    width: parent ? parent.width : implicitWidth
    height: 34
    implicitHeight: 34
    Accessible.role: Accessible.Button
    Accessible.checkable: true
    Accessible.checked: selected

    Rectangle {
        width: row.width
        height: row.height
        radius: 8
        color: row.selected ? TamberColors.fill : "transparent"
        Behavior on color { ColorAnimation { duration: Motion.of(200) } }
    }

    Row {
        x: 10
        height: row.height
        width: row.width - 20
        spacing: 10

        Icon {
            visible: row.avatar === null
            anchors.verticalCenter: parent.verticalCenter
            name: row.icon
            size: 18
            color: row.iconColor
        }
        Loader {
            active: row.avatar !== null
            visible: active
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: row.avatar
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 28
            text: row.label
            elide: Text.ElideRight
            textStyle: TamberText.body.withWeight(row.selected ? 600 : 400).withColor(TamberColors.ink)
        }
    }
}
