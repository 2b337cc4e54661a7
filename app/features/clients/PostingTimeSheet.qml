import QtQuick
import QtQuick.Controls.Basic
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// Picks one posting time of the day. Closes with {hour, minute} on "Add",
// with false on "Cancel".
Item {
    id: root
    objectName: "postingTimeSheet"

    property string zoneShort: ""
    property int hour: 9
    property int minute: 0
    property var sheet: null

    implicitWidth: 380
    implicitHeight: header.height + picker.height + 28

    SheetHeader {
        id: header
        title: "Posting time"
        subtitle: root.zoneShort
        leading: TextAction {
            objectName: "cancelButton"
            signal clicked()
            label: "Cancel"
            action: () => clicked()
            onClicked: if (root.sheet) root.sheet.done(false)
        }
        trailing: TextAction {
            objectName: "addButton"
            signal clicked()
            label: "Add"
            bold: true
            action: () => clicked()
            onClicked: if (root.sheet) root.sheet.done({ hour: root.hour, minute: root.minute })
        }
    }

    Item {
        id: picker
        anchors.top: header.bottom
        width: root.width
        height: 200

        Rectangle {
            anchors.centerIn: parent
            width: 200
            height: 40
            radius: 10
            color: TamberColors.fill
        }

        Row {
            anchors.centerIn: parent
            spacing: 8

            WheelPicker {
                id: hours
                objectName: "hourTumbler"
                model: 24
                pageStep: 6
                visibleItemCount: 5
                width: 72
                height: 200
                currentIndex: root.hour
                onCurrentIndexChanged: root.hour = currentIndex
                delegate: TwoDigits {}
                Accessible.name: "Hour"
            }

            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                text: ":"
                textStyle: TamberText.title2
            }

            WheelPicker {
                id: minutes
                objectName: "minuteTumbler"
                model: 60
                pageStep: 10
                visibleItemCount: 5
                width: 72
                height: 200
                currentIndex: root.minute
                onCurrentIndexChanged: root.minute = currentIndex
                delegate: TwoDigits {}
                Accessible.name: "Minute"
            }
        }
    }

    component TwoDigits: StyledText {
        required property int index
        text: String(index).padStart(2, "0")
        textStyle: TamberText.title2
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        opacity: 1.0 - Math.abs(Tumbler.displacement) / 2.5
    }
}
