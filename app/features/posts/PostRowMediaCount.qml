import QtQuick
import Marrowby.Posts
import Marrowby.Theme

// The end of a post row's first line on a post of several photos: how many.
Item {
    id: part

    // Given by the row once made.
    property PostRowState rowState: null

    implicitWidth: 12 + Math.ceil(mediaCount.implicitWidth)
    implicitHeight: Math.max(12, mediaCount.implicitHeight)

    RowGlyph {
        y: (parent.height - height) / 2
        name: "filter_none"
        size: 12
        color: TamberColors.inkMuted
    }
    StyledText {
        id: mediaCount
        objectName: "rowMediaCount"
        x: 12
        y: (parent.height - height) / 2
        text: " " + (part.rowState ? part.rowState.mediaCount : "")
        textStyle: TamberText.footnote
    }
}
