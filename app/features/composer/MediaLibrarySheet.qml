import QtQuick
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The media library sheet's content: the client's uploaded photos and
// videos in a grid, picked in order and numbered. Opened by
// MediaLibrary.showMediaLibrary, which hands it the state; "Add" closes the
// sheet with true, "Cancel" without a value.
Item {
    id: root

    required property var library
    // Set by the adaptive sheet that shows this view.
    property var sheet: null
    // The server address the thumbnails are fetched from.
    property string baseUrl: ""

    readonly property real gap: 2
    readonly property real tileMax: 140

    implicitWidth: 720
    implicitHeight: 640

    SheetHeader {
        id: header
        title: "Library"
        subtitle: root.library ? root.library.subtitle : ""
        leading: TextAction {
            objectName: "cancelButton"
            label: "Cancel"
            action: () => { if (root.sheet) root.sheet.done(undefined) }
        }
        trailing: TextAction {
            objectName: "addButton"
            label: "Add"
            bold: true
            action: root.library && root.library.selectedCount > 0
                    ? () => { if (root.sheet) root.sheet.done(true) } : null
        }
    }

    Item {
        id: body
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: root.width

        EmptyState {
            objectName: "errorState"
            visible: root.library && root.library.error !== ""
            anchors.fill: parent
            icon: "wifi_off"
            title: "Can't load the library"
            message: root.library ? root.library.error : ""
            actionLabel: "Try again"
            action: () => root.library.retry()
        }

        Grid {
            id: loadingGrid
            objectName: "loadingGrid"
            visible: root.library && root.library.loading
            columns: 4
            spacing: root.gap
            readonly property real tile: (body.width - 3 * root.gap) / 4
            Repeater {
                model: 6
                Skeleton {
                    width: loadingGrid.tile
                    height: loadingGrid.tile
                    radius: 0
                }
            }
        }

        EmptyState {
            objectName: "emptyState"
            visible: root.library && root.library.loaded && root.library.count === 0
            anchors.fill: parent
            icon: "photo_library"
            title: "No media yet"
            message: "Photos and videos you upload for this client appear here."
        }

        GridView {
            id: grid
            objectName: "libraryGrid"
            visible: root.library && root.library.loaded && root.library.count > 0
            // Each cell is a tile and the gap after it; the last column's gap
            // lies past the sheet's edge, so the columns fill the width.
            anchors.fill: parent
            anchors.rightMargin: -root.gap
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.library && root.library.loaded ? root.library : null
            // As many columns as fit at most 140 wide each, gaps of 2.
            readonly property int columns: Math.max(1, Math.ceil(width / (root.tileMax + root.gap)))
            // A hair under the exact share, so rounding never drops a column.
            cellWidth: width / columns - 0.001
            cellHeight: cellWidth
            readonly property real tile: cellWidth - root.gap

            delegate: Pressable {
                id: tile
                objectName: "libraryTile"
                required property string mediaId
                required property var brief
                required property int number
                required property bool selected
                required property string label

                width: grid.tile
                height: grid.tile
                radius: 0
                pressedScale: 0.95
                semanticLabel: label
                tap: () => root.library.toggle(mediaId)
                Accessible.checkable: true
                Accessible.checked: selected

                MediaThumb {
                    brief: tile.brief
                    baseUrl: root.baseUrl
                    size: grid.tile
                    radius: 0
                }

                Item {
                    anchors.fill: parent
                    opacity: tile.selected ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: Motion.of(200) } }

                    Rectangle {
                        anchors.fill: parent
                        color: Qt.rgba(1, 1, 1, 0.25)
                    }
                    Rectangle {
                        objectName: "selectionNumber"
                        // Left of a video's play mark, which has the corner.
                        x: parent.width - width - 6 - (tile.brief && tile.brief.kind === "video" ? 20 : 0)
                        y: parent.height - height - 6
                        width: 22
                        height: 22
                        radius: 11
                        color: TamberColors.accent
                        StyledText {
                            id: numberText
                            anchors.centerIn: parent
                            // Kept while fading out, so the number does not vanish first.
                            property int shown: 0
                            text: String(shown)
                            textStyle: TamberText.caption.withSize(12).withWeight(600).withColor("white")
                            Component.onCompleted: shown = tile.number
                            Connections {
                                target: tile
                                function onNumberChanged() { if (tile.number > 0) numberText.shown = tile.number }
                            }
                        }
                    }
                }
            }
        }
    }
}
