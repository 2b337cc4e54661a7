import QtQuick
import QtQuick.Layouts
import Marrowby.State
import Marrowby.Posts
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets
import Marrowby.Composer

// One post in full: client and status, media, caption, actions, schedule,
// the accounts with their results, what went wrong, the client's review and
// how each account will show it. On the page ("/post/:id") it carries its
// own bar; in the inspector pane (`embedded`) it has none.
Item {
    id: root
    objectName: "postDetail"

    property string postId: ""
    property bool embedded: false

    readonly property PostDetailState detail: detail

    PostDetailState {
        id: detail
        postId: root.postId
    }

    Rectangle {
        anchors.fill: parent
        color: TamberColors.background
    }

    // The page's bar: back, and the status as a large title.
    Rectangle {
        id: navBar
        objectName: "detailNavBar"
        visible: !root.embedded
        width: parent.width
        height: visible ? 96 : 0
        color: TamberColors.bar
        z: 1

        Row {
            x: 4
            y: 6
            height: 32
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron_left"
                size: 26
                color: TamberColors.accent
            }
            TextAction {
                objectName: "detailBack"
                anchors.verticalCenter: parent.verticalCenter
                label: "Back"
                action: () => RouterProvider.router.pop()
            }
        }
        StyledText {
            objectName: "detailTitle"
            x: 16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            width: parent.width - 32
            text: detail.statusLabel
            textStyle: TamberThemeX.theme.navLargeTitle
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
        }
        InsetDivider {
            anchors.bottom: parent.bottom
            inset: 0
        }
    }

    Item {
        id: stage
        y: navBar.height
        width: parent.width
        height: parent.height - y

        SkeletonList {
            objectName: "detailSkeleton"
            visible: detail.loading
            anchors.centerIn: parent
            width: parent.width - 32
            count: 3
        }

        EmptyState {
            objectName: "detailGone"
            visible: detail.gone
            anchors.fill: parent
            icon: "find_in_page"
            title: "This post is gone"
            message: "It may have been deleted on another device."
        }

        Flickable {
            id: scroller
            objectName: "detailScroller"
            visible: detail.exists
            anchors.fill: parent
            contentWidth: width
            // Scrolls even when the content is short.
            contentHeight: Math.max(page.implicitHeight, height + 1)
            boundsBehavior: Flickable.DragAndOvershootBounds
            clip: true

            Column {
                id: page
                width: scroller.width
                topPadding: 16
                spacing: 0

                // Head: client and status.
                RowLayout {
                    x: 16
                    width: parent.width - 32 - (root.embedded ? 40 : 0)
                    spacing: 10
                    ClientAvatar {
                        client: detail.client || null
                        size: 30
                    }
                    StyledText {
                        objectName: "detailClient"
                        Layout.fillWidth: true
                        text: detail.clientName
                        textStyle: TamberText.bodyStrong
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    StatusBadge {
                        status: detail.status
                    }
                }

                Item { width: 1; height: 16 }

                // The media viewer.
                Item {
                    objectName: "mediaViewer"
                    visible: detail.media.length > 0
                    width: parent.width
                    height: visible ? pager.height + 16 : 0
                    readonly property real aspect: detail.mediaAspect

                    ListView {
                        id: pager
                        objectName: "mediaPager"
                        property string heroTag: PostRows.heroTagFor(root.postId)
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(460, parent.width - 32)
                        height: width / parent.aspect
                        orientation: ListView.Horizontal
                        snapMode: ListView.SnapOneItem
                        highlightRangeMode: ListView.StrictlyEnforceRange
                        // Its unseen highlight takes a new width at once (see RowList).
                        highlightResizeDuration: 0
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true
                        model: detail.media
                        delegate: Item {
                            id: slide
                            required property var modelData
                            width: ListView.view.width
                            height: ListView.view.height
                            PreviewPicture {
                                brief: slide.modelData
                                baseUrl: AppState.settingsProvider.serverUrl
                                radius: 20
                            }
                        }
                    }
                }

                TextEdit {
                    id: detailCaption
                    objectName: "detailCaption"
                    x: 16
                    width: parent.width - 32
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    text: detail.captionText
                    font: TamberText.body.font
                    color: detail.captionEmpty ? TamberColors.inkMuted : TamberColors.ink
                    selectionColor: Qt.rgba(TamberColors.accent.r, TamberColors.accent.g, TamberColors.accent.b, 0.3)
                    selectedTextColor: TamberColors.ink
                    textFormat: TextEdit.PlainText

                    // 1.45 times the font size from one line to the next.
                    TextLineHeight {
                        document: detailCaption.textDocument
                        lineHeight: TamberText.body.size * 1.45
                    }
                }

                Item { width: 1; height: 16 }

                // The actions: up to three pills, the rest behind "More actions".
                Flow {
                    objectName: "detailActions"
                    x: 16
                    width: parent.width - 32
                    spacing: 8
                    Repeater {
                        model: detail.pills
                        delegate: PillButton {
                            required property var modelData
                            required property int index
                            objectName: "pill_" + modelData.key
                            label: modelData.label
                            icon: modelData.icon
                            style: index === 0 ? PillStyle.Filled : PillStyle.Tinted
                            action: () => PostActions.run(root, detail.record, modelData.key)
                        }
                    }
                    IconAction {
                        id: more
                        objectName: "moreActions"
                        visible: detail.hasMoreActions
                        icon: "more_horiz"
                        tooltip: "More actions"
                        action: () => {
                            const p = more.mapToItem(null, 0, more.height)
                            PostActions.showPostMenu(root, detail.record, p.x, p.y)
                        }
                    }
                }

                Item { width: 1; height: 12 }

                PostSection {
                    objectName: "scheduleSection"
                    header: "Schedule"
                    Repeater {
                        model: detail.scheduleRows
                        delegate: SectionRow {
                            required property var modelData
                            title: modelData.title
                            subtitle: modelData.subtitle
                            iconName: modelData.icon
                            tone: modelData.tone
                        }
                    }
                }

                PostSection {
                    objectName: "accountsSection"
                    header: "Accounts"
                    visible: detail.targets.length > 0
                    Repeater {
                        model: detail.targets
                        delegate: SectionRow {
                            id: tile
                            required property var modelData
                            objectName: "targetTile"
                            title: modelData.title
                            subtitle: modelData.subtitle
                            property Item avatarItem: AccountAvatar {
                                account: tile.modelData.account || null
                                size: 28
                            }
                            leading: modelData.account ? avatarItem : null
                            trailing: Row {
                                spacing: 4
                                StatusBadge {
                                    anchors.verticalCenter: parent.verticalCenter
                                    status: tile.modelData.status
                                    compact: true
                                }
                                IconAction {
                                    objectName: "openPermalink"
                                    visible: tile.modelData.permalink !== ""
                                    anchors.verticalCenter: parent.verticalCenter
                                    icon: "open_in_new"
                                    tooltip: tile.modelData.tooltip
                                    color: TamberColors.accent
                                    action: () => detail.openPermalink(tile.modelData.permalink)
                                }
                            }
                        }
                    }
                }

                PostSection {
                    objectName: "wentWrongSection"
                    header: "What went wrong"
                    visible: detail.wentWrong !== ""
                    SectionRow {
                        objectName: "wentWrong"
                        index: 0
                        title: detail.wentWrong
                        iconName: "warning"
                        tone: "danger"
                    }
                }

                PostSection {
                    objectName: "reviewSection"
                    header: "Client review"
                    visible: detail.showReview
                    Repeater {
                        model: detail.reviewRows
                        delegate: SectionRow {
                            required property var modelData
                            title: modelData.title
                            subtitle: modelData.subtitle
                            iconName: modelData.icon
                            tone: modelData.tone
                        }
                    }
                }

                PostPreviews {
                    x: 16
                    width: parent.width - 32
                    previews: detail.previews
                }

                Item { width: 1; height: 48 }
            }
        }
    }
}
