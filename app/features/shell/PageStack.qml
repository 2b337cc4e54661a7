import QtQuick
import QtQuick.Controls.Basic
import Marrowby

// Shows one of the router's stacks: `pages` is a list of page maps (key,
// screen, params, pageKind). Pages are matched by key, so a page that stays
// on the router's stack keeps its view; only what changed on top is built or
// removed, with the transition of the page that comes or goes.
StackView {
    id: stack

    property var pages: []
    // Added to the properties of every page made here.
    property var pageProperties: ({})

    // By file, not by type: a stack that never shows a placeholder never
    // compiles one (the sign-in page's stack).
    readonly property url placeholder: Qt.resolvedUrl("PlaceholderPage.qml")

    property var _keys: []
    property var _kinds: []
    property bool _slide: false
    property bool _ready: false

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

        const adding = next.length > common
        const kind = adding ? next[next.length - 1].pageKind : _kinds[_kinds.length - 1]
        const animated = _ready && kind !== Router.NoTransition
        _slide = kind === Router.SlideIn

        if (_keys.length > common) {
            const operation = adding || !animated ? StackView.Immediate : StackView.PopTransition
            if (common === 0)
                clear(operation)
            else
                pop(get(common - 1, StackView.ForceLoad), operation)
        }
        for (let i = common; i < next.length; ++i) {
            const page = next[i]
            const last = i === next.length - 1
            const url = ScreenMap.urlFor(page.screen)
            push(url.toString() !== "" ? url : placeholder,
                 Object.assign({ objectName: page.screen },
                               ScreenMap.propertiesFor(page.screen, page.params, pageProperties)),
                 last && animated ? StackView.PushTransition : StackView.Immediate)
        }
        _keys = next.map(page => page.key)
        _kinds = next.map(page => page.pageKind)
    }

    pushEnter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "x"; from: stack._slide ? stack.width : 0; to: 0; duration: stack._duration; easing: Curves.spring }
            NumberAnimation { property: "opacity"; from: stack._slide ? 1 : 0; to: 1; duration: stack._duration }
        }
    }
    pushExit: Transition {
        NumberAnimation { property: "x"; from: 0; to: stack._slide ? -stack.width * 0.3 : 0; duration: stack._duration; easing: Curves.spring }
    }
    popEnter: Transition {
        NumberAnimation { property: "x"; from: stack._slide ? -stack.width * 0.3 : 0; to: 0; duration: stack._duration; easing: Curves.spring }
    }
    popExit: Transition {
        ParallelAnimation {
            NumberAnimation { property: "x"; from: 0; to: stack._slide ? stack.width : 0; duration: stack._duration; easing: Curves.spring }
            NumberAnimation { property: "opacity"; from: 1; to: stack._slide ? 1 : 0; duration: stack._duration }
        }
    }
}
