import QtQuick
import Marrowby.Theme

// A Material icon by name ("check_circle", "schedule", ...). "edit_circle",
// which the font lacks, is a filled circle with a pencil knocked out of it.
Item {
    id: root

    required property string name
    property real size: 24
    property color color: TamberColors.ink
    // The colour of the pencil inside "edit_circle".
    property color knockout: TamberColors.surface

    readonly property bool _composite: name === "edit_circle"

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        visible: root._composite
        anchors.centerIn: parent
        width: root.size * 0.84
        height: width
        radius: width / 2
        color: root.color
    }

    Text {
        anchors.centerIn: parent
        width: root.size
        height: root.size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: MaterialIcons.family
        font.pixelSize: root._composite ? Math.round(root.size * 0.5) : root.size
        color: root._composite ? root.knockout : root.color
        text: MaterialIcons.glyph(root._composite ? "edit" : root.name)
        textFormat: Text.PlainText
    }
}
