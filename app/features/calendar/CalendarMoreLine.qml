import QtQuick

// A wide day cell's "+N more" under its chips; CalendarChipList places and
// fills it.
Text {
    objectName: "moreLine"
    textFormat: Text.PlainText
    lineHeightMode: Text.FixedHeight
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
    maximumLineCount: 1
}
