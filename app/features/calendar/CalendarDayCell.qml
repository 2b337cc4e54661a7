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
    readonly property var day: grid.days[index] || { key: 0, inMonth: false }
    readonly property int dayKey: day.key
    readonly property bool inMonth: day.inMonth
    readonly property bool wide: grid.wide
    readonly property int maxChips: grid.maxChips

    readonly property bool isToday: dayKey === calendar.today
    readonly property bool isSelected: dayKey === calendar.selected
    readonly property var info: calendar.dayInfo(dayKey, maxChips, calendar.revision)

    objectName: "dayCell"
    width: grid.cellWidth
    height: grid.cellHeight
    pressedScale: 0.94
    radius: 12
    tap: function() { cell.calendar.selected = cell.dayKey }
    semanticLabel: info.label
    Accessible.selected: isSelected

    // The day's number on its circle.
    component Marker: CalendarDayMarker {
        required property var owner
        width: 30
        height: 30
        Accessible.ignored: true
        day: owner.info.day
        strong: owner.isToday || owner.isSelected
        fillColor: owner.isSelected
                   ? (owner.isToday ? TamberColors.accent : TamberColors.ink)
                   : Qt.rgba(TamberColors.ink.r, TamberColors.ink.g, TamberColors.ink.b, 0)
        textColor: owner.isSelected
                   ? (owner.isToday ? TamberColors.onAccent : TamberColors.surface)
                   : (owner.isToday ? TamberColors.accent : (owner.inMonth ? TamberColors.ink : TamberColors.inkFaint))
    }

    // Wide: a card with the marker and the first posts as chips.
    component WideLayout: Item {
        id: layout
        required property var owner

        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            radius: 10
            color: layout.owner.isSelected
                   ? Qt.rgba(TamberColors.accent.r, TamberColors.accent.g, TamberColors.accent.b, 0.08)
                   : TamberColors.card
            border.width: layout.owner.isToday && !layout.owner.isSelected ? 1 : 0
            border.color: Qt.rgba(TamberColors.accent.r, TamberColors.accent.g, TamberColors.accent.b, 0.35)
            opacity: layout.owner.inMonth ? 1 : 0.55
            Accessible.ignored: true

            Item {
                x: 6
                y: 3
                width: parent.width - 12
                height: parent.height - 4
                clip: true

                Item {
                    width: 30 * 0.85
                    height: 30 * 0.85
                    Marker {
                        owner: layout.owner
                        scale: 0.85
                        transformOrigin: Item.TopLeft
                    }
                }

                CalendarChipList {
                    y: 30 * 0.85
                    width: parent.width
                    calendar: layout.owner.calendar
                    chips: layout.owner.info.chips
                    more: layout.owner.info.more
                }
            }
        }
    }

    // Narrow: the marker with up to three client dots and a failure dot under it.
    component NarrowLayout: Item {
        id: layout
        required property var owner

        Column {
            anchors.centerIn: parent
            spacing: 3
            Accessible.ignored: true

            Marker {
                owner: layout.owner
                anchors.horizontalCenter: parent.horizontalCenter
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 3
                height: 5

                Repeater {
                    model: layout.owner.info.dots
                    delegate: ClientDot {
                        required property var modelData
                        objectName: "clientDot"
                        size: 5
                        color: modelData
                    }
                }
                Rectangle {
                    objectName: "failureDot"
                    visible: layout.owner.info.failed
                    width: 5
                    height: 5
                    radius: 2.5
                    color: TamberColors.danger
                }
            }
        }
    }

    // Only the layout the cell shows is made.
    Loader {
        anchors.fill: parent
        sourceComponent: cell.wide ? wideLayout : narrowLayout
    }
    Component {
        id: wideLayout
        WideLayout { owner: cell }
    }
    Component {
        id: narrowLayout
        NarrowLayout { owner: cell }
    }
}
