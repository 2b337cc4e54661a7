import QtQuick
import Marrowby.Calendar
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The calendar's pages side by side, turned by a sideways swipe: the shown
// page and its two neighbours, no more. Each of the three slots keeps its
// page while the others move, so a turn makes one new page. Which page a
// slot shows follows from the calendar's page alone, never from how far the
// strip is scrolled or how wide it was when it was laid out: the grid under
// the title is always the page the title names.
Flickable {
    id: pager

    required property CalendarState calendar
    required property bool wide
    // Called with the page a swipe lets go on.
    required property var turn

    // The page at the left edge, with the share of its neighbour that shows.
    readonly property real position: calendar.page + (contentX - width) / Math.max(1, width)
    // The height each mode rests at, and the height the pager has once its
    // height animation is over.
    property real monthHeight: height
    property real weekHeight: height
    readonly property real restingHeight: heightOf(calendar.mode)
    function heightOf(mode) { return mode === "month" ? monthHeight : weekHeight }
    // The neighbours are made once the shown page has been drawn.
    property bool warm: false
    // Whether the strip is on its way between pages: only then do the
    // neighbours show, so that a still calendar draws one page's nodes.
    readonly property bool turning: dragging || moving || slide.running

    // Slides the strip from `from` (a position, at most a page away) into
    // the calendar's page.
    function slideFrom(from, duration) {
        slide.stop()
        warm = true
        const offset = Math.max(-1, Math.min(1, from - calendar.page))
        if (Math.abs(offset) < 0.001 || Motion.of(duration) === 0) {
            contentX = width
            return
        }
        slide.from = width * (1 + offset)
        slide.to = width
        slide.duration = Motion.of(duration)
        slide.start()
    }

    // Its screen clips it, in a place that keeps the resting height: a clip
    // that moved with the pager's edge on a mode switch would draw every
    // cell again each frame.
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    pressDelay: 0

    // The strip is three pages wide with the shown one in the middle; its
    // extent is set before its position, so the position is never clamped
    // to the old extent.
    function _fit() {
        slide.stop()
        contentWidth = width * 3
        contentHeight = height
        contentX = width
    }
    onWidthChanged: _fit()
    onHeightChanged: contentHeight = height
    Component.onCompleted: _fit()
    onDraggingChanged: {
        if (dragging) {
            slide.stop()
            warm = true
            return
        }
        const velocity = horizontalVelocity
        cancelFlick()
        const moved = position - calendar.page
        let target = calendar.page
        if (moved > 0.3 || (moved > 0.02 && velocity > 300))
            target = calendar.page + 1
        else if (moved < -0.3 || (moved < -0.02 && velocity < -300))
            target = calendar.page - 1
        if (target !== calendar.page)
            turn(target)
        else
            slideFrom(position, 280)
    }

    NumberAnimation {
        id: slide
        target: pager
        property: "contentX"
        easing: Curves.spring
    }

    Connections {
        target: pager.Window.window
        enabled: !pager.warm
        function onFrameSwapped() { pager.warm = true }
    }

    // One of the three places on the strip. Of the pages before, at and
    // after the shown one, it holds the one that falls to it, so turning a
    // page moves two places and refills one. It keeps a view of each mode
    // once made: a switch back shows the one it has.
    component Slot: Item {
        id: slot
        required property var strip
        required property int index

        readonly property CalendarState calendar: strip.calendar
        readonly property int page: calendar.page - 1 + ((index - calendar.page + 1) % 3 + 3) % 3
        readonly property bool shown: page === calendar.page
        readonly property bool wanted: strip.width > 0 && (shown || strip.warm)

        x: (page - calendar.page + 1) * strip.width
        // While turning, only a place the strip shows part of: a turn shows
        // two of the three.
        visible: shown || (strip.turning && x < strip.contentX + strip.width && x + width > strip.contentX)
        width: strip.width
        height: strip.height

        View { place: slot; mode: "month"; file: "CalendarMonthGrid.qml" }
        View { place: slot; mode: "week"; file: "CalendarWeekRow.qml" }
    }

    // A slot's view of one mode. While the other mode shows it is hidden and
    // holds its page, size and layout as they were, and reads a calendar
    // that holds still (CalendarState.modeView), so it neither draws nor
    // follows what changes until it shows again.
    component View: Loader {
        id: view
        required property Slot place
        required property string mode
        required property string file

        readonly property bool live: place.calendar.mode === mode
        readonly property bool wanted: place.wanted && (live || _made)
        property int page
        property bool wide
        property bool _made: false

        function _make() {
            if (wanted === _made)
                return
            _made = wanted
            if (!wanted)
                source = ""
            else
                setSource(file, { calendar: place.calendar.modeView(mode), page: Qt.binding(() => view.page),
                                  wide: Qt.binding(() => view.wide) })
        }

        Binding { target: view; property: "page"; when: view.live; value: view.place.page; restoreMode: Binding.RestoreNone }
        Binding { target: view; property: "wide"; when: view.live; value: view.place.strip.wide; restoreMode: Binding.RestoreNone }
        Binding { target: view; property: "width"; when: view.live; value: view.place.width; restoreMode: Binding.RestoreNone }
        // The height the pager goes to, at once, not each frame of the way
        // there: the cells are laid out once, and the pager's edge (its
        // clip, or what its screen lays over them) uncovers or covers them
        // as it moves. Its own mode's height, which a switch leaves as it
        // is: the pager's resting height changes before `live` does, and
        // would lay out the view being hidden at the other mode's height.
        Binding {
            target: view; property: "height"; when: view.live; restoreMode: Binding.RestoreNone
            value: view.place.strip.heightOf(view.mode)
        }

        visible: live
        asynchronous: !place.shown
        onWantedChanged: _make()
        Component.onCompleted: _make()
    }

    Repeater {
        model: 3
        delegate: Slot { strip: pager }
    }
}
