import QtQuick

// A RoundedClip's mask: its clip's layer makes it beside the clipped content
// (so the clip is its parent), and it draws that layer with the corners cut.
ShaderEffect {
    readonly property RoundedClip clip: parent as RoundedClip

    property size size: Qt.size(width, height)
    property real radius: clip ? clip.radius : 0

    fragmentShader: "qrc:/qt/qml/Marrowby/Widgets/shaders/rounded_clip.frag.qsb"
}
