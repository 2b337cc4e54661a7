import QtQuick
import Marrowby.Widgets
import Marrowby.Theme
import Marrowby.Motion

// A centred placeholder: icon, title, optional message and optional action.
Item {
    id: root

    required property string icon
    required property string title
    property string message: ""
    property string actionLabel: ""
    property var action: null

    implicitWidth: column.implicitWidth + 80
    implicitHeight: column.implicitHeight + 80

    FadeSlideIn {
        index: 0
        anchors.centerIn: parent
        width: Math.max(0, root.width - 80)
        height: column.implicitHeight

        Column {
            id: column
            width: parent.width

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: root.icon
                size: 44
                color: TamberColors.inkFaint
            }
            Item { width: 1; height: 16 }
            StyledText {
                width: parent.width
                text: root.title
                textStyle: TamberText.headline
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 8; visible: root.message !== "" }
            StyledText {
                visible: root.message !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(320, parent.width)
                text: root.message
                textStyle: TamberText.callout
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 20; visible: root.actionLabel !== "" }
            PillButton {
                visible: root.actionLabel !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                label: root.actionLabel
                action: root.action
                style: PillStyle.Tinted
            }
        }
    }
}
