import QtQuick
import Marrowby.State
import Marrowby.Motion
import Marrowby.Shell

// Shows one of the router's stacks: `pages` is a list of page maps (key,
// screen, params, pageKind). Pages are matched by key, so a page that stays
// on the router's stack keeps its view; only what changed on top is built or
// removed, with the transition of the page that comes or goes.
//
// Plain Qt Quick rather than the Controls' StackView: the sign-in page sits
// on one of these, and importing the Controls costs the first frame more
// than this whole file.
FocusScope {
    id: stack

    property var pages: []
    // Added to the properties of every page made here.
    property var pageProperties: ({})

    // By file, not by type: a stack that never shows a placeholder never
    // compiles one (the sign-in page's stack).
    readonly property url placeholder: Qt.resolvedUrl("PlaceholderPage.qml")

    readonly property int depth: _items.length
    readonly property Item currentItem: _items.length > 0 ? _items[_items.length - 1] : null
    readonly property bool busy: entering.running || leaving.running

    // One view a key, bottom first (null where a view failed to build).
    property var _items: []
    property var _keys: []
    property var _kinds: []
    property bool _slide: false
    property bool _ready: false
    // Covered by a push, hidden once the transition ends.
    property Item _covered: null
    // Taken off by a pop, destroyed once the transition ends.
    property Item _removed: null

    readonly property int _duration: Motion.of(_slide ? 320 : 180)

    onPagesChanged: _sync()
    Component.onCompleted: {
        _sync()
        _ready = true
    }

    function _sync() {
        const next = pages || []
        let common = 0
        while (common < _keys.length && common < next.length && _keys[common] === next[common].key)
            ++common
        if (common === _keys.length && common === next.length)
            return

        // A transition under way ends where it was going.
        _settle()

        const adding = next.length > common
        const kind = adding ? next[next.length - 1].pageKind : _kinds[_kinds.length - 1]
        const animated = _ready && kind !== Router.NoTransition
        _slide = kind === Router.SlideIn

        const items = _items.slice(0, common)
        const gone = _items.slice(common)
        // Only the top page leaves with a transition, and only when nothing
        // takes its place; pages under it go at once.
        const leavingTop = !adding && animated && gone.length > 0 ? gone.pop() : null
        for (const item of gone) {
            if (item)
                item.destroy()
        }
        const below = items.length > 0 ? items[items.length - 1] : null
        for (let i = common; i < next.length; ++i)
            items.push(_make(next[i], i))
        const top = items.length > 0 ? items[items.length - 1] : null

        _keys = next.map(page => page.key)
        _kinds = next.map(page => page.pageKind)
        _items = items

        for (const item of items) {
            if (item)
                item.visible = item === top
        }
        if (top)
            top.focus = true

        if (adding && animated && top) {
            _start(entering, top, _slide ? width : 0, 0, _slide ? 1 : 0, 1)
            if (below && below !== top) {
                below.visible = true
                _covered = below
                _start(leaving, below, 0, _slide ? -width * 0.3 : 0, 1, 1)
            }
        } else if (leavingTop) {
            _removed = leavingTop
            _start(leaving, leavingTop, 0, _slide ? width : 0, 1, _slide ? 1 : 0)
            if (top)
                _start(entering, top, _slide ? -width * 0.3 : 0, 0, 1, 1)
        }
    }

    function _make(page, index) {
        const url = ScreenMap.urlFor(page.screen)
        const known = url.toString() !== ""
        // Made at the stack's size, so the page lays out once.
        const properties = Object.assign({ objectName: page.screen, width: width, height: height },
                                         ScreenMap.propertiesFor(page.screen, page.params, pageProperties))
        if (!known)
            properties.pageIndex = index
        const component = Qt.createComponent(known ? url : placeholder)
        const item = component.status === Component.Ready ? component.createObject(stack, properties) : null
        if (!item)
            return null
        item.width = Qt.binding(() => stack.width)
        item.height = Qt.binding(() => stack.height)
        return item
    }

    function _start(animation, target, fromX, toX, fromOpacity, toOpacity) {
        animation.target = target
        animation.fromX = fromX
        animation.toX = toX
        animation.fromOpacity = fromOpacity
        animation.toOpacity = toOpacity
        target.x = fromX
        target.opacity = fromOpacity
        animation.restart()
    }

    // Ends both transitions: the covered page hides, the removed one goes,
    // and every page is back in its place.
    function _settle() {
        const covered = _covered
        const removed = _removed
        _covered = null
        _removed = null
        if (entering.running)
            entering.complete()
        if (leaving.running)
            leaving.complete()
        if (covered && covered !== currentItem) {
            covered.visible = false
            covered.x = 0
            covered.opacity = 1
        }
        if (removed)
            removed.destroy()
        if (currentItem) {
            currentItem.x = 0
            currentItem.opacity = 1
        }
    }

    function _transitionEnded() {
        if (!entering.running && !leaving.running && (_covered || _removed))
            _settle()
    }

    component Slide: ParallelAnimation {
        id: slide
        property Item target: null
        property real fromX: 0
        property real toX: 0
        property real fromOpacity: 1
        property real toOpacity: 1
        property int duration: 0
        signal ended()

        onRunningChanged: if (!running) ended()

        NumberAnimation {
            target: slide.target
            property: "x"
            from: slide.fromX
            to: slide.toX
            duration: slide.duration
            easing: Curves.spring
        }
        NumberAnimation {
            target: slide.target
            property: "opacity"
            from: slide.fromOpacity
            to: slide.toOpacity
            duration: slide.duration
        }
    }

    Slide {
        id: entering
        duration: stack._duration
        onEnded: stack._transitionEnded()
    }
    Slide {
        id: leaving
        duration: stack._duration
        onEnded: stack._transitionEnded()
    }
}
