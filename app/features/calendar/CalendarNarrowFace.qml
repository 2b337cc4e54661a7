import QtQuick
import Marrowby.Calendar
import Marrowby.Theme
import Marrowby.Widgets

// A narrow day cell's face: the day's marker with up to three client dots and
// a failure dot under it. CalendarDayFace makes it and fills it.
Item {
    id: face

    // The clients' colours, each once, and whether a post failed. No initial
    // list: it would be assigned at completion, over the one the face gave.
    property var dots
    property bool failed: false

    Column {
        anchors.centerIn: parent
        spacing: 3

        CalendarDayMarker {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 30
            height: 30

            CalendarMarkerFace {}
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 3
            height: 5

            Repeater {
                model: face.dots
                delegate: ClientDot {
                    required property var modelData
                    objectName: "clientDot"
                    size: 5
                    color: modelData
                }
            }
            Rectangle {
                objectName: "failureDot"
                visible: face.failed
                width: 5
                height: 5
                radius: 2.5
                color: TamberColors.danger
            }
        }
    }
}
