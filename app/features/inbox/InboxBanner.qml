import QtQuick
import Marrowby.Theme
import Marrowby.Widgets

// A warning about an account whose inbox needs attention, with one action.
Rectangle {
    id: root

    required property string message
    required property string actionLabel
    property var bannerAction: null

    width: parent ? parent.width : 0
    implicitHeight: Math.max(row.implicitHeight, 44) + 16
    height: implicitHeight
    radius: 12
    color: TamberColors.card
    border.width: 1
    border.color: "#FF5A36"

    Row {
        id: row
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: root.width - 16
        spacing: 10

        Icon {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            name: "error"
            size: 20
            color: TamberColors.accent
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - icon.width - action.width - 2 * row.spacing
            text: root.message
            textStyle: TamberText.callout
            wrapMode: Text.Wrap
        }
        TextAction {
            id: action
            anchors.verticalCenter: parent.verticalCenter
            label: root.actionLabel
            action: root.bannerAction
        }
    }
}
