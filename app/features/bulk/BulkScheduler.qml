import QtQuick
import Marrowby.Bulk
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The bulk scheduler's sheet: accounts, one caption, the picked files with
// their uploads and posting times, and the button that makes the posts.
// Opened by BulkSheet.openBulkScheduler, which hands it the sheet to close.
Item {
    id: root

    required property string clientId
    // Set by the adaptive sheet that shows this view.
    property var sheet: null
    readonly property alias bulk: bulk

    implicitWidth: 640
    implicitHeight: 720

    BulkSchedulerState {
        id: bulk
        clientId: root.clientId
        caption: captionField.text
        onFinished: notice => { if (root.sheet) root.sheet.done(notice) }
    }

    Component.onDestruction: bulk.dismiss()

    component SectionTitle: StyledText {
        width: parent ? parent.width : 0
        textStyle: TamberText.bodyStrong
    }

    SheetHeader {
        id: header
        width: root.width
        title: "Bulk Schedule"
        subtitle: bulk.clientName
        leading: TextAction {
            objectName: "cancelAction"
            label: "Cancel"
            action: () => { if (root.sheet) root.sheet.done(undefined) }
        }
    }

    Flickable {
        id: body
        objectName: "bulkBody"
        anchors.top: header.bottom
        anchors.bottom: footer.top
        width: root.width
        clip: true
        contentWidth: width
        contentHeight: column.height + 32
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: 20
            y: 12
            width: body.width - 40
            spacing: 12

            SectionTitle { text: "1. Accounts" }

            Flow {
                objectName: "accountChips"
                width: parent.width
                spacing: 8

                Repeater {
                    model: bulk.accounts
                    delegate: TamberChip {
                        id: chip
                        required property string id
                        required property string handle
                        required property string status
                        required property var record
                        readonly property bool usable: status === "connected" || status === "expiring"
                        objectName: "accountChip"
                        label: "@" + handle
                        enabled: usable
                        selected: bulk.selectedAccountIds.indexOf(id) >= 0
                        action: usable ? function() { bulk.toggleAccount(chip.id) } : null
                        avatar: AccountAvatar {
                            account: chip.record
                            size: 26
                        }
                    }
                }
            }

            Item { width: 1; height: 4 }
            SectionTitle { text: "2. Caption for every post" }

            TamberTextArea {
                id: captionField
                objectName: "captionField"
                width: parent.width
                placeholderText: "You can edit each post afterwards"
                readonly property real lineHeight: TamberText.body.lineHeight
                height: Math.min(Math.max(implicitHeight, topPadding + bottomPadding + 3 * lineHeight),
                                 topPadding + bottomPadding + 4 * lineHeight)
            }

            Item { width: 1; height: 4 }
            SectionTitle { text: "3. Photos and videos" }

            PillButton {
                objectName: "chooseFiles"
                label: "Choose files"
                icon: "add"
                style: PillStyle.Tinted
                action: bulk.busy ? null : function() { bulk.pick() }
            }

            StyledText {
                objectName: "noTimesWarning"
                visible: bulk.noTimesWarning !== ""
                width: parent.width
                text: bulk.noTimesWarning
                wrapMode: Text.WordWrap
                textStyle: TamberText.caption.withColor(TamberColors.danger)
            }

            Column {
                id: taskColumn
                width: parent.width
                spacing: 2

                Repeater {
                    model: bulk.tasks
                    delegate: FadeSlideIn {
                        id: row
                        required property var task
                        required property string fileName
                        required property string slotText
                        objectName: "taskRow"
                        width: taskColumn.width
                        height: 48

                        Item {
                            width: row.width
                            height: row.height

                            Item {
                                id: status
                                width: 28
                                height: 28
                                anchors.verticalCenter: parent.verticalCenter
                                readonly property string state: row.task ? row.task.state : "failed"

                                Icon {
                                    anchors.centerIn: parent
                                    visible: status.state === "done"
                                    name: "check_circle"
                                    size: 26
                                    color: TamberColors.success
                                }
                                Icon {
                                    anchors.centerIn: parent
                                    visible: status.state === "failed"
                                    name: "error"
                                    size: 26
                                    color: TamberColors.danger
                                }
                                ProgressRing {
                                    anchors.centerIn: parent
                                    visible: status.state === "uploading"
                                    size: 22
                                    stroke: 3
                                    progress: row.task ? row.task.progress : 0
                                }
                            }

                            StyledText {
                                x: 40
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - x - slot.width - 12
                                text: row.fileName
                                textStyle: TamberText.body
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }

                            StyledText {
                                id: slot
                                objectName: "slotText"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.slotText
                                textStyle: TamberText.caption.withColor(row.slotText === "No slot" ? TamberColors.danger
                                                                                                    : TamberColors.inkMuted)
                            }

                            InsetDivider {
                                anchors.bottom: parent.bottom
                                inset: 40
                                visible: row.index < bulk.tasks.count - 1
                            }
                        }
                    }
                }
            }
        }
    }

    // The footer: what will happen, and the button that does it.
    Rectangle {
        id: footer
        anchors.bottom: parent.bottom
        width: root.width
        height: 68
        color: "transparent"

        InsetDivider { inset: 0 }

        StyledText {
            objectName: "footerText"
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x - scheduleButton.width - 36
            text: bulk.footerText
            textStyle: TamberText.callout.withColor(TamberColors.inkMuted)
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        PillButton {
            id: scheduleButton
            objectName: "scheduleButton"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            label: bulk.scheduleLabel
            busy: bulk.busy
            action: bulk.canSchedule ? function() { bulk.schedule() } : null
        }
    }
}
