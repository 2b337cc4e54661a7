import QtQuick
import Marrowby.Widgets
import Marrowby.Theme

// A client's avatar: picture or initials on a `fill` circle, with a badge dot
// in the client's colour. `client` is null for "All clients", otherwise a map
// with name, color and avatarUrl (or avatar_url).
Item {
    id: root

    property var client: null
    property real size: 36
    // Shared-element transitions match avatars by this tag.
    property string heroTag: ""

    readonly property string name: client ? (client.name || "") : ""
    readonly property string avatarUrl: client ? (client.avatarUrl || client.avatar_url || "") : ""
    readonly property real dotSize: Marks.clientDotSize(size)
    readonly property bool showsPicture: avatarUrl !== "" && picture.status === Image.Ready

    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: client ? name : "All clients"

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: TamberColors.fill
    }

    Icon {
        visible: root.client === null
        anchors.centerIn: parent
        name: "grid_view"
        size: root.size * 0.5
        color: TamberColors.ink
    }

    Text {
        objectName: "initials"
        visible: root.client !== null && !root.showsPicture
        anchors.centerIn: parent
        text: Marks.initials(root.name)
        color: TamberColors.ink
        font.pixelSize: Math.max(1, Math.round(root.size * 0.38))
        font.weight: 600
        font.letterSpacing: 0.2
        textFormat: Text.PlainText
    }

    RoundedImage {
        id: picture
        anchors.fill: parent
        radius: width / 2
        visible: root.avatarUrl !== ""
        source: root.avatarUrl
        sourceSize.width: Math.round(root.size * 3)
        asynchronous: true
        cache: true
    }

    // The badge ring in `card` with the client's dot inside.
    Rectangle {
        objectName: "badge"
        visible: root.client !== null
        width: root.dotSize + 3
        height: width
        radius: width / 2
        // Sticks out by 1 to the right and below.
        x: root.size - width + 1
        y: root.size - height + 1
        color: TamberColors.card

        ClientDot {
            objectName: "badgeDot"
            anchors.centerIn: parent
            size: root.dotSize
            color: root.client ? Marks.clientColor(root.client.color || "") : "transparent"
        }
    }
}
