import QtQuick
import Marrowby.Widgets
import Marrowby.Theme

// The current time across a calendar column: an orange dot and line, then
// the time and `label`. Redrawn every 20 seconds while shown, and at once when
// shown again; a hidden one (another day's row, a tab out of view) does not
// tick, since its change would still make the window draw a frame.
Item {
    id: root

    property string label: "Now"
    property string timezone: ""

    property string timeText: Marks.nowText(timezone)
    readonly property alias ticking: tick.running

    implicitHeight: 28
    height: 28
    width: parent ? parent.width : 200
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ", " + timeText

    onTimezoneChanged: timeText = Marks.nowText(timezone)
    onVisibleChanged: if (visible) timeText = Marks.nowText(timezone)

    Timer {
        id: tick
        interval: 20000
        repeat: true
        running: root.visible
        onTriggered: root.timeText = Marks.nowText(root.timezone)
    }

    Row {
        anchors.fill: parent
        spacing: 8

        Item {
            width: parent.width - text.width - parent.spacing
            height: parent.height
            Rectangle {
                width: 10
                height: 10
                radius: 5
                anchors.verticalCenter: parent.verticalCenter
                color: "#FF5A36"
            }
            Rectangle {
                x: 10
                width: parent.width - 10
                height: 2
                anchors.verticalCenter: parent.verticalCenter
                color: "#FF5A36"
            }
        }

        StyledText {
            id: text
            anchors.verticalCenter: parent.verticalCenter
            text: root.timeText + " " + root.label
            textStyle: TamberText.mono.withSize(12).withWeight(500).withColor(TamberColors.accent)
        }
    }
}
