import QtQuick
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The composer's media strip: one tile per attachment in strip order (ready
// ones dragged along to reorder), then the "Add" and "Library" tiles.
Item {
    id: root

    required property var composer
    property string baseUrl: ""

    readonly property real tileSize: 92
    readonly property real gap: 10

    signal libraryAsked()

    height: 118

    RowList {
        id: strip
        objectName: "mediaStrip"
        anchors.fill: parent
        orientation: ListView.Horizontal
        spacing: root.gap
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentWidth > width
        model: root.composer.media.attachments
        moveDisplaced: Transition { NumberAnimation { property: "x"; duration: Motion.of(280); easing: Curves.spring } }
        displaced: Transition { NumberAnimation { property: "x"; duration: Motion.of(280); easing: Curves.spring } }

        delegate: Item {
            id: tile
            objectName: "attachmentTile"
            required property var model
            required property int index
            readonly property bool ready: model.state === "ready"
            readonly property bool isImage: model.kind === "image"
            readonly property string crop: model.crop || "4:5"

            width: root.tileSize
            height: strip.height
            z: drag.active ? 2 : 0

            DragHandler {
                id: drag
                enabled: tile.ready
                target: null
                yAxis.enabled: false
                // The last move while held; the handler may reset its own on release.
                property real dx: 0
                onTranslationChanged: if (active) dx = translation.x
                onActiveChanged: {
                    if (active) {
                        dx = 0
                        return
                    }
                    const step = root.tileSize + root.gap
                    const to = Math.max(0, Math.min(strip.count - 1, tile.index + Math.round(dx / step)))
                    if (to !== tile.index)
                        root.composer.media.moveAttachment(tile.index, to)
                }
            }

            Item {
                id: face
                width: root.tileSize
                height: root.tileSize
                y: 7
                scale: drag.active ? 1.06 : 1
                transform: Translate { x: drag.active ? drag.dx : 0 }
                Behavior on scale { NumberAnimation { duration: Motion.of(200); easing: Curves.spring } }

                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: TamberColors.fill
                }
                MediaThumb {
                    visible: tile.ready
                    brief: tile.ready ? tile.model.item : null
                    baseUrl: root.baseUrl
                    size: root.tileSize
                    radius: 12
                }

                ProgressRing {
                    objectName: "uploadRing"
                    visible: tile.model.state === "uploading"
                    anchors.centerIn: parent
                    size: 28
                    stroke: 3
                    progress: tile.model.progress
                }

                IconAction {
                    objectName: "retryUpload"
                    visible: tile.model.state === "failed"
                    anchors.centerIn: parent
                    icon: "refresh"
                    tooltip: "Retry upload"
                    action: () => root.composer.media.retryUpload(tile.index)
                }

                // Remove: a white cross on a dark circle at the top right corner.
                Pressable {
                    objectName: "removeAttachment"
                    x: parent.width - width + 6
                    y: -6
                    width: 22
                    height: 22
                    radius: 11
                    pressedScale: 0.9
                    semanticLabel: "Remove"
                    tap: () => root.composer.media.removeAttachment(tile.index)
                    Rectangle {
                        width: 22
                        height: 22
                        radius: 11
                        color: Qt.rgba(0, 0, 0, 0.62)
                        border.width: 1.5
                        border.color: TamberColors.raised
                        Icon {
                            anchors.centerIn: parent
                            name: "close"
                            size: 14
                            color: "white"
                        }
                    }
                }
            }

            Pressable {
                objectName: "cropLabel"
                visible: tile.ready && tile.isImage && !drag.active
                anchors.horizontalCenter: parent.horizontalCenter
                y: face.y + root.tileSize + 1
                width: cropText.implicitWidth + 12
                height: 18
                radius: 6
                semanticLabel: "Crop " + tile.crop + ". Change crop"
                tap: () => root.composer.media.cycleCrop(tile.index)
                StyledText {
                    id: cropText
                    anchors.centerIn: parent
                    text: "Crop " + tile.crop
                    textStyle: TamberText.footnote.withColor(TamberColors.accent).withWeight(500)
                }
            }
        }

        footer: Item {
            width: root.tileSize + (strip.count > 0 ? root.gap : 0)
            height: strip.height
            Column {
                x: strip.count > 0 ? root.gap : 0
                y: 7
                spacing: 4
                opacity: root.composer.hasClient ? 1 : 0.45

                AddTile {
                    objectName: "addTile"
                    height: 58
                    icon: "add"
                    iconSize: 24
                    label: "Add"
                    semanticLabel: "Add photos or videos"
                    tap: root.composer.hasClient ? () => root.composer.media.pickFiles() : null
                }
                AddTile {
                    objectName: "libraryTile"
                    height: 30
                    icon: "photo_library"
                    iconSize: 15
                    label: "Library"
                    small: true
                    semanticLabel: "Choose from library"
                    tap: root.composer.hasClient ? () => root.libraryAsked() : null
                }
            }
        }
    }

    component AddTile: Pressable {
        id: addTile
        required property string icon
        required property string label
        property real iconSize: 24
        property bool small: false
        width: root.tileSize
        radius: 12
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.width: 1
            border.color: TamberColors.hairline
        }
        Column {
            visible: !addTile.small
            anchors.centerIn: parent
            spacing: 2
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: addTile.icon
                size: addTile.iconSize
                color: TamberColors.ink
            }
            StyledText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: addTile.label
                textStyle: TamberText.footnote.withColor(TamberColors.ink)
            }
        }
        Row {
            visible: addTile.small
            anchors.centerIn: parent
            spacing: 5
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: addTile.icon
                size: addTile.iconSize
                color: TamberColors.ink
            }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                text: addTile.label
                textStyle: TamberText.footnote.withColor(TamberColors.ink)
            }
        }
    }
}
