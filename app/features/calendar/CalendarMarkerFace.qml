import QtQuick

// A day marker's circle and number; CalendarDayMarker makes, places, fills
// and fades it.
Rectangle {
    objectName: "markerCircle"
    Accessible.ignored: true

    Text {
        objectName: "markerNumber"
        textFormat: Text.PlainText
        lineHeightMode: Text.FixedHeight
        verticalAlignment: Text.AlignVCenter
    }
}
