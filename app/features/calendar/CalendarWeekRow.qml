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
    // The software renderer draws a busy week's chips glyph by glyph on every
    // frame a turn moves them; in a layer they are drawn when they change and
    // a turn moves one picture. (Not the month grid: a hover or a click there
    // would draw all 42 cells again.)
    layer.enabled: GraphicsInfo.api === GraphicsInfo.Software

    // The cells stay when the page turns; only their days change.
    Repeater {
        model: 7
        delegate: CalendarDayCell { grid: week }
    }
}
