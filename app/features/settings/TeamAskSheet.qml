import QtQuick
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// Asks for one line of text. Closes with the text as typed on "OK" (the
// caller trims it), with nothing on "Cancel".
Item {
    id: root
    objectName: "askSheet"

    property string title: ""
    property string placeholder: ""
    property string initial: ""
    // "email" for the e-mail keyboard, else plain text.
    property string type: ""
    property var sheet: null

    implicitWidth: 420
    implicitHeight: header.height + field.implicitHeight + 28

    function confirm() {
        if (sheet)
            sheet.done(field.text)
    }

    SheetHeader {
        id: header
        title: root.title
        leading: TextAction {
            objectName: "askCancel"
            label: "Cancel"
            action: () => { if (root.sheet) root.sheet.done(undefined) }
        }
        trailing: TextAction {
            objectName: "askOk"
            label: "OK"
            bold: true
            action: () => root.confirm()
        }
    }

    TamberTextField {
        id: field
        objectName: "askField"
        anchors.top: header.bottom
        x: 20
        width: root.width - 40
        placeholderText: root.placeholder
        text: root.initial
        inputMethodHints: root.type === "email"
                          ? Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                          : Qt.ImhNoPredictiveText
        focus: true
        onAccepted: root.confirm()
    }

    Component.onCompleted: field.forceActiveFocus()
}
