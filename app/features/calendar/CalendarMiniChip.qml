import QtQuick
import Marrowby.Calendar
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// One post in a wide day cell: its client's dot, its time and its caption
// on one line.
Item {
    id: chip

    required property CalendarState calendar
    // {color, time, caption, failed} of the post.
    required property var chip

    implicitHeight: 15
    height: implicitHeight
    Accessible.ignored: true

    Row {
        anchors.fill: parent
        spacing: 4

        ClientDot {
            id: dot
            visible: chip.chip.color !== undefined && chip.chip.color !== null
            anchors.verticalCenter: parent.verticalCenter
            size: 6
            color: visible ? chip.chip.color : "transparent"
        }

        StyledText {
            id: time
            visible: text !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: chip.chip.time
            // The mono family has tabular figures, so times line up.
            textStyle: TamberText.mono.withSize(TamberText.footnote.size).withColor(TamberColors.inkMuted)
        }

        StyledText {
            // What the dot and the time leave of the chip.
            function room() {
                return Math.max(0, chip.width - (dot.visible ? dot.width + 4 : 0) - (time.visible ? time.width + 4 : 0))
            }
            anchors.verticalCenter: parent.verticalCenter
            width: room()
            // Laid out once its width has settled (the time's is known only
            // once the time is laid out), and only as far as it can show:
            // what shows is the whole caption's elision.
            text: (!time.visible || time.width > 0) && width === room()
                  ? chip.calendar.chipCaption(chip.chip.caption, font, width) : ""
            Accessible.name: chip.chip.caption
            textStyle: TamberText.footnote.withColor(chip.chip.failed ? TamberColors.danger : TamberColors.ink)
            elide: Text.ElideRight
            maximumLineCount: 1
            wrapMode: Text.NoWrap
        }
    }
}
