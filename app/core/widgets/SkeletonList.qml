pragma ComponentBehavior: Bound

import QtQuick

// `count` placeholder rows: a square and two lines of varying width.
Column {
    id: root

    property int count: 4

    width: parent ? parent.width : 0

    Repeater {
        model: Math.max(0, root.count)
        delegate: Item {
            id: row
            required property int index
            width: root.width
            height: 52 + 24

            Skeleton {
                x: 16
                y: 12
                width: 52
                height: 52
                radius: 10
            }
            Column {
                x: 16 + 52 + 12
                width: row.width - x - 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Skeleton {
                    objectName: "firstLine"
                    width: 120 + 40 * (row.index % 3)
                    height: 14
                    radius: 6
                }
                Skeleton {
                    width: parent.width
                    height: 12
                    radius: 6
                }
            }
        }
    }
}
