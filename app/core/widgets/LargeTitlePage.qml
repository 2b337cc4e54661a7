import QtQuick
import Marrowby.Motion
import Marrowby.Theme
import Marrowby.Widgets

// The frame of a tab's root page: a large title that collapses into a
// translucent bar, leading item and actions in the bar's corners, optional
// pull to refresh, an optional header, then the page's content (its children,
// or `model` + `delegate` rows) and 120 of space at the end. The page always
// scrolls and bounces, even when its content is short.
//
// `refresh` is a function; when it returns a thenable (a Promise or a
// QCoro task) the indicator stays until it settles.
Item {
    id: root

    required property string title
    property Item leading: null
    property list<Item> actions
    property Item header: null
    property var refresh: null
    default property alias slivers: body.data
    property alias model: list.model
    property alias delegate: list.delegate
    readonly property alias controller: list

    readonly property bool refreshing: _refreshing
    readonly property bool collapsed: _titleBottom <= barHeight + 0.5
    readonly property real barHeight: 44
    readonly property real largeTitleHeight: 52
    // Pull farther than this past the top and let go to refresh.
    readonly property real refreshTriggerDistance: 100
    readonly property real refreshIndicatorExtent: 60

    property bool _refreshing: false
    property bool _armed: false
    // Where the large title block ends, in this item's coordinates.
    readonly property real _titleBottom: list.headerItem
        ? list.y + list.headerItem.y - list.contentY + largeTitleHeight : barHeight + largeTitleHeight
    readonly property real _pull: Math.max(0, -list.verticalOvershoot)

    function _toTop() {
        list.contentY = list.originY - list.topMargin
        // Before the header's first layout there is nothing to hold yet.
        if (!isNaN(list._headerOrigin)) {
            list._headerOrigin = list.originY
            list._headerOffset = -list.topMargin
        }
    }

    function _finishRefresh() {
        _refreshing = false
    }

    function _startRefresh() {
        if (_refreshing || !refresh)
            return
        _refreshing = true
        let result
        try {
            result = refresh()
        } catch (e) {
            console.warn("Refresh failed:", e)
        }
        if (result && typeof result.then === "function")
            result.then(() => root._finishRefresh(), () => root._finishRefresh())
        else
            _finishRefresh()
    }

    Rectangle {
        anchors.fill: parent
        color: TamberColors.background
    }

    Timer {
        id: toTop
        interval: 0
        onTriggered: root._toTop()
    }

    // The bar colour behind the large title, stretching with a pull.
    Rectangle {
        objectName: "barBackdrop"
        width: parent.width
        height: Math.max(root.barHeight, root._titleBottom)
        color: TamberColors.bar

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: Marks.hairline(Screen.devicePixelRatio)
            color: TamberColors.hairline
        }
    }

    RowList {
        id: list
        objectName: "pageList"
        anchors.fill: parent
        // The page scrolls below the bar, never under it: the large title
        // slides out of sight at the bar's edge, so none of it stands beside
        // the collapsed title, and no row reads through the translucent bar.
        anchors.topMargin: root.barHeight
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        flickableDirection: Flickable.VerticalFlick
        pressDelay: 0
        // A page without rows of its own still has one (empty): a list with
        // no rows goes back to its start on every layout, so the page would
        // jump to its top whenever a section changed height.
        model: 1
        delegate: Item {}

        // The header grows and shrinks at its top edge, which would move what
        // the user sees of it (or clamp the page to its top): where the view
        // starts within the header, the header's top stays put instead.
        property real _headerOffset: -topMargin
        // None until the header is first laid out: the page starts at its top.
        property real _headerOrigin: NaN
        onContentYChanged: if (originY === _headerOrigin) _headerOffset = contentY - originY

        // A list that gets its first rows (a first load, a reload) starts at
        // the page's top, not at its first row; after the layout, which moves
        // the header.
        property int _lastCount: 0
        onCountChanged: {
            if (_lastCount === 0 && count > 0 && !dragging)
                toTop.restart()
            _lastCount = count
        }

        header: Item {
            id: headerHolder
            width: list.width
            height: headerColumn.height
            // Laid out at once: a column places its children when it is
            // polished, which may come after the window's first frame, and
            // the list would draw that frame with an empty header.
            Component.onCompleted: {
                headerColumn.parent = headerHolder
                headerColumn.forceLayout()
            }
            onHeightChanged: {
                if (list._headerOrigin === list.originY)
                    return
                const before = isNaN(list._headerOrigin) ? -Infinity : list._headerOrigin + list._headerOffset
                list._headerOrigin = list.originY
                if (before + list.topMargin < 0 && !list.dragging)
                    list.contentY = list.originY + list._headerOffset
                else
                    list._headerOffset = list.contentY - list.originY
            }
        }
        footer: Item {
            width: list.width
            height: 120
        }

        onVerticalOvershootChanged: {
            if (dragging && root.refresh && !root._refreshing)
                root._armed = -verticalOvershoot >= root.refreshTriggerDistance
        }
        onDraggingChanged: {
            if (!dragging && root._armed) {
                root._armed = false
                root._startRefresh()
            }
        }
    }

    Column {
        id: headerColumn
        width: list.width

        Item {
            id: largeTitle
            objectName: "largeTitle"
            width: parent.width
            height: root.largeTitleHeight

            StyledText {
                id: largeTitleText
                x: 16
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 8
                width: parent.width - 32
                text: root.title
                textStyle: TamberThemeX.theme.navLargeTitle
                maximumLineCount: 1
                elide: Text.ElideRight
                transformOrigin: Item.BottomLeft
                scale: 1 + Math.min(0.12, root._pull / 1000)
                opacity: root.collapsed ? 0 : 1
                Accessible.role: Accessible.Heading
            }
        }

        Item {
            id: refreshSlot
            objectName: "refreshSlot"
            width: parent.width
            height: root._refreshing ? root.refreshIndicatorExtent : 0
            visible: root.refresh !== null
            Behavior on height { NumberAnimation { duration: Motion.of(200); easing: Curves.easeOut } }
        }

        Item {
            visible: root.header !== null
            width: parent.width
            height: root.header ? root.header.height + 20 : 0
            Item {
                x: 16
                y: 8
                width: parent.width - 32
                height: root.header ? root.header.height : 0
                children: root.header ? [root.header] : []
                onWidthChanged: if (root.header) root.header.width = width
            }
        }

        Column {
            id: body
            width: parent.width
        }
    }

    // The pull-to-refresh indicator, just under the large title.
    ActivityIndicator {
        objectName: "refreshIndicator"
        visible: root.refresh !== null && (root._refreshing || root._pull > 8)
        running: root._refreshing
        size: 22
        anchors.horizontalCenter: parent.horizontalCenter
        y: root._titleBottom + (root._refreshing ? (root.refreshIndicatorExtent - size) / 2
                                                : Math.max(0, (root._pull - size) / 2))
        opacity: root._refreshing ? 1 : Math.min(1, root._pull / root.refreshTriggerDistance)
        rotation: root._refreshing ? 0 : root._pull * 3
    }

    // The persistent bar: leading item, collapsed title, actions.
    Item {
        id: bar
        objectName: "navBar"
        width: parent.width
        height: root.barHeight

        Rectangle {
            anchors.fill: parent
            color: TamberColors.bar
            visible: root.collapsed
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: Marks.hairline(Screen.devicePixelRatio)
                color: TamberColors.hairline
            }
        }

        Item {
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            width: root.leading ? root.leading.width : 0
            height: root.leading ? root.leading.height : 0
            children: root.leading ? [root.leading] : []
        }

        StyledText {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 2 * Math.max(actionRow.width, 120) - 16)
            text: root.title
            textStyle: TamberThemeX.theme.navTitle
            elide: Text.ElideRight
            maximumLineCount: 1
            opacity: root.collapsed ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: Motion.of(150) } }
        }

        Row {
            id: actionRow
            objectName: "actionRow"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            children: root.actions
        }
    }
}
