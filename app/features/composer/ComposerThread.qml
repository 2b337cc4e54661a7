import QtQuick
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The X thread: the parts after the main caption, each with its length, and
// the button that adds one.
Column {
    id: root

    required property var composer

    objectName: "threadSection"
    spacing: 10

    Repeater {
        model: root.composer.threadParts
        delegate: Item {
            id: part
            objectName: "threadPart"
            required property var model
            width: root.width
            height: partColumn.height

            Column {
                id: partColumn
                width: parent.width - removePart.width - 6
                spacing: 3
                GrowingTextArea {
                    objectName: "threadField"
                    width: parent.width
                    minLines: 2
                    maxLines: 3
                    placeholderText: "Thread part " + (part.model.index + 2) + " (X only)"
                    text: part.model.text
                    onTextChanged: root.composer.setThreadPart(part.model.index, text)
                }
                StyledText {
                    objectName: "threadCount"
                    text: part.model.weightedLength + " / 280"
                    textStyle: TamberText.mono
                }
            }
            IconAction {
                id: removePart
                objectName: "removePart"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.topMargin: 4
                icon: "remove_circle_outline"
                tooltip: "Remove part"
                color: TamberColors.inkMuted
                action: () => root.composer.removeThreadPart(part.model.index)
            }
        }
    }

    PillButton {
        objectName: "addThreadPart"
        label: root.composer.threadCount === 0 ? "Make it a thread on X" : "Add another part"
        icon: "add_comment"
        style: PillStyle.Plain
        action: () => root.composer.addThreadPart()
    }
}
