import QtQuick
import QtQuick.Controls.Basic
import Marrowby.Inbox
import Marrowby.Theme
import Marrowby.Widgets

// The conversation sheet: one thread's messages, its label, and the reply
// and status actions. Opened by Inbox.openThread with the thread's id.
Item {
    id: root

    required property string threadId
    // Set by the adaptive sheet that shows this view.
    property var sheet: null

    implicitWidth: 620
    implicitHeight: 720

    ConversationState {
        id: conversation
        threadId: root.threadId
    }

    SheetHeader {
        id: header
        title: conversation.phase === "thread" ? conversation.title : ""
        subtitle: conversation.phase === "thread" ? conversation.subtitle : ""
        trailing: TextAction {
            objectName: "doneButton"
            label: "Done"
            bold: true
            action: () => { if (root.sheet) root.sheet.done(undefined) }
        }
    }

    SkeletonList {
        objectName: "threadSkeleton"
        anchors.top: header.bottom
        visible: conversation.phase === "loading"
        width: root.width
        count: 6
    }

    EmptyState {
        objectName: "threadFailed"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: root.width
        visible: conversation.phase === "failed"
        icon: "error_outline"
        title: "Can't open this conversation"
        message: conversation.errorMessage
    }

    Item {
        id: content
        objectName: "threadContent"
        visible: conversation.phase === "thread"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: root.width

        Flickable {
            id: labels
            objectName: "threadLabels"
            width: parent.width
            height: 32
            contentWidth: labelRow.width + 32
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Row {
                id: labelRow
                x: 16
                spacing: 8
                Repeater {
                    model: conversation.labelPills
                    delegate: FilterPill {
                        pickAction: () => conversation.setThreadLabelTo(key)
                    }
                }
            }
        }

        Item {
            id: context
            anchors.top: labels.bottom
            anchors.topMargin: visible ? 10 : 0
            x: 16
            width: parent.width - 32
            visible: conversation.contextLine !== ""
            height: visible ? Math.max(contextText.height, openPost.visible ? openPost.height : 0) : 0

            StyledText {
                id: contextText
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - (openPost.visible ? openPost.width + 8 : 0)
                text: conversation.contextLine
                textStyle: TamberText.caption
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            TextAction {
                id: openPost
                objectName: "openPostButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: conversation.contextUrl !== ""
                label: "Open post"
                action: () => conversation.openPost()
            }
        }

        RowList {
            id: messages
            objectName: "threadMessages"
            anchors.top: context.bottom
            anchors.topMargin: 12
            anchors.bottom: replyArea.top
            x: 16
            width: parent.width - 32
            clip: true
            spacing: 4
            model: conversation.messages
            boundsBehavior: Flickable.StopAtBounds
            delegate: MessageBubble {
                width: ListView.view.width
            }
            // The newest message is the one to answer.
            onCountChanged: toEnd.restart()

            Timer {
                id: toEnd
                interval: 0
                onTriggered: messages.positionViewAtEnd()
            }
        }

        Column {
            id: replyArea
            anchors.bottom: parent.bottom
            width: parent.width
            bottomPadding: 12
            spacing: 10

            InsetDivider { inset: 0 }

            StyledText {
                objectName: "replyNote"
                visible: conversation.replyNote !== ""
                x: 16
                width: parent.width - 32
                text: conversation.replyNote
                textStyle: TamberText.caption
                color: conversation.canReply ? TamberText.caption.color : TamberColors.accent
                wrapMode: Text.Wrap
            }

            Item {
                objectName: "replyRow"
                visible: conversation.canReply
                x: 16
                width: parent.width - 32
                // As tall as the field's visible lines, not its whole text.
                height: Math.max(fieldScroll.height, send.height)

                // One to five lines, then it scrolls.
                ScrollView {
                    id: fieldScroll
                    objectName: "replyScroll"
                    width: parent.width - send.width - 10
                    height: Math.min(field.implicitHeight, 5 * field._line + field.topPadding + field.bottomPadding)
                    anchors.bottom: parent.bottom

                    TamberTextArea {
                        id: field
                        objectName: "replyField"
                        readonly property real _line: Math.max(field.font.pixelSize * 1.3, 16)
                        placeholderText: conversation.replyHint
                        text: conversation.reply
                        onTextChanged: {
                            if (text === conversation.reply)
                                return
                            // Past the limit the new input is taken back where it
                            // was typed; the caret and the text before it stay.
                            const over = conversation.overflowBefore(text, cursorPosition)
                            if (over > 0) {
                                remove(cursorPosition - over, cursorPosition)
                                return
                            }
                            conversation.reply = text
                        }
                        Keys.onReturnPressed: event => {
                            if (event.modifiers & (Qt.ShiftModifier | Qt.AltModifier)) {
                                event.accepted = false
                                return
                            }
                            conversation.send()
                        }
                        Keys.onEnterPressed: conversation.send()
                    }
                }

                TextMetrics {
                    id: sendLabel
                    font: TamberText.bodyStrong.font
                    text: "Send"
                }

                PillButton {
                    id: send
                    objectName: "sendButton"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 3
                    // Wide enough for its busy spinner too, so the field keeps its width.
                    width: Math.ceil(sendLabel.advanceWidth) + 32 + 22
                    label: "Send"
                    busy: conversation.busy
                    action: () => conversation.send()
                }
            }

            Row {
                x: 8
                spacing: 0
                TextAction {
                    objectName: "statusButton"
                    label: conversation.statusAction
                    action: () => conversation.toggleStatus()
                }
                TextAction {
                    objectName: "hideButton"
                    visible: conversation.hideAction !== ""
                    label: conversation.hideAction
                    action: () => conversation.toggleHidden()
                }
            }
        }
    }
}
