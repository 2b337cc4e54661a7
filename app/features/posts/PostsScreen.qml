import QtQuick
import Marrowby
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

    // Rows are built a screenful at a time: the first frame carries what
    // the window shows, the rest of the page follows over the next frames.
    readonly property int rowBatch: Math.max(8, Math.ceil(height / 60))
    Component.onCompleted: screen.builtRows = rowBatch

    Timer {
        interval: 16
        repeat: true
        running: page.screen.builtRows < page.screen.count
        onTriggered: page.screen.builtRows += page.rowBatch
    }
    Connections {
        target: page.screen
        function onPostsChanged() { page.screen.builtRows = page.rowBatch }
    }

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
              : page.screen.count === 0 ? empty.height
              : listColumn.height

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

        Column {
            id: listColumn
            visible: page.screen.loaded && page.screen.count > 0
            x: 16
            width: parent.width - 32
            spacing: 16

            Item {
                id: card
                objectName: "postsCard"
                width: parent.width
                height: rows.height

                Rectangle {
                    anchors.fill: parent
                    radius: 20
                    color: TamberColors.card
                }
                Column {
                    id: rows
                    width: card.width

                    Repeater {
                        id: repeater
                        model: page.screen.posts
                        delegate: Column {
                            id: entry
                            required property var record
                            required property int index
                            width: parent ? parent.width : 0

                            Loader {
                                id: rowLoader
                                readonly property bool wanted: entry.index < PostsScreenModel.builtRows
                                width: parent.width
                                onWantedChanged: load()
                                Component.onCompleted: load()
                                function load() {
                                    if (wanted && !item)
                                        setSource("PostRow.qml", { objectName: "postRow", post: entry.record,
                                                                   index: entry.index,
                                                                   showClient: PostsScreenModel.showClient })
                                }
                                Binding { target: rowLoader.item; property: "post"; value: entry.record; when: rowLoader.item !== null }
                                Binding { target: rowLoader.item; property: "index"; value: entry.index; when: rowLoader.item !== null }
                                Binding {
                                    target: rowLoader.item
                                    property: "showClient"
                                    value: PostsScreenModel.showClient
                                    when: rowLoader.item !== null
                                }
                            }
                            InsetDivider {
                                visible: entry.index < PostsScreenModel.count - 1
                                width: parent.width
                                inset: 84
                            }
                        }
                    }
                }
                // Rounds the card's corners over its rows: a masking layer
                // the size of a long list would outgrow the largest texture.
                Item {
                    anchors.fill: parent
                    clip: true
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -20
                        radius: 40
                        color: "transparent"
                        border.width: 20
                        border.color: TamberColors.background
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 20
                    color: "transparent"
                    border.width: 0.5
                    border.color: TamberColors.hairline
                }
            }

            Item {
                objectName: "loadMoreFooter"
                visible: page.screen.showFooter
                width: parent.width
                height: visible ? 56 : 0

                StyledText {
                    objectName: "thatsEverything"
                    visible: page.screen.footerDone
                    anchors.centerIn: parent
                    text: "That's everything"
                    textStyle: TamberText.caption
                }
                PillButton {
                    objectName: "showMore"
                    visible: !page.screen.footerDone
                    anchors.centerIn: parent
                    label: "Show more"
                    style: PillStyle.Plain
                    busy: page.screen.footerBusy
                    action: () => page.screen.showMore()
                }
            }
        }
    }
}
