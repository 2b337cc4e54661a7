import QtQuick
import QtQuick.Controls.Basic
import Marrowby.Theme
import Marrowby.Widgets

// One wheel of a picker, turned the ways a desktop user turns one: dragged,
// one row per mouse-wheel notch (or a notch's worth of trackpad scrolling),
// a click on a row picks it, and while focused the arrow keys step one row,
// Page Up and Page Down `pageStep` rows, Home and End go to the ends.
// `moved` tells each turn by the user; `currentIndex` follows every turn.
Item {
    id: root

    property alias model: wheel.model
    property alias delegate: wheel.delegate
    property alias currentIndex: wheel.currentIndex
    property alias wrap: wheel.wrap
    property alias visibleItemCount: wheel.visibleItemCount
    readonly property alias count: wheel.count
    readonly property alias tumbler: wheel
    property int pageStep: 5

    readonly property real rowHeight: height / Math.max(1, wheel.visibleItemCount)

    signal moved(int index)

    // Turns the wheel by `rows` (negative: up), wrapping round on a wheel that wraps.
    function step(rows) {
        const n = wheel.count
        if (n === 0 || rows === 0)
            return
        const next = wheel.currentIndex + rows
        pick(wheel.wrap ? ((next % n) + n) % n : next)
    }

    function pick(index) {
        const n = wheel.count
        if (n === 0)
            return
        const i = Math.max(0, Math.min(n - 1, index))
        if (i === wheel.currentIndex)
            return
        wheel.currentIndex = i
        root.moved(i)
    }

    activeFocusOnTab: true
    implicitWidth: 72
    implicitHeight: 200
    Accessible.role: Accessible.SpinBox

    Keys.onPressed: event => {
        switch (event.key) {
        case Qt.Key_Up: root.step(-1); break
        case Qt.Key_Down: root.step(1); break
        case Qt.Key_PageUp: root.step(-root.pageStep); break
        case Qt.Key_PageDown: root.step(root.pageStep); break
        case Qt.Key_Home: root.pick(0); break
        case Qt.Key_End: root.pick(wheel.count - 1); break
        default: return
        }
        event.accepted = true
    }

    Tumbler {
        id: wheel
        anchors.fill: parent
        // The picker holds the focus, so the keys above are the only ones.
        focusPolicy: Qt.NoFocus
        activeFocusOnTab: false
    }

    // Above the wheel's own list, which would take the presses before a
    // handler of this item saw them.
    Item {
        anchors.fill: parent

        // Rows still to turn, in rows; a trackpad sends small pieces of one.
        property real _owed: 0

        WheelArea {
            anchors.fill: parent
            onTurned: angle => {
                // A notch is 120; a trackpad sends the same units in small pieces.
                const rows = angle / 120
                if (rows === 0)
                    return
                const owed = parent._owed
                // A change of direction drops what the other way left over.
                parent._owed = (owed !== 0 && (owed > 0) !== (rows > 0) ? 0 : owed) + rows
                const whole = parent._owed > 0 ? Math.floor(parent._owed) : Math.ceil(parent._owed)
                if (whole === 0)
                    return
                parent._owed -= whole
                // Scrolling down brings the next row in.
                root.step(-whole)
            }
        }

        TapHandler {
            onTapped: point => {
                root.forceActiveFocus(Qt.MouseFocusReason)
                root.step(Math.round((point.position.y - root.height / 2) / root.rowHeight))
            }
        }
    }

    Rectangle {
        objectName: "wheelFocusRing"
        anchors.fill: parent
        visible: root.activeFocus
        radius: 10
        color: "transparent"
        border.width: 2
        border.color: TamberThemeX.theme.focusColor
    }
}
