import QtQuick
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// One log entry in full: when, who, from where, for which client, its type
// and the values it changed.
Item {
    id: root

    property var sheet: null
    // ActivityLog.details() of the entry.
    property var details: ({})

    readonly property var _rows: details.rows || []
    readonly property var _blocks: details.blocks || []

    implicitWidth: 560
    implicitHeight: header.height + body.implicitHeight + 16

    SheetHeader {
        id: header
        title: "Details"
        trailing: TextAction {
            objectName: "doneAction"
            label: "Done"
            bold: true
            action: () => { if (root.sheet) root.sheet.done(undefined) }
        }
    }

    Flickable {
        anchors.top: header.bottom
        width: parent.width
        height: parent.height - header.height
        contentHeight: body.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            width: parent.width

            GroupedSection {
                Repeater {
                    model: root._rows
                    delegate: Item {
                        id: row
                        required property var modelData
                        required property int index
                        objectName: "detailRow"
                        width: parent ? parent.width : 0
                        implicitHeight: Math.ceil(Math.max(44, line.implicitHeight + 22))
                        height: implicitHeight

                        StyledText {
                            id: label
                            visible: row.modelData.label !== ""
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            width: 96
                            text: row.modelData.label
                            textStyle: TamberText.body.withColor(TamberColors.inkMuted)
                        }
                        StyledText {
                            id: line
                            x: label.visible ? 16 + 96 + 8 : 16
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - x - 16
                            text: row.modelData.value
                            textStyle: row.modelData.label === "" ? TamberText.bodyStrong : TamberText.body
                            horizontalAlignment: label.visible ? Text.AlignRight : Text.AlignLeft
                            wrapMode: Text.Wrap
                        }
                        InsetDivider {
                            visible: row.index > 0
                            width: parent.width
                        }
                    }
                }
            }

            GroupedSection {
                visible: root.details.changeKind === "blocks"
                header: root.details.changeHeading || ""
                Column {
                    Repeater {
                        model: root._blocks
                        delegate: Column {
                            id: block
                            required property var modelData
                            required property int index
                            objectName: "diffBlock"
                            width: parent.width
                            InsetDivider {
                                visible: block.index > 0
                                width: parent.width
                            }
                            Column {
                                x: 16
                                width: parent.width - 32
                                topPadding: 10
                                bottomPadding: 10
                                spacing: 4
                                StyledText {
                                    width: parent.width
                                    text: block.modelData.key
                                    textStyle: TamberText.caption.withWeight(600)
                                }
                                StyledText {
                                    objectName: "diffBefore"
                                    width: parent.width
                                    text: "− " + block.modelData.before
                                    textStyle: TamberText.mono.withColor(TamberColors.danger)
                                    wrapMode: Text.WrapAnywhere
                                }
                                StyledText {
                                    objectName: "diffAfter"
                                    width: parent.width
                                    text: "+ " + block.modelData.after
                                    textStyle: TamberText.mono.withColor(TamberColors.success)
                                    wrapMode: Text.WrapAnywhere
                                }
                            }
                        }
                    }
                }
            }

            GroupedSection {
                visible: root.details.changeKind === "json"
                header: root.details.changeHeading || ""
                Item {
                    implicitHeight: jsonText.implicitHeight + 24
                    height: implicitHeight
                    TextEdit {
                        id: jsonText
                        objectName: "diffJson"
                        x: 16
                        y: 12
                        width: parent.width - 32
                        text: root.details.json || ""
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        font: TamberText.mono.font
                        color: TamberColors.ink
                        selectionColor: TamberColors.accent
                        selectedTextColor: TamberColors.onAccent
                    }
                }
            }
        }
    }
}
