import QtQuick
import Marrowby.State
import Marrowby.Inbox
import Marrowby.Theme
import Marrowby.Widgets
import Marrowby.Clients

// The Inbox tab: comment and message threads to do or handled, filtered by
// label, with warnings about accounts whose inbox needs attention.
Item {
    id: page

    property bool embedded: false

    InboxScreenState {
        id: inbox
        shown: page.visible
    }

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

        // The threads are the page's own rows: only those on screen are made.
        model: inbox.threads
        delegate: Item {
            id: slot
            objectName: "threadSlot"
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
            readonly property bool first: index === 0
            readonly property bool last: ListView.view !== null && index === ListView.view.count - 1

            width: ListView.view ? ListView.view.width : 0
            height: row.height

            // The card, rounded where the list begins and ends.
            Item {
                id: card
                objectName: "threadCard"
                // The page's content width, as its header has.
                x: Math.max(16, (slot.width - 760) / 2)
                width: Math.min(760, slot.width - 32)
                height: row.height
                clip: true

                Rectangle {
                    y: slot.first ? 0 : -20
                    width: parent.width
                    height: parent.height + (slot.first ? 0 : 20) + (slot.last ? 0 : 20)
                    radius: 14
                    color: TamberColors.card
                }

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
                    // The hover tint stays inside the card's corners.
                    topRadius: slot.first ? 14 : 0
                    bottomRadius: slot.last ? 14 : 0
                }
                InsetDivider {
                    visible: !slot.first
                    inset: row.textX
                }
            }
        }

        // Placeholder rows or an empty state, in place of the rows.
        Item {
            width: parent.width
            height: body.height

            Column {
                id: body
                x: Math.max(16, (parent.width - page._contentWidth) / 2)
                width: Math.min(page._contentWidth, parent.width - 32)

                Rectangle {
                    objectName: "inboxSkeleton"
                    visible: inbox.phase === "loading"
                    width: parent.width
                    height: visible ? skeleton.height : 0
                    radius: 14
                    color: TamberColors.card
                    clip: true
                    SkeletonList {
                        id: skeleton
                        count: 6
                    }
                }

                EmptyState {
                    objectName: "inboxFailed"
                    visible: inbox.phase === "failed"
                    width: parent.width
                    height: visible ? implicitHeight + 40 : 0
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
                    height: visible ? implicitHeight + 40 : 0
                    icon: "inbox"
                    title: inbox.emptyTitle
                    message: inbox.emptyMessage
                    actionLabel: inbox.hasInstagram ? "Check now" : ""
                    action: inbox.hasInstagram ? () => inbox.sync() : null
                }
            }
        }
    }

    // Rows that scroll out are kept for the ones that scroll in.
    Binding {
        target: frame.controller
        property: "reuseItems"
        value: true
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
