import QtQuick
import Marrowby.Calendar
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// Monday to Sunday of one week.
Row {
    id: week

    required property CalendarState calendar
    required property int page
    required property bool wide

    readonly property int maxChips: 6
    readonly property real cellWidth: width / 7
    readonly property real cellHeight: height

    // The cells stay when the page turns; only their days change.
    Repeater {
        model: 7
        delegate: CalendarDayCell { grid: week }
    }
}
