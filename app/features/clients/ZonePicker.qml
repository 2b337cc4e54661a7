import QtQuick
import Marrowby.Clients
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The time-zone picker's sheet content: a header with Cancel, a search field
// and the offered zones, the current one checked. Opened by
// ClientsScreen.pickZone, which hands it the sheet to close.
Item {
    id: root

    // The zone to mark as the current one; it need not be offered.
    property string zone: ""
    // Set by the adaptive sheet that shows this view.
    property var sheet: null

    // A row was chosen: the stored name, underscores included.
    signal picked(string zone)
    // Closed without a choice.
    signal cancelled()

    implicitWidth: 440
    implicitHeight: 640

    onPicked: name => { if (sheet) sheet.done(name) }
    onCancelled: if (sheet) sheet.done(undefined)

    ZonePickerState {
        id: picker
        zone: root.zone
    }

    SheetHeader {
        id: header
        title: "Time Zone"
        leading: TextAction {
            id: cancelButton
            objectName: "cancelButton"
            signal clicked()
            label: "Cancel"
            action: () => clicked()
            onClicked: root.cancelled()
        }
    }

    TamberTextField {
        id: search
        objectName: "searchField"
        anchors.top: header.bottom
        x: 16
        width: root.width - 32
        placeholderText: "City or region"
        leftPadding: 36
        focus: true
        onTextChanged: picker.query = text

        Icon {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "search"
            size: 18
            color: TamberColors.inkMuted
        }
    }

    RowList {
        id: list
        objectName: "zoneList"
        anchors.top: search.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        width: root.width
        clip: true
        model: picker
        boundsBehavior: Flickable.StopAtBounds

        delegate: Pressable {
            id: row
            required property string name
            required property string label
            required property bool current
            readonly property string text: label

            signal clicked()

            width: ListView.view.width
            height: 44
            radius: 0
            highlight: true
            pressedScale: 0.99
            semanticLabel: label
            tap: () => clicked()
            onClicked: root.picked(name)
            Accessible.checkable: true
            Accessible.checked: current

            StyledText {
                x: 16
                width: row.width - 32 - 28
                height: row.height
                text: row.label
                textStyle: TamberText.body
                elide: Text.ElideRight
                maximumLineCount: 1
            }

            Icon {
                objectName: "checkMark"
                visible: row.current
                x: row.width - 16 - width
                anchors.verticalCenter: parent.verticalCenter
                name: "check"
                size: 20
                color: TamberColors.accent
            }

            InsetDivider {
                anchors.bottom: parent.bottom
                width: row.width
            }
        }
    }

    Component.onCompleted: search.forceActiveFocus()
}
