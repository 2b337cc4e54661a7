import QtQuick
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// One quick action under a swiped row: 76 wide, the row's height, a white
// icon and label centred on its colour.
Rectangle {
    id: root

    required property string label
    required property string icon
    signal tapped()

    width: 76
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: root.tapped()

    Column {
        anchors.centerIn: parent
        spacing: 4
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            size: 20
            color: "white"
        }
        StyledText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.label
            textStyle: TamberText.caption.withSize(12).withWeight(500)
            color: "white"
        }
    }

    TapHandler {
        onTapped: root.tapped()
    }
}
