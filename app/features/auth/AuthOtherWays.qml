import QtQuick
import Marrowby.Auth
import Marrowby.Widgets

// Under the password step's button: the other way to sign in, and back to
// the server address.
Column {
    id: ways

    required property AuthFlow flow

    spacing: 4

    PillButton {
        objectName: "toggleButton"
        visible: ways.flow.showsToggle
        anchors.horizontalCenter: parent.horizontalCenter
        style: PillStyle.Plain
        label: ways.flow.toggleLabel
        action: () => ways.flow.toggleUsePassword()
    }

    PillButton {
        objectName: "differentServerButton"
        anchors.horizontalCenter: parent.horizontalCenter
        style: PillStyle.Plain
        label: "Use a different server"
        action: () => ways.flow.useDifferentServer()
    }
}
