import QtQuick
import Marrowby
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// How the post will look on each of its accounts: a header with a switch
// between accounts (from two on), then the chosen account's mock-up.
Item {
    id: root
    objectName: "postPreviews"

    // From PostDetailState.previews.
    required property var previews
    property int selectedIndex: 0

    readonly property int shownIndex: Math.max(0, Math.min(selectedIndex, previews.length - 1))
    readonly property var shown: previews.length > 0 ? previews[shownIndex] : null

    visible: previews.length > 0
    height: visible ? column.implicitHeight + 16 : 0

    Column {
        id: column
        width: parent.width
        spacing: 12

        Item {
            width: parent.width
            height: Math.max(32, label.implicitHeight)
            StyledText {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                x: 16
                text: "PREVIEW"
                textStyle: TamberText.caption
            }
            Segmented {
                objectName: "previewSegments"
                visible: root.previews.length >= 2
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - label.implicitWidth - 40)
                value: root.shownIndex
                segments: root.previews.map((p, i) => ({ key: i, label: "@" + p.handle }))
                pick: key => root.selectedIndex = key
            }
        }

        // The platform mock-ups land in this slot; until they do, a plain
        // card shows the account and the text it will carry.
        Rectangle {
            id: slot
            objectName: "previewMockup"
            width: Math.min(400, parent.width)
            anchors.horizontalCenter: parent.horizontalCenter
            height: body.implicitHeight + 32
            radius: 20
            color: TamberColors.card
            border.width: 0.5
            border.color: TamberColors.hairline
            property string key: root.shown ? root.shown.accountId : ""
            onKeyChanged: fade.restart()

            NumberAnimation {
                id: fade
                target: slot
                property: "opacity"
                from: 0
                to: 1
                duration: Motion.of(280)
            }

            Column {
                id: body
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 8
                Row {
                    spacing: 8
                    PlatformGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        platform: root.shown ? root.shown.platform : ""
                        size: 16
                        color: TamberColors.ink
                    }
                    StyledText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.shown ? "@" + root.shown.handle : ""
                        textStyle: TamberText.bodyStrong
                    }
                }
                StyledText {
                    width: parent.width
                    text: root.shown ? root.shown.text : ""
                    textStyle: TamberText.body
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
