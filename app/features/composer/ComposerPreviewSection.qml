import QtQuick
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The preview of the post on one platform of the selected accounts, with a
// switch between the platforms when there are several.
Column {
    id: root

    required property var composer
    property string baseUrl: ""

    readonly property string platform: composer.previewPlatform
    readonly property var account: composer.previewAccount

    objectName: "previewSection"
    spacing: 12

    Item {
        width: parent.width
        height: 32
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Preview"
            textStyle: TamberText.bodyStrong
        }
        Segmented {
            objectName: "platformSwitch"
            visible: root.composer.platforms.length >= 2
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 200
            value: root.platform
            segments: root.composer.platforms.map(p => ({ key: p, label: Marks.platformLabel(p) }))
            pick: key => { root.composer.previewPlatform = key }
        }
    }

    Item {
        id: stage
        width: Math.min(400, parent.width)
        anchors.horizontalCenter: parent.horizontalCenter
        height: root.platform === "instagram" ? instagram.height : xView.height
        Behavior on height { NumberAnimation { duration: Motion.of(280); easing: Curves.easeOut } }

        InstagramPreview {
            id: instagram
            objectName: "instagramPreview"
            width: stage.width
            opacity: root.platform === "instagram" ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: Motion.of(280) } }
            handle: root.account.handle || ""
            caption: root.account.caption || ""
            media: root.composer.media.readyMedia
            igFormat: root.account.igFormat || "feed"
            baseUrl: root.baseUrl
        }

        XPreview {
            id: xView
            objectName: "xPreview"
            width: stage.width
            opacity: root.platform !== "instagram" ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: Motion.of(280) } }
            handle: root.account.handle || ""
            displayName: root.account.displayName || ""
            caption: root.account.caption || ""
            media: root.composer.media.readyMedia
            thread: root.composer.previewThread
            baseUrl: root.baseUrl
        }
    }

    // A preview is one per platform: coming back to Instagram starts at the first item.
    onPlatformChanged: if (platform === "instagram") instagram.page = 0
}
