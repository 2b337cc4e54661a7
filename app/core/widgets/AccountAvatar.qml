import QtQuick
import Marrowby.Theme
import Marrowby.Widgets

// A social account's avatar with its platform's glyph as a badge. `account`
// is a map with platform, handle and avatarUrl (or avatar_url).
Item {
    id: root

    required property var account
    property real size: 36

    readonly property string handle: account ? (account.handle || "") : ""
    readonly property string platform: account ? (account.platform || "") : ""
    readonly property string avatarUrl: account ? (account.avatarUrl || account.avatar_url || "") : ""

    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: "@" + handle

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: TamberColors.fill
    }

    Text {
        objectName: "initial"
        visible: root.avatarUrl === ""
        anchors.centerIn: parent
        text: Marks.handleInitial(root.handle)
        color: TamberColors.ink
        font.pixelSize: Math.max(1, Math.round(root.size * 0.42))
        font.weight: 600
        textFormat: Text.PlainText
    }

    RoundedImage {
        anchors.fill: parent
        radius: width / 2
        visible: root.avatarUrl !== ""
        source: root.avatarUrl
        sourceSize.width: Math.round(root.size * 3)
        asynchronous: true
    }

    Rectangle {
        objectName: "badge"
        width: root.size * 0.42 + 3
        height: width
        radius: width / 2
        x: root.size - width + 3
        y: root.size - height + 3
        color: TamberColors.card

        PlatformGlyph {
            anchors.centerIn: parent
            platform: root.platform
            size: root.size * 0.42
            color: TamberColors.ink
        }
    }
}
