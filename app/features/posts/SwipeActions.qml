import QtQuick
import Marrowby.Posts
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// A row that slides sideways to show quick actions: `leading` buttons on a
// drag to the right, `trailing` on a drag to the left. Buttons are
// { label, icon, color, onTap }; a tap closes the row, then runs the action.
// The buttons are made when the row leaves its place and go when it is back.
Item {
    id: root

    property var leading: []
    property var trailing: []
    // How many buttons each side has: the drag's resistance needs them
    // before the buttons themselves are made.
    property int leadingCount: leading.length
    property int trailingCount: trailing.length
    default property alias content: holder.data
    readonly property alias physics: physics
    readonly property real offset: physics.x
    // Whether the row is slid off its place: the buttons exist only then.
    readonly property bool open: physics.x !== 0

    function close() { physics.close() }

    // A tap closes the row first, then runs the button's action.
    function _closingFirst(buttons) {
        return buttons.map(b => Object.assign({}, b, { run: () => { physics.close(); b.onTap() } }))
    }

    clip: true
    implicitHeight: holder.childrenRect.height

    SwipePhysics {
        id: physics
        leadingCount: root.leadingCount
        trailingCount: root.trailingCount
        reducedMotion: Motion.reduced
    }

    // Closed, the rows hold no buttons.
    readonly property var _leading: open ? _closingFirst(leading) : []
    readonly property var _trailing: open ? _closingFirst(trailing) : []

    Row {
        objectName: "leadingButtons"
        visible: physics.x > 0
        height: root.height
        Repeater {
            model: root._leading
            delegate: SwipeButton {
                required property var modelData
                height: parent ? parent.height : 0
                label: modelData.label
                icon: modelData.icon
                color: modelData.color
                onTapped: modelData.run()
            }
        }
    }

    Row {
        objectName: "trailingButtons"
        visible: physics.x < 0
        anchors.right: parent.right
        height: root.height
        Repeater {
            model: root._trailing
            delegate: SwipeButton {
                required property var modelData
                height: parent ? parent.height : 0
                label: modelData.label
                icon: modelData.icon
                color: modelData.color
                onTapped: modelData.run()
            }
        }
    }

    Item {
        id: holder
        objectName: "swipeContent"
        x: physics.x
        width: root.width
        height: childrenRect.height
    }

    DragHandler {
        id: drag
        target: null
        xAxis.enabled: true
        yAxis.enabled: false
        property real _last: 0
        onActiveChanged: {
            // The translation is the press's, counted from 0 after the
            // activation: at the activation it still holds the last drag's.
            if (active) {
                _last = 0
            } else {
                physics.release(centroid.velocity.x)
            }
        }
        onTranslationChanged: {
            if (!active)
                return
            physics.drag(translation.x - _last)
            _last = translation.x
        }
    }
}
