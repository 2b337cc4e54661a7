import QtQuick
import Marrowby.Motion
import Marrowby.Widgets
import Marrowby.Theme

// A photo or video of the server's media store. `brief` is a map with kind,
// storageKey and thumbKey (or storage_key, thumb_key); `baseUrl` is the
// server's address. Fetched without headers, as the store allows.
Item {
    id: root

    required property var brief
    property string baseUrl: ""
    property real size: 64
    property real radius: 8
    property bool full: false

    readonly property string mediaKey: brief ? Marks.mediaKey(brief, full) : ""
    readonly property string source: Marks.mediaUrl(baseUrl, mediaKey)
    readonly property bool isVideo: brief ? brief.kind === "video" : false
    readonly property bool failed: picture.status === Image.Error
    readonly property bool placeholder: mediaKey === ""

    width: full ? (parent ? parent.width : size) : size
    height: full ? (parent ? parent.height : size) : size

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: TamberColors.fill
    }

    Icon {
        objectName: "filmPlaceholder"
        visible: root.placeholder
        anchors.centerIn: parent
        name: "movie"
        size: 0.4 * root.size
        color: TamberColors.inkMuted
    }

    Icon {
        objectName: "failedPlaceholder"
        visible: !root.placeholder && root.failed
        anchors.centerIn: parent
        name: "photo"
        size: 0.4 * root.size
        color: TamberColors.inkFaint
    }

    // The last picture stays on screen while the next address loads.
    RoundedImage {
        id: previous
        anchors.fill: parent
        radius: root.radius
        visible: picture.status === Image.Loading && source !== ""
        asynchronous: true
        sourceSize.width: picture.sourceSize.width
    }

    RoundedImage {
        id: picture
        objectName: "picture"
        anchors.fill: parent
        radius: root.radius
        visible: !root.placeholder && !root.failed
        source: root.source
        asynchronous: true
        sourceSize.width: root.full ? undefined : Math.round(root.size * Screen.devicePixelRatio)
        property bool _fadeNext: false
        property string _lastReady: ""
        onSourceChanged: previous.source = _lastReady
        onStatusChanged: {
            if (status === Image.Ready)
                _lastReady = source
            if (status === Image.Loading) {
                _fadeNext = true
            } else if (status === Image.Ready && _fadeNext) {
                _fadeNext = false
                fadeIn.restart()
            }
        }
        NumberAnimation on opacity {
            id: fadeIn
            running: false
            from: 0
            to: 1
            duration: Motion.of(280)
        }
    }

    // A solid white play triangle in the lower right corner, made for videos
    // only: a list shows a thumbnail a row, and most are photos.
    Loader {
        active: root.isVideo
        x: root.width - 14 - 4
        y: root.height - 14 - 4
        sourceComponent: Canvas {
            objectName: "playMark"
            width: 14
            height: 14
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.fillStyle = "white"
                ctx.beginPath()
                ctx.moveTo(2, 1)
                ctx.lineTo(13, 7)
                ctx.lineTo(2, 13)
                ctx.closePath()
                ctx.fill()
            }
        }
    }
}
