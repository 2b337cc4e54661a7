import QtQuick
import QtQuick.Layouts
import Marrowby.State
import Marrowby.Posts
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// One post in a list: its first photo, client and time, caption, accounts,
// the pending mark, its status and, when it failed, why. A tap opens it, a
// long press or a right click opens the post menu, a sideways drag shows
// quick actions. `post` is the post's record, as the post lists give it.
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
        leading: root.buttons(rowState.leading)
        trailing: root.buttons(rowState.trailing)

        Pressable {
            id: content
            objectName: "postRowContent"
            width: swipe.width
            height: layout.implicitHeight + 24
            pressedScale: 0.985
            radius: 0
            tap: () => PostRows.openPost(root, rowState.postId)
            longPress: () => {
                const c = content.mapToItem(null, content.width / 2, content.height / 2)
                root.openMenu(c.x, c.y)
            }
            secondaryTapUp: p => root.openMenu(p.sceneX, p.sceneY)

            Rectangle {
                anchors.fill: parent
                color: rowState.selected && Window.width >= Pages.wideWidth
                       ? Qt.rgba(TamberColors.accent.r, TamberColors.accent.g, TamberColors.accent.b, 0.1)
                       : TamberColors.card
            }

            RowLayout {
                id: layout
                x: 16
                y: 12
                width: parent.width - 32
                spacing: 12

                Item {
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 56

                    MediaThumb {
                        objectName: "rowThumb"
                        visible: rowState.mediaCount > 0
                        brief: rowState.firstMedia || null
                        baseUrl: AppState.settingsProvider.serverUrl
                        size: 56
                        radius: 10
                    }
                    Rectangle {
                        visible: rowState.mediaCount === 0
                        anchors.fill: parent
                        radius: 10
                        color: TamberColors.fill
                        Icon {
                            anchors.centerIn: parent
                            name: "subject"
                            size: 20
                            color: TamberColors.inkMuted
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 4

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 0

                        ClientDot {
                            visible: rowState.clientShown
                            size: 8
                            color: Marks.clientColor(rowState.clientColor)
                            Layout.rightMargin: 6
                        }
                        StyledText {
                            objectName: "rowClient"
                            visible: rowState.clientShown
                            text: rowState.clientName
                            textStyle: TamberText.caption.withWeight(600).withColor(TamberColors.ink)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Layout.maximumWidth: 160
                        }
                        StyledText {
                            visible: rowState.clientShown
                            text: "  ·  "
                            textStyle: TamberText.caption
                        }
                        StyledText {
                            objectName: "rowTime"
                            text: rowState.timeText
                            textStyle: TamberText.caption
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Layout.fillWidth: rowState.mediaCount <= 1
                        }
                        Item {
                            visible: rowState.mediaCount > 1
                            Layout.fillWidth: true
                            Layout.preferredHeight: 1
                        }
                        Icon {
                            visible: rowState.mediaCount > 1
                            name: "filter_none"
                            size: 12
                            color: TamberColors.inkMuted
                        }
                        StyledText {
                            objectName: "rowMediaCount"
                            visible: rowState.mediaCount > 1
                            text: " " + rowState.mediaCount
                            textStyle: TamberText.footnote
                        }
                    }

                    StyledText {
                        objectName: "rowCaption"
                        Layout.fillWidth: true
                        text: rowState.captionEmpty ? "No caption" : rowState.captionText
                        textStyle: TamberText.body
                        color: rowState.captionEmpty ? TamberColors.inkMuted : TamberColors.ink
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        // The handles take the room the badge leaves them.
                        Item {
                            Layout.fillWidth: true
                            Layout.preferredHeight: handleRow.implicitHeight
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
                        Item {
                            id: pendingMark
                            objectName: "pendingMark"
                            visible: rowState.pending
                            Layout.preferredWidth: 14
                            Layout.preferredHeight: 14
                            Icon {
                                anchors.centerIn: parent
                                name: "cloud_upload"
                                size: 14
                                color: TamberColors.inkMuted
                            }
                            HoverHandler { id: pendingHover }
                            LazyToolTip {
                                target: pendingMark
                                shown: pendingHover.hovered
                                text: "Waiting to sync"
                            }
                        }
                        StatusBadge {
                            status: rowState.status
                        }
                    }

                    StyledText {
                        objectName: "rowFailure"
                        visible: rowState.failureText !== ""
                        Layout.fillWidth: true
                        text: rowState.failureText
                        textStyle: TamberText.caption
                        color: TamberColors.danger
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
