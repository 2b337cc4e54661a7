import QtQuick
import Marrowby.Motion
import Marrowby.Shell
import Marrowby.Theme

// Floats at the top while the repository is offline: what is shown and how
// many changes wait to be sent.
Item {
    id: root

    required property ShellController controller
    property real topInset: 0

    readonly property bool offline: !controller.online

    width: pill.width
    height: pill.height
    x: parent ? (parent.width - width) / 2 : 0
    y: offline ? topInset + 6 : -2 * height
    enabled: offline
    visible: offline || y > -2 * height

    Behavior on y {
        NumberAnimation { duration: Motion.of(280); easing: Curves.spring }
    }

    Rectangle {
        id: pill
        objectName: "offlinePill"
        width: row.implicitWidth + 24
        height: 28
        radius: height / 2
        color: TamberColors.ink
        Accessible.role: Accessible.AlertMessage
        Accessible.name: label.text

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "thunderstorm"
                size: 14
                color: TamberColors.surface
            }
            StyledText {
                id: label
                objectName: "offlineText"
                anchors.verticalCenter: parent.verticalCenter
                text: root.controller.offlineText
                textStyle: TamberText.caption.withWeight(500).withColor(TamberColors.surface)
            }
        }
    }
}
