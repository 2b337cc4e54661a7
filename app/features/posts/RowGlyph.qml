import QtQuick
import Marrowby.Theme

// An icon of the Material font drawn as Icon draws it, without Icon's item
// and the circle of its composite glyph: the post row's fixed glyphs.
Text {
    property string name
    property real size: 24

    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    font.family: MaterialIcons.family
    font.pixelSize: size
    textFormat: Text.PlainText
    text: MaterialIcons.glyph(name)
}
