import QtQuick
import Marrowby
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets
import Marrowby.Clients

// The Calendar tab: the selected client's posts (or everybody's) on a month
// grid or a week row paged left and right, and the selected day's posts
// under it with a line at the current time.
LargeTitlePage {
    id: screen

    readonly property CalendarState calendar: CalendarState {}
    readonly property bool wide: Window.width >= 900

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

    function newPost() {
        Composer.openComposer(screen, screen.calendar.newPostOptions())
    }

    // Moves the pager to `target`, animated along the spring; a long way
    // jumps to the neighbouring page first.
    function showPage(target, duration) {
        pageAnimation.stop()
        const shown = pager.shownPage()
        calendar.page = target
        if (target === shown && Math.abs(pager.contentX - pager.xOf(target)) < 0.5)
            return
        if (Math.abs(target - shown) > 1)
            pager.contentX = pager.xOf(target - Math.sign(target - shown))
        pageAnimation.from = pager.contentX
        pageAnimation.to = pager.xOf(target)
        pageAnimation.duration = Motion.of(duration)
        pageAnimation.start()
    }

    function goToday() {
        calendar.goToday()
        showPage(calendar.page, 350)
    }

    function setMode(mode) {
        pageAnimation.stop()
        calendar.setMode(mode)
        Qt.callLater(pager.align)
    }

    NumberAnimation {
        id: pageAnimation
        target: pager
        property: "contentX"
        easing: Curves.spring
    }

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

                ListView {
                    id: pager
                    objectName: "pager"
                    width: parent.width
                    height: screen.calendar.mode === "month" ? (screen.wide ? 576 : 312) : (screen.wide ? 220 : 64)
                    Behavior on height { NumberAnimation { duration: Motion.of(280); easing: Curves.spring } }
                    orientation: ListView.Horizontal
                    snapMode: ListView.SnapOneItem
                    boundsBehavior: Flickable.StopAtBounds
                    flickableDirection: Flickable.HorizontalFlick
                    clip: true
                    cacheBuffer: Math.max(0, width)
                    // The pages have no current item to follow: the view's
                    // own empty highlight would otherwise glide towards page
                    // 0, a million pixels away, drawing every frame for ever.
                    highlightFollowsCurrentItem: false
                    // No pages before there is room: pages without width
                    // would all be made at once.
                    model: width > 100 ? screen.calendar.pageCount : 0
                    pressDelay: 0

                    function xOf(page) { return originX + page * width }
                    function shownPage() { return width > 0 ? Math.round((contentX - originX) / width) : screen.calendar.page }
                    function align() {
                        if (width > 0)
                            contentX = xOf(screen.calendar.page)
                    }

                    Component.onCompleted: align()
                    onWidthChanged: Qt.callLater(align)
                    onCountChanged: Qt.callLater(align)
                    onMovementEnded: {
                        const page = shownPage()
                        if (page !== screen.calendar.page)
                            screen.calendar.page = page
                    }

                    delegate: Loader {
                        required property int index
                        width: pager.width
                        height: pager.height
                        sourceComponent: screen.calendar.mode === "month" ? monthPage : weekPage
                    }

                    Component {
                        id: monthPage
                        CalendarMonthGrid {
                            calendar: screen.calendar
                            page: parent ? parent.index : 0
                            wide: screen.wide
                        }
                    }
                    Component {
                        id: weekPage
                        CalendarWeekRow {
                            calendar: screen.calendar
                            page: parent ? parent.index : 0
                            wide: screen.wide
                        }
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
            }

            CalendarDayList {
                width: parent.width
                calendar: screen.calendar
            }
        }
    }
}
