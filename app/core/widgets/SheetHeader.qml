import QtQuick
import Marrowby.Theme

// The title bar of a sheet: leading and trailing actions around a centred title.
Item {
    id: root

    required property string title
    property string subtitle: ""
    property Item leading: null
    property Item trailing: null

    width: parent ? parent.width : 0
    implicitHeight: 44 + 16
    height: implicitHeight

    Item {
        x: 8
        y: 8
        width: root.width - 16
        height: 44

        Item {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: root.leading ? root.leading.width : 0
            height: root.leading ? root.leading.height : 0
            children: root.leading ? [root.leading] : []
        }

        Column {
            anchors.centerIn: parent
            width: Math.max(0, parent.width - 2 * Math.max(root.leading ? root.leading.width : 0,
                                                           root.trailing ? root.trailing.width : 0) - 8)
            StyledText {
                width: parent.width
                text: root.title
                textStyle: TamberText.bodyStrong
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.Heading
            }
            StyledText {
                visible: root.subtitle !== ""
                width: parent.width
                text: root.subtitle
                textStyle: TamberText.footnote
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        Item {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: root.trailing ? root.trailing.width : 0
            height: root.trailing ? root.trailing.height : 0
            children: root.trailing ? [root.trailing] : []
        }
    }
}
