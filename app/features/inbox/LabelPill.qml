import QtQuick
import Marrowby.Inbox
import Marrowby.Theme

// A thread's label as a small pill; "none" shows nothing and takes no space.
Rectangle {
    id: root

    required property string label

    readonly property string _text: Inbox.labelPillText(label)
    readonly property var _colors: Inbox.labelColors(label, TamberThemeX.dark)

    visible: _text !== ""
    implicitWidth: visible ? text.implicitWidth + 14 : 0
    implicitHeight: visible ? 20 : 0
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: _colors.tint

    StyledText {
        id: text
        anchors.centerIn: parent
        text: root._text
        textStyle: TamberText.footnote.withWeight(600)
        color: root._colors.ink
        maximumLineCount: 1
    }
}
