import QtQuick

// One post in a wide day cell: its client's dot, its time and its caption.
// Made with the cell's face (or by CalendarChipList past the face's first
// three), placed and filled by the list; nothing here is bound, so a grid of
// them costs their items and text alone.
Item {
    objectName: "miniChip"
    height: 15

    Rectangle {
        objectName: "chipDot"
        width: 6
        height: 6
        radius: 3
    }
    Text {
        objectName: "chipTime"
        textFormat: Text.PlainText
        lineHeightMode: Text.FixedHeight
        verticalAlignment: Text.AlignVCenter
    }
    Text {
        objectName: "chipCaption"
        textFormat: Text.PlainText
        lineHeightMode: Text.FixedHeight
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        wrapMode: Text.NoWrap
    }
}
