import QtQuick
import Marrowby
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets
import Marrowby.Posts

// The selected day's posts in a card, with the now line among them when the
// day is today; a short line when there are none.
Column {
    id: list

    required property CalendarState calendar

    readonly property int count: calendar.dayPosts.count
    readonly property bool today: calendar.selectedIsToday
    readonly property bool nowAtEnd: today && calendar.nowIndex >= count
    readonly property string zone: calendar.zone

    spacing: 12

    Item {
        id: card
        objectName: "dayCard"
        visible: list.count > 0
        width: parent.width
        height: rows.height

        Rectangle {
            anchors.fill: parent
            radius: 20
            color: TamberColors.card
        }

        Column {
            id: rows
            width: parent.width

            Repeater {
                model: list.calendar.dayPosts
                delegate: Column {
                    id: item
                    required property int index
                    required property var record

                    width: rows.width

                    NowLine {
                        objectName: "nowLine"
                        visible: list.today && list.calendar.nowIndex === item.index
                        height: visible ? 36 : 0
                        x: 16
                        width: parent.width - 32
                        label: "Now"
                        timezone: list.zone
                    }

                    PostRow {
                        objectName: "dayPostRow"
                        width: parent.width
                        post: item.record
                        showClient: list.calendar.showClient
                        index: item.index
                    }

                    InsetDivider {
                        objectName: "dayDivider"
                        visible: item.index < list.count - 1 && !(list.today && list.calendar.nowIndex === item.index + 1)
                        width: parent.width
                        inset: 84
                    }
                }
            }

            NowLine {
                objectName: "nowLine"
                visible: list.nowAtEnd
                height: visible ? 36 : 0
                x: 16
                width: parent.width - 32
                label: "Now"
                timezone: list.zone
            }
        }

        // Rounds the card's corners over its rows without a masking layer,
        // which a long day would outgrow.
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

    NowLine {
        objectName: "nowLine"
        visible: list.count === 0 && list.today
        width: parent.width
        label: "Now"
        timezone: list.zone
    }

    StyledText {
        objectName: "emptyDay"
        visible: list.count === 0
        width: parent.width
        topPadding: 12
        bottomPadding: 12
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: list.calendar.emptyText
        textStyle: TamberText.callout.withColor(TamberColors.inkMuted)
    }
}
