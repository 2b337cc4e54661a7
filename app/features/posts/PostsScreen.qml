import QtQuick
import Marrowby.State
import Marrowby.Composer
import Marrowby.Bulk
import Marrowby.Posts
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets
import Marrowby.Clients

// The Posts tab: the cached posts of the selected client (or of all) in four
// status segments, 60 rows at a time with "Show more", pull to refresh.
LargeTitlePage {
    id: page
    objectName: "postsScreen"

    readonly property PostsScreenModel screen: PostsScreenModel
    readonly property var segments: [
        { key: "upcoming", label: "Upcoming" },
        { key: "drafts", label: "Drafts" },
        { key: "published", label: "Published" },
        { key: "failed", label: "Failed" }
    ]

    // The rows are the page's own list: only those on screen (and a little
    // margin) are made, and a row scrolled away is reused for the next.
    Binding { target: page.controller; property: "reuseItems"; value: true }

    function newPost() { Composer.openComposer(page) }
    function runEmptyAction() {
        if (screen.emptyAction === "add_client")
            RouterProvider.router.go("/settings/clients")
        else if (screen.emptyAction === "new_post")
            newPost()
    }

    title: "Posts"
    leading: ClientSwitcherButton {}
    actions: [
        IconAction {
            objectName: "bulkAction"
            visible: AppState.selectedClientProvider.exists
            icon: "layers"
            tooltip: "Bulk schedule"
            action: () => BulkSheet.openBulkScheduler(page, AppState.selectedClientIdProvider.clientId)
        },
        IconAction {
            objectName: "newPostAction"
            icon: "edit_note"
            tooltip: "New post"
            action: page.screen.hasClients ? () => page.newPost() : null
        }
    ]
    header: Segmented {
        objectName: "segments"
        value: page.screen.segment
        segments: page.segments
        pick: key => page.screen.segment = key
    }
    refresh: () => page.screen.refresh()

    Item {
        id: body
        width: page.width
        height: !page.screen.loaded ? skeleton.height
              : page.screen.count === 0 ? empty.height : 0

        SkeletonList {
            id: skeleton
            objectName: "postsSkeleton"
            visible: !page.screen.loaded
            x: 16
            width: parent.width - 32
            count: 6
        }

        EmptyState {
            id: empty
            objectName: "postsEmpty"
            visible: page.screen.loaded && page.screen.count === 0
            width: parent.width
            height: Math.max(320, page.height - 200)
            icon: page.screen.emptyIcon
            title: page.screen.emptyTitle
            message: page.screen.emptyMessage
            actionLabel: page.screen.emptyAction === "add_client" ? "Add client"
                       : page.screen.emptyAction === "new_post" ? "New post" : ""
            action: page.screen.emptyAction !== "" ? () => page.runEmptyAction() : null
        }
    }

    // One card of rows: each row draws its share of the card (its corners
    // when it is the first or the last), and the last one carries the
    // "Show more" footer under the card.
    model: page.screen.posts
    delegate: Item {
        id: entry
        required property var record
        required property int index
        readonly property bool first: index === 0
        readonly property bool last: index === PostsScreenModel.count - 1
        readonly property bool footer: last && PostsScreenModel.showFooter

        width: ListView.view ? ListView.view.width : 0
        height: card.height + (footer ? 16 + footerItem.height : 0)

        // A reused row starts closed, like a new one.
        ListView.onPooled: row.swipe.physics.drag(-row.swipe.physics.x)
        // A row scrolled into view is there at once; the entrance is for
        // rows that arrive.
        Component.onCompleted: if (ListView.view && ListView.view.moving) row.showNow()

        Item {
            id: card
            x: 16
            width: parent.width - 32
            height: row.height

            PostRow {
                id: row
                objectName: "postRow"
                post: entry.record
                index: entry.index
                showClient: PostsScreenModel.showClient
            }
            InsetDivider {
                visible: !entry.last
                anchors.bottom: parent.bottom
                inset: 84
            }
            // The card's rounded corners, drawn over the first and last rows.
            Item {
                visible: entry.first
                width: parent.width
                height: 20
                clip: true
                Rectangle {
                    x: -20
                    y: -20
                    width: parent.width + 40
                    height: 200
                    radius: 40
                    color: "transparent"
                    border.width: 20
                    border.color: TamberColors.background
                }
            }
            Item {
                visible: entry.last
                y: parent.height - 20
                width: parent.width
                height: 20
                clip: true
                Rectangle {
                    x: -20
                    y: 40 - height
                    width: parent.width + 40
                    height: 200
                    radius: 40
                    color: "transparent"
                    border.width: 20
                    border.color: TamberColors.background
                }
            }
            // The card's outline: its sides on every row, its ends on the
            // first and the last.
            Item {
                anchors.fill: parent
                clip: true
                Rectangle {
                    y: entry.first ? 0 : -30
                    width: parent.width
                    height: parent.height + (entry.first ? 0 : 30) + (entry.last ? 0 : 30)
                    radius: 20
                    color: "transparent"
                    border.width: 0.5
                    border.color: TamberColors.hairline
                }
            }
        }

        Item {
            id: footerItem
            objectName: "loadMoreFooter"
            visible: entry.footer
            x: 16
            y: card.height + 16
            width: card.width
            height: 56

            StyledText {
                objectName: "thatsEverything"
                visible: PostsScreenModel.footerDone
                anchors.centerIn: parent
                text: "That's everything"
                textStyle: TamberText.caption
            }
            PillButton {
                objectName: "showMore"
                visible: !PostsScreenModel.footerDone
                anchors.centerIn: parent
                label: "Show more"
                style: PillStyle.Plain
                busy: PostsScreenModel.footerBusy
                action: () => PostsScreenModel.showMore()
            }
        }
    }
}
