import QtQuick
import Marrowby.Motion

// Brings a list item in: after min(index, 8) × 28 ms it fades in and rises
// 8 pixels into place with the spring over 350 ms. Never replays; under
// reduced motion the content shows at once.
Item {
    id: root

    required property int index
    default property alias content: holder.data

    readonly property int delay: Math.min(Math.max(index, 0), 8) * 28
    readonly property bool started: _started
    readonly property real progress: _fade

    property bool _started: false
    property real _fade: 0
    property real _rise: 0

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    opacity: _fade
    transform: Translate { y: (1 - root._rise) * 8 }

    function _jump() {
        _started = true
        entrance.stop()
        _fade = 1
        _rise = 1
    }

    function _begin() {
        if (_started)
            return
        if (Motion.reduced) {
            _jump()
            return
        }
        _started = true
        entrance.start()
    }

    Component.onCompleted: {
        if (Motion.reduced)
            _jump()
        else if (delay === 0)
            _begin()
        else
            delayTimer.start()
    }

    Connections {
        target: Motion
        function onReducedChanged() {
            if (Motion.reduced && !root._started) {
                delayTimer.stop()
                root._jump()
            }
        }
    }

    Timer {
        id: delayTimer
        interval: root.delay
        onTriggered: root._begin()
    }

    ParallelAnimation {
        id: entrance
        NumberAnimation { target: root; property: "_fade"; from: 0; to: 1; duration: 350; easing: Curves.easeOut }
        NumberAnimation { target: root; property: "_rise"; from: 0; to: 1; duration: 350; easing: Curves.spring }
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
