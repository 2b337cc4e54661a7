import QtQuick
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// One log entry in its day's card: the day's heading above the first entry,
// the card's rounded corners on the first and last.
Item {
    id: root

    required property int index
    required property string dayHeader
    required property bool groupStart
    required property bool groupEnd
    required property int indexInGroup
    required property string summary
    required property bool failed
    required property string icon
    required property bool system
    required property string clientColor
    required property string meta
    required property string accessibleLabel
    // Runs with the row's index.
    property var open: null
    // The next page is loading below the last row.
    readonly property bool loadingBelow: ListView.view !== null && ListView.view.model.loadingMore
                                         && index === ListView.view.count - 1

    width: ListView.view ? ListView.view.width : 0
    // The same content width as the inbox's rows.
    readonly property real contentWidth: Math.min(760, width - 32)
    readonly property real contentX: Math.max(16, (width - 760) / 2)
    implicitHeight: heading.height + card.height + (groupEnd ? 8 : 0) + (loadingBelow ? 40 : 0)
    height: implicitHeight

    Item {
        id: heading
        width: parent.width
        height: root.groupStart ? headingText.implicitHeight + (root.index > 0 ? 22 : 12) : 0

        StyledText {
            id: headingText
            objectName: "dayHeader"
            visible: root.groupStart
            x: root.contentX + 16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            width: root.contentWidth - 32
            text: root.dayHeader
            textStyle: TamberText.mono.withColor(TamberColors.accent)
            Accessible.role: Accessible.Heading
        }
    }

    Item {
        id: card
        anchors.top: heading.bottom
        x: root.contentX
        width: root.contentWidth
        height: 62
        clip: true

        // Rounded only where the group begins and ends.
        Rectangle {
            y: root.groupStart ? 0 : -20
            width: parent.width
            height: parent.height + (root.groupStart ? 0 : 20) + (root.groupEnd ? 0 : 20)
            radius: 20
            color: TamberColors.card
            border.width: 0.5
            border.color: TamberColors.hairline
        }

        FadeSlideIn {
            index: root.indexInGroup
            width: parent.width
            height: parent.height

            Pressable {
                objectName: "activityRow"
                width: card.width
                height: card.height
                pressedScale: 0.99
                highlight: true
                radius: 0
                semanticLabel: root.accessibleLabel
                tap: () => { if (root.open) root.open(root.index) }

                Item {
                    width: card.width
                    height: card.height

                    Rectangle {
                        id: badge
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28
                        height: 28
                        radius: 14
                        color: TamberColors.fill
                        Icon {
                            objectName: "activityIcon"
                            anchors.centerIn: parent
                            name: root.icon
                            size: 16
                            color: root.failed ? TamberColors.danger : TamberColors.ink
                        }
                    }

                    Column {
                        anchors.left: badge.right
                        anchors.leftMargin: 12
                        anchors.right: gear.visible ? gear.left : parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 3

                        StyledText {
                            objectName: "activitySummary"
                            width: parent.width
                            text: root.summary
                            textStyle: TamberText.body
                            color: root.failed ? TamberColors.danger : TamberColors.ink
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Row {
                            width: parent.width
                            spacing: 6
                            ClientDot {
                                visible: root.clientColor !== ""
                                anchors.verticalCenter: parent.verticalCenter
                                size: 8
                                color: root.clientColor !== "" ? root.clientColor : "transparent"
                            }
                            StyledText {
                                width: parent.width - (root.clientColor !== "" ? 14 : 0)
                                text: root.meta
                                textStyle: TamberText.caption
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                        }
                    }

                    Icon {
                        id: gear
                        visible: root.system
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        name: "settings"
                        size: 14
                        color: TamberColors.inkFaint
                    }
                }
            }
        }

        InsetDivider {
            visible: !root.groupEnd
            anchors.bottom: parent.bottom
            width: parent.width
            inset: 56
        }
    }

    Skeleton {
        visible: root.loadingBelow
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 13
        width: 120
        height: 14
        radius: 6
    }
}
