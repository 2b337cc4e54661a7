import QtQuick
import Marrowby.State
import Marrowby.Clients
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The client switcher's sheet content: "All clients" and the active clients,
// with a search field once there are more than six. Opened by
// ClientSwitcher.showClientSwitcher, which hands it the sheet to close.
Item {
    id: root

    // Set by the adaptive sheet that shows this view.
    property var sheet: null
    // The lists it shows; the application's unless a test gives others.
    property var clients: AppState.activeClientsProvider
    property var selection: AppState.selectedClientIdProvider

    readonly property string selectedId: selection ? selection.clientId : ""
    readonly property alias switcher: switcher
    readonly property real _chrome: header.height + (search.visible ? search.height + 8 : 0) + 16
    readonly property real _room: sheet && sheet._maxHeight > 0 ? sheet._maxHeight - sheet._handleArea - _chrome
                                                                : Number.MAX_VALUE

    implicitWidth: 440
    implicitHeight: _chrome + list.height

    function pick(id) {
        ClientSwitcher.pickClient(id)
        if (sheet)
            sheet.done(undefined)
    }

    ClientSwitcherState {
        id: switcher
        clients: root.clients
        query: search.text
    }

    SheetHeader {
        id: header
        title: "Clients"
        trailing: TextAction {
            objectName: "manageAction"
            label: "Manage"
            action: () => { if (root.sheet) root.sheet.done("manage") }
        }
    }

    TamberTextField {
        id: search
        objectName: "searchField"
        visible: switcher.searchVisible
        anchors.top: header.bottom
        x: 16
        width: root.width - 32
        placeholderText: "Search"
        leftPadding: 36
        focus: visible
        onVisibleChanged: if (visible) forceActiveFocus()
        Component.onCompleted: if (visible) forceActiveFocus()

        Icon {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "search"
            size: 18
            color: TamberColors.inkMuted
        }
    }

    component SwitcherRow: Pressable {
        id: row
        property var client: null
        property bool selected: false
        readonly property string name: client ? client.name : "All clients"

        width: parent ? parent.width : 0
        height: rowLayout.height + 16
        pressedScale: 0.97
        highlight: true
        radius: 12
        semanticLabel: name
        Accessible.selectable: true
        Accessible.selected: selected

        Item {
            id: rowLayout
            x: 12
            y: 8
            width: row.width - 24
            height: Math.max(36, texts.height)

            ClientAvatar {
                anchors.verticalCenter: parent.verticalCenter
                size: 36
                client: row.client
            }

            Column {
                id: texts
                x: 36 + 12
                width: parent.width - x - 20 - 8
                anchors.verticalCenter: parent.verticalCenter
                StyledText {
                    objectName: "rowName"
                    width: parent.width
                    text: row.name
                    textStyle: TamberText.body
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                StyledText {
                    objectName: "rowDetail"
                    width: parent.width
                    text: row.client ? String(row.client.timezone || "").replace(/_/g, " ")
                                     : "See everything together"
                    textStyle: TamberText.caption
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }

            Icon {
                objectName: "checkMark"
                x: parent.width - width
                anchors.verticalCenter: parent.verticalCenter
                name: "check"
                size: 20
                color: TamberColors.accent
                opacity: row.selected ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Motion.of(200) } }
            }
        }
    }

    Flickable {
        id: list
        objectName: "clientList"
        anchors.top: search.visible ? search.bottom : header.bottom
        anchors.topMargin: search.visible ? 8 : 0
        x: 8
        width: root.width - 16
        height: Math.min(rows.height, Math.max(0, root._room))
        contentHeight: rows.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: rows
            width: list.width

            SwitcherRow {
                objectName: "allClientsRow"
                visible: switcher.showsAllClients
                client: null
                selected: root.selectedId === ""
                tap: () => root.pick("")
            }

            Repeater {
                model: switcher
                delegate: FadeSlideIn {
                    id: entry
                    required property string id
                    required property string name
                    required property string color
                    required property string timezone
                    required property var avatarUrl
                    width: rows.width
                    height: clientRow.height

                    SwitcherRow {
                        id: clientRow
                        objectName: "clientRow"
                        width: entry.width
                        client: ({ id: entry.id, name: entry.name, color: entry.color,
                                   timezone: entry.timezone, avatarUrl: entry.avatarUrl || "" })
                        selected: root.selectedId === entry.id
                        tap: () => root.pick(entry.id)
                    }
                }
            }
        }
    }
}
