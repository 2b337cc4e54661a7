import QtQuick
import Marrowby.Widgets

// One photo or video of a mock-up or of the post's viewer, filling its
// parent and cut to fill. A photo is drawn from its full-size file; a video
// from its thumbnail, the only picture of it there is (its file is no image),
// decoded at the box's longer side.
MediaThumb {
    id: root

    readonly property bool video: brief ? brief.kind === "video" : false

    objectName: "previewPicture"
    full: !video
    size: parent ? Math.max(parent.width, parent.height) : 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    radius: 0
}
