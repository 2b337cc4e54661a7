import QtQuick
import Marrowby.Clients
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// A newly made link, shown in full this once: the address to select or copy,
// and what to do with it. Opened by ClientsScreen.showOneTimeLink.
Item {
    id: root
    objectName: "oneTimeLink"

    property string title: ""
    property string subtitle: ""
    property string message: ""
    property string address: ""
    property var sheet: null

    implicitWidth: 480
    implicitHeight: header.height + body.implicitHeight + 24

    SheetHeader {
        id: header
        title: root.title
        subtitle: root.subtitle
        trailing: TextAction {
            objectName: "doneButton"
            signal clicked()
            label: "Done"
            bold: true
            action: () => clicked()
            onClicked: if (root.sheet) root.sheet.done(undefined)
        }
    }

    Column {
        id: body
        anchors.top: header.bottom
        anchors.topMargin: 4
        x: 20
        width: root.width - 40
        spacing: 14

        Rectangle {
            width: parent.width
            height: addressText.implicitHeight + 28
            radius: TamberThemeX.theme.fieldRadius
            color: TamberColors.fill

            TextEdit {
                id: addressText
                objectName: "linkAddress"
                x: 14
                y: 14
                width: parent.width - 28
                text: root.address
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                font: TamberText.mono.font
                color: TamberColors.ink
                selectionColor: TamberThemeX.theme.selectionColor
                selectedTextColor: TamberColors.ink
                textFormat: TextEdit.PlainText
            }
        }

        StyledText {
            width: parent.width
            text: root.message
            textStyle: TamberText.callout
            color: TamberColors.inkMuted
            wrapMode: Text.Wrap
        }

        PillButton {
            objectName: "copyButton"
            signal clicked()
            width: parent.width
            expand: true
            label: "Copy link"
            icon: "content_copy"
            action: () => clicked()
            onClicked: ClientsScreen.copyLink(root.address)
        }
    }
}
