import QtQuick
import Marrowby
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// One day of the month grid or the week row: the day's number on its marker
// and, in a wide window, chips for the first posts; in a narrow one, dots in
// the clients' colours. A tap selects the day.
Pressable {
    id: cell

    required property CalendarState calendar
    required property int dayKey
    required property bool inMonth
    required property bool wide
    required property int maxChips

    readonly property bool isToday: dayKey === calendar.today
    readonly property bool isSelected: dayKey === calendar.selected
    readonly property var info: calendar.dayInfo(dayKey, maxChips, calendar.revision)

    objectName: "dayCell"
    pressedScale: 0.94
    radius: 12
    tap: function() { cell.calendar.selected = cell.dayKey }
    semanticLabel: info.label
    Accessible.selected: isSelected

    // The day's number on its circle.
    component Marker: Item {
        id: marker
        required property var owner
        width: 30
        height: 30
        Accessible.ignored: true

        Rectangle {
            anchors.fill: parent
            radius: 15
            color: marker.owner.isSelected
                   ? (marker.owner.isToday ? TamberColors.accent : TamberColors.ink)
                   : Qt.rgba(TamberColors.ink.r, TamberColors.ink.g, TamberColors.ink.b, 0)
            Behavior on color { ColorAnimation { duration: Motion.of(280); easing: Curves.spring } }
        }

        StyledText {
            anchors.centerIn: parent
            text: marker.owner.info.day
            textStyle: TamberText.callout.withWeight(marker.owner.isToday || marker.owner.isSelected ? 600 : 400)
            color: marker.owner.isSelected
                   ? (marker.owner.isToday ? TamberColors.onAccent : TamberColors.surface)
                   : (marker.owner.isToday ? TamberColors.accent
                                           : (marker.owner.inMonth ? TamberColors.ink : TamberColors.inkFaint))
            Behavior on color { ColorAnimation { duration: Motion.of(280); easing: Curves.spring } }
        }
    }

    // Wide: a card with the marker and the first posts as chips.
    Rectangle {
        visible: cell.wide
        anchors.fill: parent
        anchors.margins: 2
        radius: 10
        color: cell.isSelected ? Qt.rgba(TamberColors.accent.r, TamberColors.accent.g, TamberColors.accent.b, 0.08)
                               : TamberColors.card
        border.width: cell.isToday && !cell.isSelected ? 1 : 0
        border.color: Qt.rgba(TamberColors.accent.r, TamberColors.accent.g, TamberColors.accent.b, 0.35)
        opacity: cell.inMonth ? 1 : 0.55
        Accessible.ignored: true

        Column {
            x: 6
            y: 3
            width: parent.width - 12
            height: parent.height - 4
            clip: true

            Item {
                width: 30 * 0.85
                height: 30 * 0.85
                Marker {
                    owner: cell
                    scale: 0.85
                    transformOrigin: Item.TopLeft
                }
            }

            Repeater {
                model: cell.wide ? cell.info.chips : []
                delegate: CalendarMiniChip {
                    required property var modelData
                    objectName: "miniChip"
                    width: parent.width
                    chip: modelData
                }
            }

            StyledText {
                objectName: "moreLine"
                visible: cell.info.more > 0
                width: parent.width
                text: "+" + cell.info.more + " more"
                textStyle: TamberText.footnote.withColor(TamberColors.inkMuted)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    // Narrow: the marker with up to three client dots and a failure dot under it.
    Column {
        visible: !cell.wide
        anchors.centerIn: parent
        spacing: 3
        Accessible.ignored: true

        Marker {
            owner: cell
            anchors.horizontalCenter: parent.horizontalCenter
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 3
            height: 5

            Repeater {
                model: cell.wide ? [] : cell.info.dots
                delegate: ClientDot {
                    required property var modelData
                    objectName: "clientDot"
                    size: 5
                    color: modelData
                }
            }
            Rectangle {
                objectName: "failureDot"
                visible: cell.info.failed
                width: 5
                height: 5
                radius: 2.5
                color: TamberColors.danger
            }
        }
    }
}
