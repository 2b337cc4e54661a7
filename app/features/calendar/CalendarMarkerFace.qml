import QtQuick

// A day marker's circle and number; CalendarDayMarker places, fills and
// fades it, and makes it when the day face declares none inside it.
Rectangle {
    objectName: "markerCircle"

    Text {
        objectName: "markerNumber"
        textFormat: Text.PlainText
        lineHeightMode: Text.FixedHeight
        verticalAlignment: Text.AlignVCenter
    }
}
