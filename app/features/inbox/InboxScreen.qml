import QtQuick
import Marrowby
import Marrowby.Theme
import Marrowby.Widgets
import Marrowby.Clients

// The Inbox tab: comment and message threads to do or handled, filtered by
// label, with warnings about accounts whose inbox needs attention.
Item {
    id: page

    property bool embedded: false

    InboxScreenState { id: inbox }

    Rectangle {
        anchors.fill: parent
        color: TamberColors.background
    }

    LargeTitlePage {
        id: frame
        objectName: "inboxPage"
        anchors.fill: parent
        title: "Inbox"
        leading: ClientSwitcherButton {}
        actions: [syncSlot]
        refresh: () => inbox.syncNow()
        header: headerColumn

        // The list, its placeholder rows, or an empty state.
        Item {
            width: parent.width
            height: body.height

            Column {
                id: body
                x: Math.max(16, (parent.width - page._contentWidth) / 2)
                width: Math.min(page._contentWidth, parent.width - 32)

                SkeletonList {
                    objectName: "inboxSkeleton"
                    visible: inbox.phase === "loading"
                    count: 6
                }

                EmptyState {
                    objectName: "inboxFailed"
                    visible: inbox.phase === "failed"
                    width: parent.width
                    height: implicitHeight + 40
                    icon: "signal_wifi_statusbar_connected_no_internet_4"
                    title: "Can't load the inbox"
                    message: inbox.errorMessage
                    actionLabel: "Try again"
                    action: () => inbox.refresh()
                }

                EmptyState {
                    objectName: "inboxEmpty"
                    visible: inbox.phase === "empty"
                    width: parent.width
                    height: implicitHeight + 40
                    icon: "inbox"
                    title: inbox.emptyTitle
                    message: inbox.emptyMessage
                    actionLabel: inbox.hasInstagram ? "Check now" : ""
                    action: inbox.hasInstagram ? () => inbox.sync() : null
                }

                Rectangle {
                    objectName: "threadCard"
                    visible: inbox.phase === "threads"
                    width: parent.width
                    height: threadColumn.height
                    radius: 14
                    color: TamberColors.card
                    clip: true

                    Column {
                        id: threadColumn
                        width: parent.width

                        Repeater {
                            model: inbox.threads
                            delegate: Item {
                                id: slot
                                required property int index
                                required property string threadId
                                required property string kind
                                required property string author
                                required property string initial
                                required property string text
                                required property string when
                                required property string label
                                required property string meta
                                required property string accessibleName
                                width: parent ? parent.width : 0
                                height: row.height

                                ThreadRow {
                                    id: row
                                    threadId: slot.threadId
                                    kind: slot.kind
                                    author: slot.author
                                    initial: slot.initial
                                    text: slot.text
                                    when: slot.when
                                    label: slot.label
                                    meta: slot.meta
                                    accessibleName: slot.accessibleName
                                    openAction: id => Inbox.openThread(page, id)
                                    // The hover tint stays inside the card's corners (14).
                                    topRadius: slot.index === 0 ? 14 : 0
                                    bottomRadius: slot.parent && slot.y + slot.height >= slot.parent.height - 0.5 ? 14 : 0
                                }
                                InsetDivider {
                                    visible: slot.index > 0
                                    inset: row.textX
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    readonly property real _contentWidth: 760

    // The title bar's sync: a spinner while it runs.
    Item {
        id: syncSlot
        width: 32
        height: 32

        ActivityIndicator {
            anchors.centerIn: parent
            visible: inbox.syncing
            running: inbox.syncing
            size: 18
        }
        IconAction {
            objectName: "syncButton"
            visible: !inbox.syncing
            icon: "refresh"
            tooltip: "Check for new comments and messages"
            action: () => inbox.sync()
        }
    }

    Column {
        id: headerColumn
        spacing: 12

        Item {
            width: parent.width
            height: segments.height
            Segmented {
                id: segments
                objectName: "statusSegments"
                x: Math.max(0, (parent.width - width) / 2)
                width: Math.min(parent.width, page._contentWidth)
                value: inbox.status
                segments: [{ key: "open", label: "To do" }, { key: "handled", label: "Handled" }]
                pick: key => inbox.status = key
            }
        }

        Flickable {
            id: pillStrip
            objectName: "labelPills"
            width: parent.width
            height: 32
            contentWidth: pillRow.x + pillRow.width
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Row {
                id: pillRow
                x: Math.max(0, (pillStrip.width - page._contentWidth) / 2)
                spacing: 8
                Repeater {
                    model: inbox.pillRows
                    delegate: FilterPill {
                        pickAction: () => inbox.label = key
                    }
                }
            }
        }

        Repeater {
            model: inbox.banners
            delegate: Item {
                id: bannerSlot
                required property var modelData
                readonly property real contentWidth: 760
                width: parent ? parent.width : 0
                height: banner.height
                InboxBanner {
                    id: banner
                    x: Math.max(0, (parent.width - bannerSlot.contentWidth) / 2)
                    width: Math.min(parent.width, bannerSlot.contentWidth)
                    message: bannerSlot.modelData.message
                    actionLabel: "Reconnect"
                    bannerAction: () => RouterProvider.router.push(bannerSlot.modelData.route)
                }
            }
        }
    }
}
