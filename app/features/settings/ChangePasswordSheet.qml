import QtQuick
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// "Change password": the current and the new password, masked. Closes with
// {current, next} as typed on "Change", with nothing on "Cancel".
Item {
    id: root
    objectName: "passwordSheet"

    property var sheet: null

    implicitWidth: 420
    implicitHeight: header.height + fields.implicitHeight + 28

    function confirm() {
        if (sheet)
            sheet.done({ current: currentField.text, next: newField.text })
    }

    SheetHeader {
        id: header
        title: "Change password"
        leading: TextAction {
            objectName: "passwordCancel"
            label: "Cancel"
            action: () => { if (root.sheet) root.sheet.done(undefined) }
        }
        trailing: TextAction {
            objectName: "passwordChange"
            label: "Change"
            bold: true
            action: () => root.confirm()
        }
    }

    Column {
        id: fields
        anchors.top: header.bottom
        x: 20
        width: root.width - 40
        spacing: 10

        // Both fields are sensitive: no prediction, no suggestions kept.
        TamberTextField {
            id: currentField
            objectName: "currentPasswordField"
            width: parent.width
            label: "Current password"
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            focus: true
            onAccepted: newField.forceActiveFocus()
        }
        TamberTextField {
            id: newField
            objectName: "newPasswordField"
            width: parent.width
            label: "New password (12+ characters)"
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            onAccepted: root.confirm()
        }
    }

    Component.onCompleted: currentField.forceActiveFocus()
}
