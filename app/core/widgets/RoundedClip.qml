import QtQuick

// Clips its content to rounded corners (a circle when radius is half the side).
// Needs a GPU scene graph; the software renderer draws the content unclipped.
Item {
    id: root

    property real radius: 0
    default property alias content: holder.data

    // Not before the window's renderer is known: until then the api reads
    // Unknown, and the mask would be made for nothing.
    readonly property bool _masked: radius > 0 && GraphicsInfo.api !== GraphicsInfo.Software
                                    && GraphicsInfo.api !== GraphicsInfo.Unknown

    Item {
        id: holder
        anchors.fill: parent
        layer.enabled: root._masked
        // The corners are cut in the shader (shaders/rounded_clip.frag).
        layer.effect: ShaderEffect {
            property size size: Qt.size(width, height)
            property real radius: root.radius
            property rect crop: Qt.rect(0, 0, 1, 1)
            fragmentShader: "qrc:/qt/qml/Marrowby/Widgets/shaders/rounded_clip.frag.qsb"
        }
    }
}
