import QtQuick
import Marrowby.Motion
import Marrowby.Theme

// The plain text button: no background, the label dims while pressed.
Item {
    id: root

    required property string label
    property var action: null
    property bool bold: false

    readonly property bool active: action !== null

    implicitWidth: Math.max(44, text.implicitWidth + 24)
    implicitHeight: 44
    enabled: active
    // Reached with Tab like any field; Space presses it.
    activeFocusOnTab: active
    Keys.onSpacePressed: event => {
        if (root.action && !event.isAutoRepeat)
            root.action()
    }
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (root.action) root.action()

    StyledText {
        id: text
        anchors.centerIn: parent
        text: root.label
        textStyle: TamberText.body.withWeight(root.bold ? 600 : 400)
        color: root.active ? TamberColors.accent : TamberColors.inkFaint
        opacity: mouse.pressed ? 0.4 : 1
        maximumLineCount: 1
        elide: Text.ElideRight
        width: Math.min(implicitWidth, Math.max(0, root.width - 24))
        Behavior on opacity { NumberAnimation { duration: Motion.of(120) } }
    }

    Rectangle {
        objectName: "focusRing"
        anchors.centerIn: parent
        width: Math.min(parent.width, text.width + 16)
        height: text.height + 8
        visible: root.activeFocus
        radius: 6
        color: "transparent"
        border.width: 2
        border.color: TamberThemeX.theme.focusColor
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: root.active
        cursorShape: Qt.PointingHandCursor
        onClicked: root.action()
    }
}
