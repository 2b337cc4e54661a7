import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marrowby

// The time-zone picker's sheet content. Plain controls for now: restyle with
// the shared kit's sheet header, search field and grouped rows once they land.
Item {
    id: root

    // The zone to mark as the current one; it need not be offered.
    property string zone: ""

    // A row was chosen: the stored name, underscores included.
    signal picked(string zone)
    // Closed without a choice.
    signal cancelled()

    implicitWidth: 440
    implicitHeight: 640

    ZonePickerState {
        id: picker
        zone: root.zone
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8

            Button {
                id: cancelButton
                objectName: "cancelButton"
                text: "Cancel"
                flat: true
                onClicked: root.cancelled()
            }
            Label {
                Layout.fillWidth: true
                text: "Time Zone"
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
            }
            // Keeps the title centred against the leading action.
            Item { implicitWidth: cancelButton.implicitWidth }
        }

        TextField {
            id: search
            objectName: "searchField"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            placeholderText: "City or region"
            focus: true
            onTextChanged: picker.query = text
        }

        ListView {
            id: list
            objectName: "zoneList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: picker

            delegate: ItemDelegate {
                id: row
                required property string name
                required property string label
                required property bool current

                width: ListView.view.width
                text: label
                onClicked: root.picked(name)

                contentItem: RowLayout {
                    Label {
                        Layout.fillWidth: true
                        text: row.label
                        elide: Text.ElideRight
                    }
                    Label {
                        text: "\u2713"
                        visible: row.current
                        color: row.palette.highlight
                    }
                }
            }
        }
    }

    Component.onCompleted: search.forceActiveFocus()
}
