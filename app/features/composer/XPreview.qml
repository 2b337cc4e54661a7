import QtQuick
import Marrowby.Composer
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// A post on X as its audience sees it, with the further parts of its thread
// under it, joined by connector lines. Drawn from the text and media alone.
Item {
    id: root

    // Without the "@".
    required property string handle
    property string displayName: ""
    required property string caption
    // Maps {media_id, position, crop, item}, in order.
    property var media: []
    // The further parts of the thread, in order.
    property var thread: []
    property string baseUrl: ""

    readonly property var entries: {
        const list = [{ text: caption, media: media || [] }]
        for (const part of (thread || []))
            list.push({ text: part, media: [] })
        return list
    }

    implicitWidth: 400
    implicitHeight: column.height + 12
    height: implicitHeight

    Accessible.role: Accessible.Grouping
    Accessible.name: "X preview"

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: TamberColors.card
        border.width: 0.5
        border.color: TamberColors.hairline
    }

    Column {
        id: column
        x: 12
        y: 12
        width: root.width - 24

        Repeater {
            model: root.entries
            delegate: Item {
                id: entry
                objectName: "entry"
                required property var modelData
                required property int index
                readonly property bool connects: index < root.entries.length - 1
                readonly property var items: modelData.media

                width: column.width
                height: content.height + 12

                Rectangle {
                    id: avatar
                    width: 36
                    height: 36
                    radius: 18
                    color: TamberColors.fill
                    StyledText {
                        objectName: "avatarInitial"
                        anchors.centerIn: parent
                        text: Marks.handleInitial(root.handle)
                        textStyle: TamberText.callout.withColor(TamberColors.ink)
                    }
                }

                Rectangle {
                    objectName: "connector"
                    visible: entry.connects
                    x: avatar.width / 2 - 1
                    y: avatar.height + 4
                    width: 2
                    height: Math.max(0, entry.height - y - 4)
                    color: TamberColors.hairline
                }

                Column {
                    id: content
                    x: avatar.width + 10
                    width: entry.width - x
                    spacing: 0

                    StyledText {
                        objectName: "header"
                        width: parent.width
                        text: Previews.xHeader(root.displayName, root.handle, TamberColors.inkMuted)
                        textFormat: Text.StyledText
                        textStyle: TamberText.callout.withColor(TamberColors.ink)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Item { width: 1; height: 2 }
                    StyledText {
                        objectName: "body"
                        visible: entry.modelData.text !== ""
                        width: parent.width
                        text: Previews.richText(entry.modelData.text, TamberColors.accent)
                        textFormat: Text.StyledText
                        textStyle: TamberText.callout.withColor(TamberColors.ink)
                        wrapMode: Text.Wrap
                        verticalAlignment: Text.AlignTop
                    }
                    Item { width: 1; height: 8; visible: entry.items.length > 0 }
                    RoundedClip {
                        objectName: "mediaBlock"
                        visible: entry.items.length > 0
                        radius: 14
                        width: parent.width
                        height: !visible ? 0
                              : entry.items.length === 1 ? width / Previews.xSingleAspect(entry.items[0].crop, entry.items[0].item || ({}))
                              : width * 9 / 16

                        Item {
                            anchors.fill: parent
                            visible: entry.items.length === 1
                            PreviewPicture {
                                brief: entry.items.length === 1 ? entry.items[0].item : null
                                baseUrl: root.baseUrl
                            }
                        }

                        Grid {
                            visible: entry.items.length >= 2
                            columns: 2
                            spacing: 0
                            Repeater {
                                model: entry.items.length >= 2 ? entry.items.slice(0, 4) : []
                                delegate: Item {
                                    objectName: "gridCell"
                                    required property var modelData
                                    width: content.width / 2
                                    height: width / (entry.items.length === 2 ? 0.89 : 1.78)
                                    clip: true
                                    MediaThumb {
                                        anchors.centerIn: parent
                                        brief: parent.modelData.item
                                        baseUrl: root.baseUrl
                                        size: Math.max(parent.width, parent.height, 200)
                                        radius: 0
                                    }
                                }
                            }
                        }
                    }
                    Item { width: 1; height: 8 }
                    Row {
                        width: parent.width
                        spacing: (width - 5 * 16) / 4
                        Icon { name: "chat_bubble_outline"; size: 16; color: TamberColors.inkMuted }
                        Icon { name: "repeat"; size: 16; color: TamberColors.inkMuted }
                        Icon { name: "favorite_border"; size: 16; color: TamberColors.inkMuted }
                        Icon { name: "bar_chart"; size: 16; color: TamberColors.inkMuted }
                        Icon { name: "ios_share"; size: 16; color: TamberColors.inkMuted }
                    }
                }
            }
        }
    }
}
