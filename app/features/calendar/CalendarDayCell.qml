import QtQuick
import Marrowby.Calendar
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// One day of the month grid or the week row: the day's number on its marker
// and, in the wide layout, chips for the first posts; in the narrow one, dots in
// the clients' colours. A tap selects the day.
Pressable {
    id: cell

    // The month grid or the week row it is a cell of, and which cell: the
    // cell stays when the page turns, its day changes.
    required property var grid
    required property int index

    readonly property CalendarState calendar: grid.calendar
    readonly property int dayKey: face.dayKey
    readonly property bool inMonth: face.inMonth
    readonly property bool wide: grid.wide
    readonly property int maxChips: grid.maxChips

    readonly property bool isToday: face.isToday
    readonly property bool isSelected: face.isSelected

    objectName: "dayCell"
    width: grid.cellWidth
    height: grid.cellHeight
    // The grid gives the cell its size; nothing follows its content's.
    implicitWidth: 0
    implicitHeight: 0
    pressedScale: 0.94
    radius: 12
    tap: function() { cell.calendar.selected = cell.dayKey }
    semanticLabel: face.label
    Accessible.selected: isSelected

    CalendarDayFace {
        id: face
        anchors.fill: parent
        calendar: cell.calendar
        page: cell.grid.page
        index: cell.index
        wide: cell.wide
        maxChips: cell.maxChips
    }
}
