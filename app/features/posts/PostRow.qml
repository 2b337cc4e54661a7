import QtQuick
import Marrowby.State
import Marrowby.Posts
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// One post in a list: its first photo, client and time, caption, accounts,
// the pending mark, its status and, when it failed, why. A tap opens it, a
// long press or a right click opens the post menu, a sideways drag shows
// quick actions. `post` is the post's record, as the post lists give it.
//
// A busy day makes many rows at once, so a row is cheap to make and to give
// another post: its parts sit at worked-out places (no layouts), and what
// most rows never show (the client, the photo count, the pending mark, the
// failure, the photo itself, the swipe buttons) is made only while shown.
FadeSlideIn {
    id: root

    required property var post
    property bool showClient: false

    readonly property PostRowState rowState: rowState
    readonly property alias swipe: swipe

    width: parent ? parent.width : 0
    implicitHeight: swipe.implicitHeight
    height: implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: rowState.accessibleLabel

    function toneColor(tone) {
        return tone === "danger" ? TamberColors.danger : tone === "gray" ? "#8E8E93" : TamberColors.accent
    }
    function buttons(list) {
        return list.map(b => ({ label: b.label, icon: b.icon, color: root.toneColor(b.tone),
                                 onTap: () => rowState.swipe(root, b.key) }))
    }
    // Skips the entrance (a row that scrolls into view).
    function showNow() { _jump() }
    function openMenu(sceneX, sceneY) {
        PostActions.showPostMenu(root, rowState.post, sceneX, sceneY)
    }

    PostRowState {
        id: rowState
        post: root.post
        showClient: root.showClient
    }

    SwipeActions {
        id: swipe
        width: root.width
        leadingCount: rowState.leadingCount
        trailingCount: rowState.trailingCount
        // Read only once a swipe shows them.
        leading: swipe.open ? root.buttons(rowState.leading) : []
        trailing: swipe.open ? root.buttons(rowState.trailing) : []

        Pressable {
            id: content
            objectName: "postRowContent"
            width: swipe.width
            height: Math.max(56, column.height) + 24
            pressedScale: 0.985
            radius: 0
            tap: () => PostRows.openPost(root, rowState.postId)
            longPress: () => {
                const c = content.mapToItem(null, content.width / 2, content.height / 2)
                root.openMenu(c.x, c.y)
            }
            secondaryTapUp: p => root.openMenu(p.sceneX, p.sceneY)

            Rectangle {
                objectName: "rowTint"
                anchors.fill: parent
                color: rowState.selected && Window.width >= Pages.wideWidth
                       ? Qt.rgba(TamberColors.accent.r, TamberColors.accent.g, TamberColors.accent.b, 0.1)
                       : TamberColors.card
            }

            // The thumbnail: the first photo, or a text mark without one.
            Rectangle {
                visible: rowState.mediaCount === 0
                x: 16
                y: 12
                width: 56
                height: 56
                radius: 10
                color: TamberColors.fill
                RowGlyph {
                    x: 18
                    y: 18
                    name: "subject"
                    size: 20
                    color: TamberColors.inkMuted
                }
            }
            Loader {
                active: rowState.mediaCount > 0
                x: 16
                y: 12
                sourceComponent: Component { PostRowThumb {} }
                onLoaded: item["rowState"] = rowState
            }

            // Client and time, caption, accounts and status, the failure:
            // four lines 4 apart, each part centred on its line's height.
            Item {
                id: column
                x: 84
                y: 12
                width: parent.width - 100
                height: failure.active ? failure.y + failure.height : accounts.y + accounts.height

                Item {
                    id: heading
                    width: parent.width
                    height: Math.max(time.implicitHeight, clientPart.height, countPart.height)

                    Loader {
                        id: clientPart
                        active: rowState.clientShown
                        y: (heading.height - height) / 2
                        sourceComponent: Component { PostRowClient {} }
                        onLoaded: item["rowState"] = rowState
                    }
                    StyledText {
                        id: time
                        objectName: "rowTime"
                        x: clientPart.width
                        y: (heading.height - height) / 2
                        width: Math.max(0, rowState.mediaCount > 1
                                        ? Math.min(implicitWidth, heading.width - x - countPart.width)
                                        : heading.width - x)
                        text: rowState.timeText
                        textStyle: TamberText.caption
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    // How many photos, at the line's end.
                    Loader {
                        id: countPart
                        active: rowState.mediaCount > 1
                        x: heading.width - width
                        y: (heading.height - height) / 2
                        sourceComponent: Component { PostRowMediaCount {} }
                        onLoaded: item["rowState"] = rowState
                    }
                }

                StyledText {
                    id: caption
                    objectName: "rowCaption"
                    y: heading.height + 4
                    width: parent.width
                    text: rowState.captionEmpty ? "No caption" : rowState.captionText
                    textStyle: TamberText.body
                    color: rowState.captionEmpty ? TamberColors.inkMuted : TamberColors.ink
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }

                // The handles take the room the pending mark and the badge leave them.
                Item {
                    id: accounts
                    y: caption.y + caption.height + 4
                    width: parent.width
                    height: Math.max(handleRow.implicitHeight, pendingMark.height, badge.implicitHeight)

                    Item {
                        y: (accounts.height - height) / 2
                        width: Math.max(0, pendingMark.x - (pendingMark.active ? 8 : 0))
                        height: handleRow.implicitHeight
                        clip: true
                        Row {
                            id: handleRow
                            spacing: 8
                            Repeater {
                                model: rowState.handles
                                delegate: Row {
                                    id: handle
                                    required property var modelData
                                    objectName: "rowHandle"
                                    spacing: 4
                                    PlatformGlyph {
                                        anchors.verticalCenter: parent.verticalCenter
                                        platform: handle.modelData.platform
                                        size: 12
                                        color: TamberColors.inkMuted
                                    }
                                    StyledText {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: Math.min(implicitWidth, 110)
                                        text: "@" + handle.modelData.handle
                                        textStyle: TamberText.footnote
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                    }
                                }
                            }
                        }
                    }
                    Loader {
                        id: pendingMark
                        active: rowState.pending
                        x: badge.x - (active ? 8 + 14 : 0)
                        y: (accounts.height - height) / 2
                        sourceComponent: Item {
                            id: mark
                            objectName: "pendingMark"
                            implicitWidth: 14
                            implicitHeight: 14
                            RowGlyph {
                                name: "cloud_upload"
                                size: 14
                                color: TamberColors.inkMuted
                            }
                            HoverHandler { id: pendingHover }
                            LazyToolTip {
                                target: mark
                                shown: pendingHover.hovered
                                text: "Waiting to sync"
                            }
                        }
                    }
                    StatusBadge {
                        id: badge
                        // A whole pixel's width from the end, as a layout puts it.
                        x: accounts.width - Math.ceil(width)
                        y: (accounts.height - height) / 2
                        status: rowState.status
                    }
                }

                Loader {
                    id: failure
                    active: rowState.failureText !== ""
                    y: accounts.y + accounts.height + 4
                    width: parent.width
                    sourceComponent: Component { PostRowFailure {} }
                    onLoaded: item["rowState"] = rowState
                }
            }
        }
    }
}
