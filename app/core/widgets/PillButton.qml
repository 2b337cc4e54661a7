import QtQuick
import Marrowby.Widgets
import Marrowby.Theme
import Marrowby.Motion

// The stadium-shaped button. `action` is a function or null; a busy or
// action-less button is drawn at 40 % opacity and ignores taps.
Pressable {
    id: root

    required property string label
    property var action: null
    property string icon: ""
    property int style: PillStyle.Filled
    property bool busy: false
    property bool expand: false

    readonly property bool active: action !== null && !busy
    readonly property color foreground: style === PillStyle.Filled ? TamberColors.background
                                        : style === PillStyle.Tinted ? TamberColors.ink : TamberColors.accent
    readonly property bool _hoverFill: style === PillStyle.Filled && active && hovered
    property real _fill: _hoverFill ? 1 : 0

    tap: active ? function() { root.action() } : null
    semanticLabel: label
    pressedScale: 0.97
    radius: height / 2
    highlight: false
    opacity: active ? 1 : 0.4

    implicitHeight: 34
    implicitWidth: contentRow.implicitWidth + 32
    width: expand && parent ? parent.width : implicitWidth
    height: implicitHeight

    Behavior on _fill {
        NumberAnimation { duration: Motion.of(200); easing.type: Easing.OutExpo }
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.style === PillStyle.Filled ? TamberColors.ink : "transparent"
        border.width: root.style === PillStyle.Tinted ? 1 : 0
        border.color: TamberColors.hairline
    }

    // The hover fill rises from the bottom edge inside the stadium.
    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height * root._fill
        clip: true
        visible: root._fill > 0

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: root.height
            radius: height / 2
            color: "#FF5A36"
        }
    }

    Row {
        id: contentRow
        anchors.centerIn: parent
        spacing: 6

        // The spinner and the icon are made only while shown: most buttons
        // show neither, and a hidden one would still build its spokes and lay
        // out its glyph in a font of its own.
        Loader {
            id: spinner
            active: root.busy
            visible: active
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: ActivityIndicator {
                objectName: "pillSpinner"
                size: 16
                lineWidth: 2
            }
        }
        Binding {
            target: spinner.item
            property: "color"
            value: root.foreground
            when: spinner.item !== null
        }

        Loader {
            id: glyph
            active: !root.busy && root.icon !== ""
            visible: active
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: Icon {
                objectName: "pillIcon"
                name: ""
                size: 17
            }
        }
        Binding {
            target: glyph.item
            property: "name"
            value: root.icon
            when: glyph.item !== null
        }
        Binding {
            target: glyph.item
            property: "color"
            value: root._hoverFill ? "#16140F" : root.foreground
            when: glyph.item !== null
        }

        StyledText {
            id: labelText
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textStyle: TamberText.bodyStrong
            color: Qt.rgba(root.foreground.r + (0x16 / 255 - root.foreground.r) * root._fill,
                           root.foreground.g + (0x14 / 255 - root.foreground.g) * root._fill,
                           root.foreground.b + (0x0F / 255 - root.foreground.b) * root._fill, 1)
            maximumLineCount: 1
            elide: Text.ElideRight
            // Only an expanded button is narrower than its content can be.
            width: root.expand ? Math.min(implicitWidth, Math.max(0, root.width - 32
                                 - ((root.busy || root.icon !== "") ? 16 + contentRow.spacing : 0)))
                               : implicitWidth
        }
    }
}
