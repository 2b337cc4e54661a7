import QtQuick
import Marrowby.Widgets

// Rows of one height in a page that scrolls as a whole, as one section among
// others: only the rows within the page's view and a margin are made, and
// rows that scroll out are kept for the ones that scroll in.
Item {
    id: root

    property alias model: list.model
    property alias delegate: list.delegate
    required property real rowHeight
    // Rows made beyond the view's edges, so a short scroll finds them ready.
    property real margin: 400
    readonly property alias count: list.count

    width: parent ? parent.width : 0
    height: list.count * rowHeight

    // The page's scrolling view, and the part of this list inside it.
    property Flickable _view: null
    property real _from: 0
    property real _to: 0

    // The page's view, once this list is in it: a section may be made before
    // it is placed in the page.
    function _findView() {
        let up = parent
        while (up && !("contentY" in up && "flicking" in up))
            up = up.parent
        _view = up ? up : null
    }

    function _place() {
        if (!_view)
            _findView()
        if (!_view || rowHeight <= 0) {
            // Not in a page yet: the first rows only, never the whole list.
            _from = 0
            _to = Math.min(height, 2 * margin)
            return
        }
        const top = mapToItem(_view, 0, 0).y
        _from = Math.max(0, Math.min(height, -top - margin))
        _to = Math.max(_from, Math.min(height, _view.height - top + margin))
    }

    Component.onCompleted: {
        _place()
        if (!_view)
            placeLater.start()
    }
    // Placed once the page's move is done: a page that grows can pass
    // through its far end on the way, and rows made there would be made
    // for nothing (all of them, from the first, on the way down).
    onHeightChanged: placeLater.restart()
    onYChanged: placeLater.restart()
    onRowHeightChanged: placeLater.restart()

    Connections {
        target: root._view
        function onContentYChanged() { placeLater.restart() }
        function onHeightChanged() { placeLater.restart() }
        function onContentHeightChanged() { placeLater.restart() }
        function onOriginYChanged() { placeLater.restart() }
    }

    Timer {
        id: placeLater
        interval: 0
        onTriggered: root._place()
    }

    RowList {
        id: list
        objectName: "windowedList"
        y: root.rowHeight > 0 ? Math.floor(root._from / root.rowHeight) * root.rowHeight : 0
        width: parent.width
        height: Math.max(0, root._to - y)
        // Row i sits at i × rowHeight in this item, wherever the window is.
        contentY: y
        interactive: false
        reuseItems: true
    }
}
