import QtQuick

// A day marker's circle and number; CalendarDayMarker makes, places, fills
// and fades it.
Rectangle {
    Accessible.ignored: true

    Text {
        textFormat: Text.PlainText
        lineHeightMode: Text.FixedHeight
        verticalAlignment: Text.AlignVCenter
    }
}
