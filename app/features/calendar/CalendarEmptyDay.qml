import QtQuick
import Marrowby.Calendar
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// What the day list says when the selected day has no posts: on today the
// now line first.
Column {
    id: empty

    required property CalendarState calendar

    spacing: 12

    NowLine {
        objectName: "nowLine"
        visible: empty.calendar.selectedIsToday
        width: parent.width
        label: "Now"
        timezone: empty.calendar.zone
    }

    StyledText {
        objectName: "emptyDay"
        width: parent.width
        topPadding: 12
        bottomPadding: 12
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: empty.calendar.emptyText
        textStyle: TamberText.callout.withColor(TamberColors.inkMuted)
    }
}
