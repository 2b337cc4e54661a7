import QtQuick
import Marrowby.Inbox
import Marrowby.Theme
import Marrowby.Motion

// One label filter: "all" or a label, in the label's colours; the selected
// pill takes its text colour as background.
Pressable {
    id: root

    required property string key
    required property string text
    required property string accessibleName
    required property bool selected
    property var pickAction: null

    readonly property var _colors: Inbox.labelColors(key, TamberThemeX.dark)
    readonly property color _tint: key === "all" ? TamberColors.fill : _colors.tint
    readonly property color _ink: key === "all" ? TamberColors.ink : _colors.ink

    tap: pickAction
    semanticLabel: accessibleName
    pressedScale: 0.97
    radius: height / 2
    implicitWidth: label.implicitWidth + 28
    implicitHeight: 32
    width: implicitWidth
    height: implicitHeight
    Accessible.checkable: true
    Accessible.checked: selected

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.selected ? root._ink : root._tint
        Behavior on color { ColorAnimation { duration: Motion.of(200); easing.type: Easing.OutExpo } }
    }

    StyledText {
        id: label
        anchors.centerIn: parent
        text: root.text
        textStyle: TamberText.footnote.withWeight(600)
        color: root.selected ? TamberColors.background : root._ink
        maximumLineCount: 1
        Behavior on color { ColorAnimation { duration: Motion.of(200); easing.type: Easing.OutExpo } }
    }
}
