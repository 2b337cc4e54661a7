import QtQuick
import Marrowby.Calendar
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// Six weeks of seven days from the Monday on or before the month's first day.
Grid {
    id: monthGrid

    required property CalendarState calendar
    required property int page
    required property bool wide

    readonly property int maxChips: 3
    readonly property real cellWidth: width / 7
    readonly property real cellHeight: height / 6

    columns: 7
    rows: 6

    // The cells stay when the page turns; only their days change.
    Repeater {
        model: 42
        delegate: CalendarDayCell { grid: monthGrid }
    }
}
