import QtQuick

// A picture cut to fill its box, with rounded corners (a circle when radius
// is half the side). The corners are cut by a shader that reads the picture's
// own texture, where a rounded clip would draw it into a layer first: a pass
// of its own on every change, and under llvmpipe a list of thumbnails or an
// opened photo cost a frame's time of it. The software renderer, which has no
// shaders, draws the picture with square corners.
Item {
    id: root

    property real radius: 0
    property alias source: picture.source
    property alias sourceSize: picture.sourceSize
    property alias asynchronous: picture.asynchronous
    property alias cache: picture.cache
    readonly property alias status: picture.status

    // Not before the window's renderer is known: until then the api reads
    // Unknown, and the shader would be made for nothing.
    readonly property bool _shaded: radius > 0 && GraphicsInfo.api !== GraphicsInfo.Software
                                    && GraphicsInfo.api !== GraphicsInfo.Unknown

    Image {
        id: picture
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        // Shaded, it only hands its texture over.
        opacity: root._shaded ? 0 : 1
    }

    ShaderEffect {
        visible: root._shaded && picture.status === Image.Ready
        anchors.fill: parent
        readonly property var source: picture
        readonly property size size: Qt.size(width, height)
        readonly property real radius: root.radius
        // The middle of the picture, as the crop shows it.
        readonly property rect crop: picture.paintedWidth > 0 && picture.paintedHeight > 0
            ? Qt.rect((1 - width / picture.paintedWidth) / 2, (1 - height / picture.paintedHeight) / 2,
                      width / picture.paintedWidth, height / picture.paintedHeight)
            : Qt.rect(0, 0, 1, 1)
        // None for the software renderer, which has no shaders.
        fragmentShader: root._shaded ? "qrc:/qt/qml/Marrowby/Widgets/shaders/rounded_clip.frag.qsb" : ""
    }
}
