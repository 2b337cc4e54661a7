import QtQuick
import Marrowby.Posts
import Marrowby.Theme
import Marrowby.Widgets

// The start of a post row's first line when it names the client: its dot,
// its name (at most 160 wide) and the separator before the time. Widths are
// whole pixels, as a layout gives them, so the time's text sits on the grid.
Item {
    id: part

    // Given by the row once made.
    property PostRowState rowState: null

    implicitWidth: separator.x + separator.width
    implicitHeight: Math.max(8, clientName.implicitHeight, separator.implicitHeight)

    ClientDot {
        y: (parent.height - height) / 2
        size: 8
        color: Marks.clientColor(part.rowState ? part.rowState.clientColor : "")
    }
    StyledText {
        id: clientName
        objectName: "rowClient"
        x: 14
        y: (parent.height - height) / 2
        width: Math.min(Math.ceil(implicitWidth), 160)
        text: part.rowState ? part.rowState.clientName : ""
        textStyle: TamberText.caption.withWeight(600).withColor(TamberColors.ink)
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    StyledText {
        id: separator
        x: clientName.x + clientName.width
        width: Math.ceil(implicitWidth)
        y: (parent.height - height) / 2
        text: "  ·  "
        textStyle: TamberText.caption
    }
}
