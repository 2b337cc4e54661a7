import QtQuick
import Marrowby
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// Six weeks of seven days from the Monday on or before the month's first day.
Grid {
    id: grid

    required property CalendarState calendar
    required property int page
    required property bool wide

    columns: 7
    rows: 6
    readonly property real cellWidth: width / 7
    readonly property real cellHeight: height / 6

    Repeater {
        model: grid.calendar.pageDays(grid.page, grid.calendar.today)
        delegate: CalendarDayCell {
            required property var modelData
            width: grid.cellWidth
            height: grid.cellHeight
            calendar: grid.calendar
            dayKey: modelData.key
            inMonth: modelData.inMonth
            wide: grid.wide
            maxChips: 3
        }
    }
}
