import QtQuick
import Marrowby
import Marrowby.Widgets

// One photo or video of a mock-up or of the post's viewer, filling its
// parent and cut to fill. A photo is drawn from its full-size file; a video
// from its thumbnail, the only picture of it there is (its file is no image).
RoundedClip {
    id: root

    required property var brief
    property string baseUrl: ""
    property real corner: 0

    readonly property bool isVideo: brief ? brief.kind === "video" : false

    anchors.fill: parent
    // A photo rounds its own corners; the square thumbnail is cut here.
    radius: isVideo ? corner : 0

    Item {
        anchors.fill: parent
        clip: root.isVideo

        MediaThumb {
            objectName: "previewPicture"
            anchors.centerIn: parent
            brief: root.brief
            baseUrl: root.baseUrl
            full: !root.isVideo
            size: Math.max(parent.width, parent.height)
            radius: root.isVideo ? 0 : root.corner
        }
    }
}
