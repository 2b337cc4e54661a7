import QtQuick
import Marrowby.Composer
import Marrowby.Calendar
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets
import Marrowby.Clients

// The Calendar tab: the selected client's posts (or everybody's) on a month
// grid or a week row paged left and right, and the selected day's posts
// under it with a line at the current time.
LargeTitlePage {
    id: screen

    readonly property CalendarState calendar: CalendarState { shown: screen.visible }
    readonly property bool wide: Window.width >= 900 && chipRoom >= 6 + 4 + chipTime.advanceWidth + 4 + 48

    title: "Calendar"
    leading: ClientSwitcherButton {}
    actions: [
        IconAction {
            objectName: "newPostAction"
            icon: "add"
            tooltip: screen.calendar.newPostTooltip
            action: screen.calendar.canCreate ? screen.newPost : null
        }
    ]
    refresh: function() { return screen.calendar.refresh() }

    // The selected day's posts are the page's own rows: only those on
    // screen are made, and a new day reuses them.
    model: calendar.dayPosts
    delegate: CalendarDayRow {
        calendar: screen.calendar
        transform: Translate { y: screen.rowShift }
    }
    controller.reuseItems: true
    // Rows the list would hide past its end show while a mode switch slides
    // them down to there.
    controller.displayMarginEnd: Math.max(0, -rowShift)

    function newPost() {
        Composer.openComposer(screen, screen.calendar.newPostOptions())
    }

    // Turns to `target`: the grid and the title follow the calendar's page
    // at once; the pages slide from where they are into place.
    function showPage(target, duration) {
        const from = pager.position
        calendar.page = target
        pager.slideFrom(from, duration)
    }

    function goToday() {
        const from = pager.position
        calendar.goToday()
        pager.slideFrom(from, 350)
    }

    function setMode(mode) {
        calendar.setMode(mode)
        pager.slideFrom(calendar.page, 0)
    }

    // The calendar sits above the day's rows, in the list's header: when it
    // changes height (its first layout, a mode switch) the rows keep their
    // place and the header grows or shrinks above them. A page shown from
    // its top stays at its top.
    property bool _atTop: true

    // On a mode switch the header takes its new height at once and what is
    // under the pager slides with the pager's edge instead: the calendar
    // above stays where it is on screen, so no frame of the switch draws it
    // again. Scrolled past the header, the rows hold still.
    readonly property real rowShift: controller.contentY + controller.topMargin < 0
        ? pager.height - pager.restingHeight : 0
    Connections {
        target: screen.controller
        function onMovementStarted() { screen._atTop = false }
        function onMovementEnded() {
            const list = screen.controller
            screen._atTop = list.contentY <= list.originY - list.topMargin + 1
        }
        function onOriginYChanged() {
            const list = screen.controller
            if (screen._atTop && !list.moving)
                list.contentY = list.originY - list.topMargin
        }
    }

    // Day cells lay out their chips only while a chip has room for its dot,
    // its time and a few words of the caption; below that, dots.
    TextMetrics {
        id: chipTime
        font: TamberText.mono.withSize(TamberText.footnote.size).font
        text: "00:00"
    }
    readonly property real chipRoom: (width - 32) / 7 - 16

    Item {
        width: screen.width
        height: content.height + 16

        Column {
            id: content
            x: 16
            width: parent.width - 32
            spacing: 12

            // Period title and paging.
            Item {
                width: parent.width
                height: 44

                Item {
                    id: period
                    objectName: "periodTitle"
                    anchors.left: parent.left
                    anchors.right: paging.left
                    anchors.rightMargin: 8
                    height: parent.height

                    readonly property string text: screen.calendar.periodTitle
                    property bool showingSecond: false
                    onTextChanged: {
                        if (showingSecond)
                            first.text = text
                        else
                            second.text = text
                        showingSecond = !showingSecond
                    }

                    StyledText {
                        id: first
                        width: parent.width
                        height: parent.height
                        text: period.text
                        textStyle: TamberText.headline
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        opacity: period.showingSecond ? 0 : 1
                        Behavior on opacity { NumberAnimation { duration: Motion.of(200) } }
                    }
                    StyledText {
                        id: second
                        width: parent.width
                        height: parent.height
                        textStyle: TamberText.headline
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        opacity: period.showingSecond ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: Motion.of(200) } }
                    }
                }

                Row {
                    id: paging
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    IconAction {
                        objectName: "previousAction"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "chevron_left"
                        tooltip: "Previous"
                        action: function() { screen.showPage(screen.calendar.page - 1, 280) }
                    }
                    TextAction {
                        objectName: "todayAction"
                        anchors.verticalCenter: parent.verticalCenter
                        label: "Today"
                        action: screen.goToday
                    }
                    IconAction {
                        objectName: "nextAction"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "chevron_right"
                        tooltip: "Next"
                        action: function() { screen.showPage(screen.calendar.page + 1, 280) }
                    }
                }
            }

            Segmented {
                objectName: "modeSwitch"
                width: parent.width
                value: screen.calendar.mode
                segments: [{ key: "month", label: "Month" }, { key: "week", label: "Week" }]
                pick: function(key) { screen.setMode(key) }
            }

            Column {
                width: parent.width
                spacing: 4

                CalendarWeekdays {
                    width: parent.width
                    names: screen.calendar.weekdays
                }

                // The pager's place, at its resting height: it clips the
                // pages turning in.
                Item {
                    width: parent.width
                    height: pager.restingHeight
                    clip: true

                    CalendarPager {
                        id: pager
                        objectName: "pager"
                        width: parent.width
                        monthHeight: screen.wide ? 576 : 312
                        weekHeight: screen.wide ? 220 : 64
                        height: restingHeight
                        // Not while the screen gets its first size.
                        Behavior on height {
                            enabled: pager.warm
                            NumberAnimation { duration: Motion.of(280); easing: Curves.spring }
                        }
                        calendar: screen.calendar
                        wide: screen.wide
                        turn: target => screen.showPage(target, 280)
                    }

                    // A growing pager's grid is laid out whole: this hides
                    // what its edge has not reached yet.
                    Rectangle {
                        y: pager.height
                        width: parent.width
                        height: Math.max(0, parent.height - pager.height)
                        visible: height > 0
                        color: TamberColors.background
                    }
                }
            }

            StyledText {
                objectName: "dayHeader"
                width: parent.width
                topPadding: 8
                text: screen.calendar.dayHeader
                textStyle: TamberText.bodyStrong
                elide: Text.ElideRight
                maximumLineCount: 1
                transform: Translate { y: screen.rowShift }
            }

            CalendarEmptyDay {
                visible: screen.calendar.dayPosts.count === 0
                width: parent.width
                calendar: screen.calendar
                transform: Translate { y: screen.rowShift }
            }
        }
    }
}
