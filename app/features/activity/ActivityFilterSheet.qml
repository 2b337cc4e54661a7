import QtQuick
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// Who acted and what kind of action: one choice each, marked with a check.
// The log reloads when the sheet closes.
Item {
    id: root

    property var sheet: null
    required property var log

    implicitWidth: 440
    implicitHeight: header.height + body.implicitHeight + 16

    SheetHeader {
        id: header
        title: "Filter"
        trailing: TextAction {
            objectName: "doneAction"
            label: "Done"
            bold: true
            action: () => { if (root.sheet) root.sheet.done(undefined) }
        }
    }

    Flickable {
        objectName: "filterScroll"
        anchors.top: header.bottom
        width: parent.width
        // Within the sheet, which may be shorter than the choices: then they scroll.
        height: (root.parent ? Math.min(root.height, root.parent.height) : root.height) - header.height
        contentHeight: body.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            width: parent.width

            Repeater {
                model: [
                    { heading: "Who", options: root.log.actorOptions, actor: true },
                    { heading: "What", options: root.log.actionOptions, actor: false }
                ]
                delegate: GroupedSection {
                    id: section
                    required property var modelData
                    header: modelData.heading
                    Column {
                        Repeater {
                            // Each option knows which filter it sets.
                            model: section.modelData.options.map(
                                o => ({ key: o.key, label: o.label, actor: section.modelData.actor }))
                            delegate: Column {
                                id: option
                                required property var modelData
                                required property int index
                                readonly property bool chosen: modelData.actor
                                    ? root.log.actorFilter === modelData.key
                                    : root.log.actionFilter === modelData.key
                                width: parent.width
                                InsetDivider {
                                    visible: option.index > 0
                                    width: parent.width
                                }
                                GroupedTile {
                                    objectName: "filterOption"
                                    width: parent.width
                                    title: option.modelData.label
                                    tap: () => {
                                        if (option.modelData.actor)
                                            root.log.actorFilter = option.modelData.key
                                        else
                                            root.log.actionFilter = option.modelData.key
                                    }
                                    trailing: Icon {
                                        name: "check"
                                        size: 18
                                        color: TamberColors.accent
                                        opacity: option.chosen ? 1 : 0
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
