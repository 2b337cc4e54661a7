import QtQuick
import Marrowby.State
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets
import Marrowby.Composer

// How the post will look on each of its accounts: a header with a switch
// between accounts (from two on), then the chosen account's mock-up.
Item {
    id: root
    objectName: "postPreviews"

    // From PostDetailState.previews.
    required property var previews
    property int selectedIndex: 0

    readonly property int shownIndex: Math.max(0, Math.min(selectedIndex, previews.length - 1))

    visible: previews.length > 0
    height: visible ? column.implicitHeight + 16 : 0

    Column {
        id: column
        width: parent.width
        spacing: 12

        Item {
            width: parent.width
            height: Math.max(32, label.implicitHeight)
            StyledText {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                x: 16
                text: "PREVIEW"
                textStyle: TamberText.caption
            }
            Segmented {
                objectName: "previewSegments"
                visible: root.previews.length >= 2
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - label.implicitWidth - 40)
                value: root.shownIndex
                segments: root.previews.map((p, i) => ({ key: i, label: "@" + p.handle }))
                pick: key => root.selectedIndex = key
            }
        }

        // One mock-up per account, keyed by its id; the shown one fades in
        // over the one it replaces. Only the shown one (and the one fading
        // out) is built, and only its platform's view, off the frame.
        Item {
            id: stage
            objectName: "previewStage"
            width: Math.min(400, parent.width)
            anchors.horizontalCenter: parent.horizontalCenter
            height: mockups.count > 0 && mockups.itemAt(root.shownIndex) ? mockups.itemAt(root.shownIndex).height : 0

            Repeater {
                id: mockups
                model: root.previews
                delegate: Item {
                    id: mockup
                    required property var modelData
                    required property int index
                    readonly property bool instagram: modelData.platform === "instagram"
                    objectName: "previewMockup-" + modelData.accountId
                    width: parent ? parent.width : 0
                    height: view.height
                    readonly property bool current: index === root.shownIndex
                    opacity: current ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: Motion.of(280) } }

                    Loader {
                        id: view
                        width: mockup.width
                        active: mockup.visible
                        asynchronous: true
                        sourceComponent: mockup.instagram ? instagramView : xView
                    }
                    Binding {
                        target: view.item
                        property: "entry"
                        value: mockup.modelData
                        when: view.item !== null
                    }

                    // A mock-up of one entry of `previews`, set on it once it is made.
                    Component {
                        id: instagramView
                        InstagramPreview {
                            id: instagram
                            property var entry: ({})
                            objectName: "instagramPreview"
                            handle: instagram.entry.handle || ""
                            caption: instagram.entry.text || ""
                            media: instagram.entry.media || []
                            igFormat: instagram.entry.igFormat || "feed"
                            baseUrl: AppState.settingsProvider.serverUrl
                        }
                    }
                    Component {
                        id: xView
                        XPreview {
                            id: x
                            property var entry: ({})
                            objectName: "xPreview"
                            handle: x.entry.handle || ""
                            displayName: x.entry.displayName || ""
                            caption: x.entry.text || ""
                            media: x.entry.media || []
                            thread: x.entry.thread || []
                            baseUrl: AppState.settingsProvider.serverUrl
                        }
                    }
                }
            }
        }
    }
}
