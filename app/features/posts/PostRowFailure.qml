import QtQuick
import Marrowby.Posts
import Marrowby.Theme

// Why a failed post failed, under its row's status.
StyledText {
    // Given by the row once made.
    property PostRowState rowState: null

    objectName: "rowFailure"
    text: rowState ? rowState.failureText : ""
    textStyle: TamberText.caption
    color: TamberColors.danger
    wrapMode: Text.Wrap
    maximumLineCount: 2
    elide: Text.ElideRight
}
