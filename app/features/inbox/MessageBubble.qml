import QtQuick
import Marrowby.Theme

// One message: ours on the trailing side in ink, theirs on the leading side.
Item {
    id: root

    required property bool fromUs
    required property string text
    required property string footer

    readonly property real _maxBubble: Math.min(440, width * 0.8)

    width: parent ? parent.width : 0
    implicitHeight: bubble.height + 8
    height: implicitHeight

    Rectangle {
        id: bubble
        x: root.fromUs ? root.width - width : 0
        width: Math.max(body.width, footerText.width) + 24
        height: column.height + 16
        radius: 16
        color: root.fromUs ? TamberColors.ink : TamberColors.fill

        Column {
            id: column
            x: 12
            y: 8
            spacing: 4

            TextEdit {
                id: body
                width: Math.min(implicitWidth, root._maxBubble - 24)
                text: root.text
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font: TamberText.body.font
                color: root.fromUs ? TamberColors.background : TamberColors.ink
                selectionColor: TamberThemeX.theme.selectionColor
                selectedTextColor: TamberColors.ink
            }
            StyledText {
                id: footerText
                width: Math.min(implicitWidth, root._maxBubble - 24)
                text: root.footer
                textStyle: TamberText.mono.withSize(11)
                color: root.fromUs ? Qt.rgba(TamberColors.background.r, TamberColors.background.g,
                                             TamberColors.background.b, 0.7)
                                   : TamberColors.inkMuted
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
