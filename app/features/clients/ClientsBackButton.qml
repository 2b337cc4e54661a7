import QtQuick
import Marrowby.State
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The navigation bar's way back: a chevron and the page beneath's name.
Pressable {
    id: root

    required property string label

    objectName: "backButton"
    width: row.implicitWidth + 12
    height: 32
    radius: 8
    highlight: true
    semanticLabel: label
    tap: () => RouterProvider.router.pop()

    Row {
        id: row
        x: 2
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron_left"
            size: 22
            color: TamberColors.accent
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textStyle: TamberText.body
            color: TamberColors.accent
        }
    }
}
