import QtQuick
import Marrowby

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

    function _place() {
        if (!_view || rowHeight <= 0) {
            _from = 0
            _to = height
            return
        }
        const top = mapToItem(_view, 0, 0).y
        _from = Math.max(0, Math.min(height, -top - margin))
        _to = Math.max(_from, Math.min(height, _view.height - top + margin))
    }

    Component.onCompleted: {
        let up = parent
        while (up && !(up instanceof Flickable))
            up = up.parent
        _view = up
        _place()
    }
    onHeightChanged: _place()
    onYChanged: _place()
    onRowHeightChanged: _place()

    Connections {
        target: root._view
        function onContentYChanged() { root._place() }
        function onHeightChanged() { root._place() }
        function onContentHeightChanged() { root._place() }
        function onOriginYChanged() { root._place() }
    }

    ListView {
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
