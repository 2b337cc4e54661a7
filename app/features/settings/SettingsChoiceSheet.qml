import QtQuick
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// An action sheet: a title, one row per action, then "Cancel". Closes with
// the chosen action's value, with nothing on "Cancel".
Item {
    id: root
    objectName: "choiceSheet"

    property string title: ""
    // A list of { label, value }.
    property var actions: []
    property var sheet: null

    implicitWidth: 380
    implicitHeight: cancel.y + cancel.height

    StyledText {
        id: titleText
        objectName: "choiceTitle"
        x: 20
        y: 16
        width: root.width - 40
        text: root.title
        textStyle: TamberText.footnote
        color: TamberColors.inkMuted
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    GroupedSection {
        id: choices
        anchors.top: titleText.bottom
        anchors.topMargin: 8
        width: root.width

        Column {
            Repeater {
                model: root.actions
                delegate: GroupedTile {
                    id: choiceRow
                    required property var modelData
                    required property int index
                    readonly property bool lastRow: !parent || index >= parent.children.length - 2
                    objectName: "choiceRow"
                    width: parent ? parent.width : 0
                    title: modelData.label
                    tap: () => { if (root.sheet) root.sheet.done(choiceRow.modelData.value) }

                    InsetDivider {
                        visible: !choiceRow.lastRow
                        anchors.bottom: parent.bottom
                        inset: 16
                        width: parent.width
                    }
                }
            }
        }
    }

    GroupedSection {
        id: cancel
        anchors.top: choices.bottom
        anchors.topMargin: -20
        width: root.width

        GroupedTile {
            objectName: "choiceCancel"
            title: "Cancel"
            tap: () => { if (root.sheet) root.sheet.done(undefined) }
        }
    }
}
