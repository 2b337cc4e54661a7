import QtQuick
import Marrowby
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// Monday to Sunday of one week.
Row {
    id: row

    required property CalendarState calendar
    required property int page
    required property bool wide

    Repeater {
        model: row.calendar.pageDays(row.page, row.calendar.today)
        delegate: CalendarDayCell {
            required property var modelData
            width: row.width / 7
            height: row.height
            calendar: row.calendar
            dayKey: modelData.key
            inMonth: true
            wide: row.wide
            maxChips: 6
        }
    }
}
