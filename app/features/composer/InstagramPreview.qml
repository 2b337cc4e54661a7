import QtQuick
import Marrowby.Composer
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// A post as Instagram's audience sees it: a feed post, or a reel or story
// drawn upright with its badge. Drawn from the text and media alone.
Item {
    id: root

    // Without the "@".
    required property string handle
    required property string caption
    // Maps {media_id, position, crop, item}, in order.
    property var media: []
    // "feed", "reel" or "story"; anything else is a feed post.
    property string igFormat: "feed"
    // The server address the media are fetched from.
    property string baseUrl: ""

    // The media item on screen.
    property int page: 0

    readonly property bool vertical: igFormat === "story" || igFormat === "reel"
    readonly property int mediaCount: media ? media.length : 0
    readonly property real mediaAspect: vertical ? 0.5625
        : mediaCount > 0 ? Previews.aspectFor(media[0].crop, media[0].item || ({})) : 1.0

    implicitWidth: 400
    implicitHeight: column.height
    height: implicitHeight

    Accessible.role: Accessible.Grouping
    Accessible.name: "Instagram preview"

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: TamberColors.card
    }

    RoundedClip {
        anchors.fill: parent
        radius: 20

        Column {
            id: column
            width: root.width

            // Header.
            Item {
                width: parent.width
                height: 28 + 24

                Rectangle {
                    id: avatar
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    height: 28
                    radius: 14
                    color: TamberColors.fill
                    StyledText {
                        objectName: "avatarInitial"
                        anchors.centerIn: parent
                        text: Marks.handleInitial(root.handle)
                        textStyle: TamberText.footnote.withColor(TamberColors.ink)
                    }
                }
                StyledText {
                    anchors.left: avatar.right
                    anchors.leftMargin: 8
                    anchors.right: more.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.handle
                    textStyle: TamberText.callout.withColor(TamberColors.ink).withWeight(600)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Icon {
                    id: more
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    name: "more_horiz"
                    size: 18
                    color: TamberColors.ink
                }
            }

            // Media area.
            Item {
                id: area
                objectName: "mediaArea"
                width: parent.width
                height: width / root.mediaAspect

                Rectangle {
                    anchors.fill: parent
                    visible: root.mediaCount === 0
                    color: TamberColors.fill
                    StyledText {
                        anchors.centerIn: parent
                        text: "Add a photo or video"
                        textStyle: TamberText.caption
                    }
                }

                ListView {
                    id: pager
                    objectName: "pager"
                    anchors.fill: parent
                    visible: root.mediaCount > 0
                    orientation: ListView.Horizontal
                    snapMode: ListView.SnapOneItem
                    highlightRangeMode: ListView.StrictlyEnforceRange
                    // Its unseen highlight takes a new width at once (see RowList).
                    highlightResizeDuration: 0
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    model: root.media
                    onCurrentIndexChanged: if (count > 0) root.page = currentIndex
                    // A new media list keeps the page shown, as far as it still exists.
                    onCountChanged: if (count > 0) currentIndex = Math.min(root.page, count - 1)
                    delegate: Item {
                        required property var modelData
                        width: pager.width
                        height: pager.height
                        PreviewPicture {
                            brief: parent.modelData.item
                            baseUrl: root.baseUrl
                        }
                    }
                }

                Rectangle {
                    objectName: "formatBadge"
                    visible: root.vertical
                    x: 8
                    y: 8
                    width: badgeText.implicitWidth + 16
                    height: badgeText.implicitHeight + 6
                    radius: 6
                    color: Qt.rgba(0, 0, 0, 0.54)
                    StyledText {
                        id: badgeText
                        anchors.centerIn: parent
                        text: root.igFormat === "story" ? "Story" : "Reel"
                        textStyle: TamberText.caption.withSize(11).withWeight(600).withColor("white")
                    }
                }
            }

            // Action row.
            Item {
                objectName: "actionRow"
                visible: !root.vertical
                width: parent.width
                height: visible ? 8 + 24 : 0

                Row {
                    id: leftIcons
                    x: 12
                    y: 8
                    spacing: 12
                    Icon { name: "favorite_border"; size: 22; color: TamberColors.ink }
                    Icon { name: "chat_bubble_outline"; size: 21; color: TamberColors.ink; anchors.verticalCenter: parent.verticalCenter }
                    Icon { name: "send"; size: 21; color: TamberColors.ink; anchors.verticalCenter: parent.verticalCenter }
                }

                Row {
                    objectName: "pageDots"
                    visible: root.mediaCount >= 2
                    // Centred in the space between the left icons and the bookmark.
                    x: leftIcons.x + leftIcons.width + (bookmark.x - leftIcons.x - leftIcons.width - width) / 2
                    anchors.verticalCenter: leftIcons.verticalCenter
                    Repeater {
                        model: root.mediaCount >= 2 ? root.mediaCount : 0
                        delegate: Item {
                            required property int index
                            width: 10
                            height: 6
                            Rectangle {
                                objectName: "pageDot"
                                x: 2
                                width: 6
                                height: 6
                                radius: 3
                                color: parent.index === root.page ? TamberColors.accent : TamberColors.inkFaint
                            }
                        }
                    }
                }

                Icon {
                    id: bookmark
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: leftIcons.verticalCenter
                    name: "bookmark_border"
                    size: 21
                    color: TamberColors.ink
                }
            }

            // Caption.
            Item {
                visible: !root.vertical
                width: parent.width
                height: visible ? captionText.height + 24 : 0
                StyledText {
                    id: captionText
                    objectName: "caption"
                    x: 12
                    y: 12
                    width: parent.width - 24
                    text: Previews.captionWithHandle(root.handle, root.caption)
                    textFormat: Text.StyledText
                    textStyle: TamberText.callout.withColor(TamberColors.ink)
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignTop
                }
            }
        }
    }

    // The outline, over the clipped content.
    Rectangle {
        anchors.fill: parent
        radius: 20
        color: "transparent"
        border.width: 0.5
        border.color: TamberColors.hairline
    }
}
