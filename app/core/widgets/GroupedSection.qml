pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Window
import Marrowby.Widgets
import Marrowby.Theme

// Rows grouped into a card with hairline dividers, an optional heading above
// and an optional footnote below. The rows are this item's children.
Item {
    id: root

    property string header: ""
    property string footer: ""
    default property list<Item> rows
    readonly property real radius: 20

    readonly property var shownRows: {
        const out = []
        for (let i = 0; i < rows.length; ++i)
            if (rows[i].visible) out.push(rows[i])
        return out
    }
    readonly property int dividerCount: Math.max(0, shownRows.length - 1)
    readonly property real pixel: 1 / (Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1)

    width: parent ? parent.width : 0
    implicitHeight: column.implicitHeight + 28
    height: implicitHeight

    onRowsChanged: _adopt()
    Component.onCompleted: _adopt()

    function _adopt() {
        for (let i = 0; i < rows.length; ++i) {
            const r = rows[i]
            if (r.parent !== cardColumn) {
                r.parent = cardColumn
                r.width = Qt.binding(() => cardColumn.width)
                // The first and last rows' hover tint follows the card's corners.
                if ("topRadius" in r) {
                    r.topRadius = Qt.binding(() => root.shownRows[0] === r ? root.radius : 0)
                    r.bottomRadius = Qt.binding(() => root.shownRows[root.shownRows.length - 1] === r ? root.radius : 0)
                }
            }
        }
    }

    Column {
        id: column
        x: 16
        width: root.width - 32

        StyledText {
            visible: root.header !== ""
            x: 16
            width: parent.width - 32
            // Keeps the card below on a device pixel row.
            height: Math.ceil(implicitHeight / root.pixel) * root.pixel
            bottomPadding: 8
            text: root.header
            textStyle: TamberText.mono.withColor(TamberColors.accent)
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Item {
            id: card
            objectName: "sectionCard"
            width: parent.width
            height: cardColumn.implicitHeight

            Rectangle {
                anchors.fill: parent
                radius: root.radius
                color: TamberColors.card
            }

            RoundedClip {
                anchors.fill: parent
                radius: root.radius

                // Rows are a divider's thickness apart; the divider fills the gap.
                Column {
                    id: cardColumn
                    width: card.width
                    spacing: Marks.hairline(Screen.devicePixelRatio)
                }

                Repeater {
                    model: root.dividerCount
                    delegate: InsetDivider {
                        required property int index
                        objectName: "sectionDivider"
                        inset: 16
                        width: card.width
                        y: root.shownRows[index].y + root.shownRows[index].height
                    }
                }
            }

            Rectangle {
                anchors.fill: parent
                radius: root.radius
                color: "transparent"
                border.width: 0.5
                border.color: TamberColors.hairline
            }
        }

        StyledText {
            visible: root.footer !== ""
            x: 16
            width: parent.width - 32
            topPadding: 8
            text: root.footer
            textStyle: TamberText.caption
            wrapMode: Text.Wrap
        }
    }
}
