import QtQuick
import Marrowby.Theme
import Marrowby.Motion

// One thread of the inbox list: who wrote, when, what, and where.
Pressable {
    id: root

    required property string threadId
    required property string kind
    required property string author
    required property string initial
    required property string text
    required property string when
    required property string label
    required property string meta
    required property string accessibleName
    property var openAction: null

    readonly property real textX: 16 + 40 + 12

    tap: () => { if (root.openAction) root.openAction(root.threadId) }
    semanticLabel: accessibleName
    pressedScale: 0.99
    radius: 0
    highlight: true
    width: parent ? parent.width : 0
    implicitHeight: column.implicitHeight + 24
    height: implicitHeight

    // The author's initial, with a badge for the kind of thread.
    Item {
        x: 16
        y: 12
        width: 40
        height: 40

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: TamberColors.fill
            StyledText {
                anchors.centerIn: parent
                text: root.initial
                textStyle: TamberText.headline.withColor(TamberColors.inkMuted)
            }
        }
        Rectangle {
            x: parent.width - width + 3
            y: parent.height - height + 3
            width: 20
            height: 20
            radius: 10
            color: TamberColors.card
            Rectangle {
                anchors.centerIn: parent
                width: 16
                height: 16
                radius: 8
                color: TamberColors.ink
                Icon {
                    anchors.centerIn: parent
                    name: root.kind === "dm" ? "send" : "mode_comment"
                    size: 10
                    color: TamberColors.background
                }
            }
        }
    }

    Column {
        id: column
        x: root.textX
        y: 12
        width: root.width - x - 16
        spacing: 3

        Item {
            width: parent.width
            height: authorText.height
            StyledText {
                id: authorText
                width: parent.width - whenText.implicitWidth - 8
                text: "@" + root.author
                textStyle: TamberText.bodyStrong
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            StyledText {
                id: whenText
                objectName: "threadWhen"
                anchors.right: parent.right
                anchors.verticalCenter: authorText.verticalCenter
                text: root.when
                textStyle: TamberText.footnote.withColor(TamberColors.inkMuted)
            }
        }
        StyledText {
            width: parent.width
            text: root.text
            textStyle: TamberText.callout
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Row {
            width: parent.width
            spacing: 6
            topPadding: 3
            LabelPill {
                id: pill
                label: root.label
                anchors.verticalCenter: parent.verticalCenter
            }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - (pill.visible ? pill.width + parent.spacing : 0)
                text: root.meta
                textStyle: TamberText.footnote.withColor(TamberColors.inkMuted)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
