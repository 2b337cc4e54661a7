import QtQuick
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// Asks for a new client login's name and e-mail address. Closes with
// {name, email} as typed on "Invite", with nothing on "Cancel".
Item {
    id: root
    objectName: "inviteSheet"

    property string clientName: ""
    property var sheet: null

    implicitWidth: 440
    implicitHeight: header.height + fields.implicitHeight + 28

    function invite() {
        if (sheet)
            sheet.done({ name: nameField.text, email: emailField.text })
    }

    SheetHeader {
        id: header
        // Shown below, on up to two lines, so a long client name is not cut.
        title: ""
        leading: TextAction {
            id: cancelAction
            objectName: "cancelButton"
            signal clicked()
            label: "Cancel"
            action: () => clicked()
            onClicked: if (root.sheet) root.sheet.done(undefined)
        }
        trailing: TextAction {
            id: inviteAction
            objectName: "inviteButton"
            signal clicked()
            label: "Invite"
            bold: true
            action: () => clicked()
            onClicked: root.invite()
        }
    }

    StyledText {
        objectName: "inviteTitle"
        anchors.centerIn: header
        width: Math.max(0, header.width - 16 - 2 * Math.max(cancelAction.width, inviteAction.width) - 8)
        text: "Invite someone at " + root.clientName
        textStyle: TamberText.bodyStrong
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
    }

    Column {
        id: fields
        anchors.top: header.bottom
        x: 20
        width: root.width - 40
        spacing: 10

        TamberTextField {
            id: nameField
            objectName: "nameField"
            width: parent.width
            label: "Name"
            inputMethodHints: Qt.ImhNoPredictiveText
            focus: true
            onAccepted: emailField.forceActiveFocus()
            // Each word starts with a capital, as a name would.
            onTextEdited: {
                const fixed = text.replace(/(^|\s)(\p{Ll})/gu, (m, space, letter) => space + letter.toUpperCase())
                if (fixed !== text) {
                    const at = cursorPosition
                    text = fixed
                    cursorPosition = at
                }
            }
        }

        TamberTextField {
            id: emailField
            objectName: "emailField"
            width: parent.width
            label: "Email"
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            onAccepted: root.invite()
        }
    }

    Component.onCompleted: nameField.forceActiveFocus()
}
