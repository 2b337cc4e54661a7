import QtQuick
import Marrowby.Motion

// Makes its content a button: scales while pressed (dims under reduced motion),
// tracks hover and, with `highlight`, tints its background while hovered.
// Actions are functions; null means none. Enabled when `tap` or `longPress` is set.
Item {
    id: root

    property var tap: null
    property var longPress: null
    // Receives { x, y, sceneX, sceneY } of the secondary click's release.
    property var secondaryTapUp: null
    property string semanticLabel: ""
    property real pressedScale: 0.97
    property bool highlight: false
    property real radius: 12
    // The tint's top and bottom corners apart, for the first and last rows
    // of a rounded card (a row is never shorter than two corners).
    property real topRadius: radius
    property real bottomRadius: radius

    readonly property bool interactive: tap !== null || longPress !== null
    readonly property bool pressed: _pressed
    readonly property bool hovered: mouse.containsMouse

    default property alias content: holder.data

    property bool _pressed: false

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    function _set(value) {
        if (value === _pressed || tap === null)
            return
        _pressed = value
        pressAnim.stop()
        if (Motion.reduced) {
            pressAnim.property = "opacity"
            pressAnim.to = value ? 0.6 : 1
            pressAnim.duration = 200
            pressAnim.easing = Curves.easeOut
            scale = 1
        } else {
            pressAnim.property = "scale"
            pressAnim.to = value ? pressedScale : 1
            pressAnim.duration = value ? 90 : 280
            pressAnim.easing = value ? Curves.easeOut : Curves.spring
            opacity = 1
        }
        pressAnim.start()
    }

    // A button is reached with Tab like any field, and Space presses it.
    activeFocusOnTab: interactive
    Keys.onSpacePressed: event => {
        if (root.tap && !event.isAutoRepeat)
            root.tap()
    }

    Accessible.role: interactive ? Accessible.Button : Accessible.NoRole
    Accessible.name: semanticLabel
    Accessible.focusable: interactive
    Accessible.onPressAction: if (root.tap) root.tap()

    NumberAnimation {
        id: pressAnim
        target: root
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    // The tint and the ring are made from their files the first time they
    // show, and kept: most buttons are never hovered with a tint or reached
    // with Tab, and a grid of day cells would build them by the dozen.
    property Item _tint: null
    property Item _ring: null
    function _make(file, z) {
        return Qt.createComponent(file).createObject(root, { button: root, z: z })
    }
    function _tintIfHovered() {
        if (highlight && hovered && _tint === null)
            _tint = _make("PressableTint.qml", -1)  // under the content
    }
    onHighlightChanged: _tintIfHovered()
    onHoveredChanged: _tintIfHovered()
    // Only the keyboard gives a button the focus, so the ring shows where Tab went.
    onActiveFocusChanged: if (activeFocus && _ring === null) _ring = _make("PressableRing.qml", 1)

    MouseArea {
        id: mouse
        // Under the content, so a button inside it (a row's trailing action)
        // gets its own hover, tooltip and clicks.
        z: -1
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: (root.interactive ? Qt.LeftButton : Qt.NoButton)
                         | (root.secondaryTapUp ? Qt.RightButton : Qt.NoButton)
        cursorShape: root.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
        pressAndHoldInterval: 500

        onPressed: mouseEvent => {
            if (mouseEvent.button === Qt.LeftButton)
                root._set(true)
        }
        onReleased: mouseEvent => {
            if (mouseEvent.button === Qt.LeftButton) {
                root._set(false)
            } else if (mouseEvent.button === Qt.RightButton && root.secondaryTapUp) {
                const p = root.mapToItem(null, mouseEvent.x, mouseEvent.y)
                root.secondaryTapUp({ x: mouseEvent.x, y: mouseEvent.y, sceneX: p.x, sceneY: p.y })
            }
        }
        onCanceled: root._set(false)
        onClicked: mouseEvent => {
            if (mouseEvent.button === Qt.LeftButton && root.tap)
                root.tap()
        }
        onPressAndHold: mouseEvent => {
            if (!root.longPress) {
                // Without a long-press action a held press still ends in a tap.
                mouseEvent.accepted = false
                return
            }
            root._set(false)
            root.longPress()
        }
    }
}
