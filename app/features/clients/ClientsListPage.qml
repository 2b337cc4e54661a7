import QtQuick
import Marrowby.State
import Marrowby.Clients
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The administration list of clients: active ones, then the archived ones
// apart. Staff add clients from the bar; a client login is offered none.
Item {
    id: page
    objectName: "ClientsScreen"

    property bool embedded: false
    readonly property string title: "Clients"

    ClientListState { id: clients }

    function addClient() {
        ClientsScreen.editClient(page, {})
    }

    Rectangle {
        anchors.fill: parent
        color: TamberColors.background
    }

    LargeTitlePage {
        id: frame
        anchors.fill: parent
        title: "Clients"
        leading: ClientsBackButton { label: "Settings"; visible: !page.embedded }
        actions: clients.canAdd ? [addButton] : []

        GroupedSection {
            objectName: "activeSection"
            visible: clients.active.count > 0

            // Only the rows on screen are made.
            Item {
                height: activeRows.height

                GroupedTile {
                    id: activeProbe
                    visible: false
                    width: parent.width
                    title: "Client"
                    subtitle: "Client"
                    chevron: true
                    leading: Item { width: 36; height: 36 }
                }

                WindowedRows {
                    id: activeRows
                    rowHeight: activeProbe.implicitHeight
                    model: clients.active
                    delegate: GroupedTile {
                        id: row
                        required property string id
                        required property string name
                        required property string summary
                        required property var record
                        required property int index
                        readonly property bool lastRow: !ListView.view || index === ListView.view.count - 1
                        objectName: "clientRow"
                        width: ListView.view ? ListView.view.width : 0
                        title: name
                        subtitle: row.summary
                        chevron: true
                        leading: ClientAvatar { client: row.record; size: 36 }
                        tap: () => RouterProvider.router.push("/settings/clients/" + encodeURIComponent(row.id))

                        InsetDivider {
                            visible: !row.lastRow
                            anchors.bottom: parent.bottom
                            inset: 64
                            width: parent.width
                        }
                    }
                }
            }
        }

        Item {
            objectName: "emptyState"
            visible: clients.active.count === 0
            width: parent.width
            height: Math.max(empty.implicitHeight, page.height - 160 - (archivedSection.visible ? archivedSection.height : 0))

            EmptyState {
                id: empty
                anchors.fill: parent
                icon: "groups"
                title: "No clients yet"
                message: "Add a client, then connect their Instagram and X accounts."
                actionLabel: clients.canAdd ? "Add client" : ""
                action: clients.canAdd ? (() => page.addClient()) : null
            }
        }

        GroupedSection {
            id: archivedSection
            objectName: "archivedSection"
            visible: clients.archived.count > 0
            header: "Archived"

            Item {
                height: archivedRows.height

                GroupedTile {
                    id: archivedProbe
                    visible: false
                    width: parent.width
                    title: "Client"
                    chevron: true
                    leading: Item { width: 30; height: 30 }
                }

                WindowedRows {
                    id: archivedRows
                    rowHeight: archivedProbe.implicitHeight
                    model: clients.archived
                    delegate: GroupedTile {
                        id: archivedRow
                        required property string id
                        required property string name
                        required property var record
                        required property int index
                        readonly property bool lastRow: !ListView.view || index === ListView.view.count - 1
                        objectName: "archivedRow"
                        width: ListView.view ? ListView.view.width : 0
                        title: name
                        chevron: true
                        leading: ClientAvatar { client: archivedRow.record; size: 30 }
                        tap: () => RouterProvider.router.push("/settings/clients/" + encodeURIComponent(archivedRow.id))

                        InsetDivider {
                            visible: !archivedRow.lastRow
                            anchors.bottom: parent.bottom
                            inset: 58
                            width: parent.width
                        }
                    }
                }
            }
        }
    }

    IconAction {
        id: addButton
        objectName: "addClientButton"
        visible: clients.canAdd
        icon: "add"
        tooltip: "Add client"
        action: () => page.addClient()
    }
}
