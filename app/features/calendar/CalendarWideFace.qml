import QtQuick
import Marrowby.Calendar

// A wide day cell's card: the day's marker and its first posts as chips.
// CalendarDayFace makes it whole, places it and fills it, and its marker and
// chip list take the parts made here instead of making their own; nothing
// is bound.
Rectangle {
    radius: 10

    Item {
        x: 6
        y: 3
        clip: true

        CalendarDayMarker {
            width: 30
            height: 30
            scale: 0.85
            transformOrigin: Item.TopLeft

            CalendarMarkerFace {}
        }

        // Chips enough for a month cell; a week cell's further chips are made
        // when a day has them.
        CalendarChipList {
            y: 30 * 0.85

            CalendarChip {}
            CalendarChip {}
            CalendarChip {}
            CalendarMoreLine {}
        }
    }
}
