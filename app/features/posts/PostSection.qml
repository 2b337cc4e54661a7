import QtQuick
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// A grouped section of the detail view whose rows come and go with the post:
// a heading, then the rows (this item's children) on one card.
Item {
    id: root

    property string header: ""
    default property alias rows: cardColumn.data

    width: parent ? parent.width : 0
    implicitHeight: column.implicitHeight + 28
    height: visible ? implicitHeight : 0

    Column {
        id: column
        x: 16
        width: root.width - 32

        StyledText {
            visible: root.header !== ""
            x: 16
            width: parent.width - 32
            bottomPadding: 8
            text: root.header
            textStyle: TamberText.mono.withColor(TamberColors.accent)
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Item {
            id: card
            width: parent.width
            height: cardColumn.implicitHeight

            Rectangle {
                anchors.fill: parent
                radius: 20
                color: TamberColors.card
                border.width: 0.5
                border.color: TamberColors.hairline
            }
            Column {
                id: cardColumn
                width: card.width
            }
        }
    }
}
