import QtQuick
import Marrowby.Theme

// Stands in for a TamberToolTip on `target` until it first has to show: the
// tip, and the Templates module it is built on, are then loaded from its file
// off the interface thread, so a screen of icon buttons starts without them.
// The time the loading takes counts toward the tip's delay.
QtObject {
    id: root

    required property Item target
    property bool shown: false
    property string text: ""
    property int delay: TamberThemeX.theme.tooltipDelay
    // The TamberToolTip once made, else null.
    property QtObject tip: null

    objectName: "lazyToolTip"

    property var _component: null
    property double _shownAt: 0

    onShownChanged: {
        if (!shown)
            return
        _shownAt = Date.now()
        if (_component === null) {
            _component = Qt.createComponent(Qt.resolvedUrl("TamberToolTip.qml"), Component.Asynchronous, root)
            if (_component.status === Component.Loading)
                _component.statusChanged.connect(_make)
            else
                _make()
        }
    }

    function _make() {
        if (_component.status === Component.Error)
            console.warn(_component.errorString())
        if (_component.status !== Component.Ready)
            return
        const incubator = _component.incubateObject(target, { text: Qt.binding(() => root.text) })
        const ready = () => {
            if (incubator.status !== Component.Ready)
                return
            const made = incubator.object
            made.delay = Math.max(0, root.delay - (Date.now() - root._shownAt))
            made.visible = Qt.binding(() => root.shown)
            made.delay = Qt.binding(() => root.delay)  // the next showing waits in full
            root.tip = made
        }
        if (incubator.status === Component.Loading)
            incubator.onStatusChanged = ready
        else
            ready()
    }
}
