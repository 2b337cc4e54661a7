import QtQuick
import QtQuick.Controls.Basic
import Marrowby.Clients
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The client editor's sheet: name, colour, time zone, posting times and, for
// staff, notes. Opened by ClientsScreen.editClient; nothing is sent before Save.
Item {
    id: root
    objectName: "clientEditor"

    // The client's JSON as a map; empty for a new client.
    property var client: ({})
    property var sheet: null

    implicitWidth: 520
    implicitHeight: 720

    ClientEditorState {
        id: editor
        client: root.client || ({})
    }

    function save() {
        editor.save().then(ok => { if (ok && root.sheet) root.sheet.done(true) })
    }

    function pickZone() {
        ClientsScreen.pickZone(root, editor.zone).then(z => { if (z) editor.zone = z })
    }

    function addTime() {
        Pages.showAdaptiveSheet(root, timeSheet, 380, false, { zoneShort: editor.zoneShort }).then(v => {
            if (v && typeof v === "object")
                editor.addTime(v.hour, v.minute)
        })
    }

    Component {
        id: timeSheet
        PostingTimeSheet {}
    }

    SheetHeader {
        id: header
        title: editor.title
        leading: TextAction {
            objectName: "cancelButton"
            signal clicked()
            label: "Cancel"
            action: () => clicked()
            onClicked: if (root.sheet) root.sheet.done(undefined)
        }
        trailing: TextAction {
            objectName: "saveButton"
            signal clicked()
            label: editor.saving ? "Saving…" : "Save"
            bold: true
            action: editor.saving ? null : () => clicked()
            onClicked: root.save()
        }
    }

    Flickable {
        id: scroller
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: root.width
        clip: true
        contentHeight: content.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            width: scroller.width
            spacing: 4

            Item {
                width: parent.width
                height: nameField.height + 16

                TamberTextField {
                    id: nameField
                    objectName: "nameField"
                    x: 16
                    y: 4
                    width: parent.width - 32
                    placeholderText: "Client name"
                    text: editor.name
                    onTextEdited: editor.name = text
                    onAccepted: root.save()
                }
            }

            GroupedSection {
                header: "Colour"

                Item {
                    objectName: "swatches"
                    height: swatchFlow.implicitHeight + 28

                    Flow {
                        id: swatchFlow
                        x: 16
                        y: 14
                        width: parent.width - 32
                        spacing: 12

                        Repeater {
                            model: editor.palette
                            onItemAdded: (index, item) => {
                                item.current = Qt.binding(() => editor.color)
                                item.pick.connect(c => editor.color = c)
                            }
                            delegate: Pressable {
                                id: swatch
                                required property string modelData
                                property string current: ""
                                signal pick(string colour)
                                readonly property bool selected: modelData === current

                                objectName: "swatch"
                                width: 36
                                height: 36
                                radius: 18
                                semanticLabel: "Colour " + modelData
                                Accessible.checkable: true
                                Accessible.checked: selected
                                tap: () => swatch.pick(modelData)

                                Rectangle {
                                    anchors.fill: parent
                                    radius: width / 2
                                    color: "transparent"
                                    border.width: 2
                                    border.color: TamberColors.ink
                                    opacity: swatch.selected ? 1 : 0
                                    Behavior on opacity { NumberAnimation { duration: Motion.of(200) } }
                                }
                                Rectangle {
                                    anchors.centerIn: parent
                                    width: swatch.selected ? 26 : 32
                                    height: width
                                    radius: width / 2
                                    color: swatch.modelData
                                    Behavior on width { NumberAnimation { duration: Motion.of(200) } }
                                }
                            }
                        }
                    }
                }
            }

            GroupedSection {
                header: "Time zone"
                footer: "Posting times and the calendar use this zone."

                GroupedTile {
                    objectName: "zoneRow"
                    title: editor.zoneLabel
                    chevron: true
                    tap: () => root.pickZone()
                }
            }

            GroupedSection {
                header: "Queue"
                footer: "New posts can fill the next free time automatically."

                Column {
                    visible: editor.times.length > 0
                    height: implicitHeight

                    Repeater {
                        model: editor.times
                        onItemAdded: (index, item) => item.remove.connect(t => editor.removeTime(t))
                        delegate: GroupedTile {
                            id: timeRow
                            required property string modelData
                            required property int index
                            // The Column holds the Repeater before the rows.
                            readonly property bool lastRow: !parent || index >= parent.children.length - 2
                            signal remove(string time)
                            objectName: "timeRow"
                            width: parent ? parent.width : 0
                            title: modelData
                            trailing: IconAction {
                                icon: "remove_circle"
                                tooltip: "Remove " + timeRow.modelData
                                color: TamberColors.danger
                                action: () => timeRow.remove(timeRow.modelData)
                            }

                            InsetDivider {
                                visible: !timeRow.lastRow
                                anchors.bottom: parent.bottom
                                inset: 16
                                width: parent.width
                            }
                        }
                    }
                }

                GroupedTile {
                    objectName: "addTimeRow"
                    title: "Add posting time"
                    tap: () => root.addTime()
                }
            }

            GroupedSection {
                objectName: "notesSection"
                visible: editor.showsNotes
                header: "Notes"

                Item {
                    height: notesField.height + 24

                    TamberTextArea {
                        id: notesField
                        objectName: "notesField"
                        readonly property real lineHeight: TamberText.body.lineHeight
                        x: 12
                        y: 12
                        width: parent.width - 24
                        height: Math.min(Math.max(contentHeight, lineHeight * 3), lineHeight * 8) + topPadding + bottomPadding
                        placeholderText: "Tone of voice, hashtags, things to avoid…"
                        text: editor.notes
                        onTextChanged: if (text !== editor.notes) editor.notes = text
                    }
                }
            }
        }
    }

    Component.onCompleted: if (editor.isNew) nameField.forceActiveFocus()
}
