import QtQuick
import Marrowby.Theme
import Marrowby.Motion

// A selectable chip. `avatar` is an optional leading item.
Pressable {
    id: root

    required property string label
    property bool selected: false
    property var action: null
    property Item avatar: null

    tap: enabled && action !== null ? function() { root.action() } : null
    semanticLabel: label
    pressedScale: 0.97
    radius: height / 2
    opacity: enabled ? 1 : 0.45

    implicitHeight: Math.max(32, row.implicitHeight + 8)
    implicitWidth: row.implicitWidth + (avatar ? 4 : 12) + 12
    width: implicitWidth
    height: implicitHeight

    Accessible.checkable: true
    Accessible.checked: selected

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.selected ? Qt.rgba(TamberColors.accent.r, TamberColors.accent.g, TamberColors.accent.b, 0.14)
                             : TamberColors.fill
        border.width: 1.2
        border.color: root.selected ? TamberColors.accent
                                    : Qt.rgba(TamberColors.accent.r, TamberColors.accent.g, TamberColors.accent.b, 0)
        Behavior on color { ColorAnimation { duration: 280; easing: Curves.spring } }
        Behavior on border.color { ColorAnimation { duration: 280; easing: Curves.spring } }
    }

    Row {
        id: row
        x: root.avatar ? 4 : 12
        anchors.verticalCenter: parent.verticalCenter

        Item {
            id: avatarSlot
            visible: root.avatar !== null
            width: root.avatar ? root.avatar.width + 6 : 0
            height: root.avatar ? root.avatar.height : 0
            anchors.verticalCenter: parent.verticalCenter
            children: root.avatar ? [root.avatar] : []
        }

        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textStyle: TamberText.callout.withWeight(500)
            color: root.selected ? TamberColors.accent : TamberColors.ink
            maximumLineCount: 1
        }

        Item {
            id: checkSlot
            anchors.verticalCenter: parent.verticalCenter
            height: 14
            width: 18 * check.scale
            clip: false

            Icon {
                id: check
                objectName: "chipCheck"
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                name: "check"
                size: 14
                color: TamberColors.accent
                scale: root.selected ? 1 : 0
                transformOrigin: Item.Left
                visible: scale > 0.01
                Behavior on scale { NumberAnimation { duration: 280; easing: Curves.spring } }
            }
        }
    }
}
