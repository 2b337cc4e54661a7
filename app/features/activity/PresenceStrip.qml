import QtQuick
import Marrowby.Activity
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The compact presence card at the top of the activity log: online or last
// seen, today's active time and today's timeline. Tapping opens presence.
Pressable {
    id: root

    signal tapped()

    tap: () => root.tapped()
    pressedScale: 0.97
    radius: 16
    semanticLabel: strip.accessibleLabel
    width: parent ? parent.width : 0
    implicitHeight: body.implicitHeight + 28
    height: implicitHeight

    PresenceStripState {
        id: strip
        shown: root.visible
    }

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: TamberColors.card
        border.width: 0.5
        border.color: TamberColors.hairline
    }

    Column {
        id: body
        x: 16
        y: 14
        width: root.width - 32
        spacing: 10

        Item {
            width: parent.width
            height: Math.max(statusLine.implicitHeight, today.implicitHeight)

            Rectangle {
                id: dot
                objectName: "presenceDot"
                width: 8
                height: 8
                radius: 4
                anchors.verticalCenter: parent.verticalCenter
                color: strip.online ? TamberColors.success : TamberColors.inkFaint
                Behavior on color { ColorAnimation { duration: Motion.of(280) } }
            }
            StyledText {
                id: statusLine
                objectName: "presenceStatus"
                anchors.left: dot.right
                anchors.leftMargin: 8
                anchors.right: today.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: strip.statusText
                textStyle: TamberText.bodyStrong
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            StyledText {
                id: today
                objectName: "presenceToday"
                anchors.right: chevron.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                text: strip.todayText
                textStyle: TamberText.callout.withColor(TamberColors.inkMuted)
            }
            Icon {
                id: chevron
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron_right"
                size: 18
                color: TamberColors.inkFaint
            }
        }

        DayTimelineBar {
            width: parent.width
            day: strip.now
            now: strip.now
            sessions: strip.sessions
        }

        Item {
            width: parent.width
            height: 14
            Repeater {
                model: ["00", "06", "12", "18", "24"]
                delegate: StyledText {
                    required property string modelData
                    required property int index
                    x: index === 0 ? 0 : index === 4 ? parent.width - width : index * parent.width / 4 - width / 2
                    text: modelData
                    textStyle: TamberText.mono.withColor(TamberColors.inkFaint)
                }
            }
        }
    }
}
