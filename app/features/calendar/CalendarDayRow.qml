import QtQuick
import Marrowby.Calendar
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets
import Marrowby.Posts

// One post of the selected day as a slice of the day's card: the first
// slice carries the card's top corners, the last its bottom ones. On today
// the now line leads the first post not yet due, or closes the card when
// every post is. Made by the page's list, only for the rows on screen.
Item {
    id: item

    required property CalendarState calendar
    required property int index
    required property var record

    readonly property int count: calendar.dayPosts.count
    readonly property bool first: index === 0
    readonly property bool last: index === count - 1
    readonly property bool nowBefore: calendar.selectedIsToday && calendar.nowIndex === index
    readonly property bool nowAfter: calendar.selectedIsToday && last && calendar.nowIndex >= count
    readonly property real inset: 16

    objectName: "dayRow"
    width: ListView.view ? ListView.view.width : 0
    height: rows.height

    // The card's own piece, reaching past the slice's open edges so only
    // the outer slices show corners.
    component CardPiece: Item {
        id: cardPiece
        required property var slice
        default property alias content: piece.data
        x: slice.inset
        width: slice.width - 2 * slice.inset
        height: slice.height
        clip: true
        Item {
            id: piece
            y: cardPiece.slice.first ? 0 : -20
            width: parent.width
            height: parent.height + (cardPiece.slice.first ? 0 : 20) + (cardPiece.slice.last ? 0 : 20)
        }
    }

    CardPiece {
        slice: item
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: TamberColors.card
        }
    }

    Column {
        id: rows
        x: item.inset
        width: item.width - 2 * item.inset

        NowLine {
            objectName: "nowLine"
            visible: item.nowBefore
            height: visible ? 36 : 0
            x: 16
            width: parent.width - 32
            label: "Now"
            timezone: item.calendar.zone
        }

        PostRow {
            objectName: "dayPostRow"
            width: parent.width
            post: item.record
            showClient: item.calendar.showClient
            index: item.index
        }

        InsetDivider {
            objectName: "dayDivider"
            visible: !item.last && !(item.calendar.selectedIsToday && item.calendar.nowIndex === item.index + 1)
            width: parent.width
            inset: 84
        }

        NowLine {
            objectName: "nowLine"
            visible: item.nowAfter
            height: visible ? 36 : 0
            x: 16
            width: parent.width - 32
            label: "Now"
            timezone: item.calendar.zone
        }
    }

    // Rounds the card's corners over its rows without a masking layer, and
    // draws its hairline edge.
    CardPiece {
        slice: item
        Item {
            anchors.fill: parent
            clip: true
            Rectangle {
                anchors.fill: parent
                anchors.margins: -20
                radius: 40
                color: "transparent"
                border.width: 20
                border.color: TamberColors.background
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: "transparent"
            border.width: 0.5
            border.color: TamberColors.hairline
        }
    }
}
