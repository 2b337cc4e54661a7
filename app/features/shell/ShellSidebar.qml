import QtQuick
import Marrowby.State
import Marrowby.Shell
import Marrowby.Theme
import Marrowby.Widgets

// The wide layout's sidebar: brand and compose, the five tabs, the clients
// to filter by, and New post.
Rectangle {
    id: sidebar

    required property var tabs
    required property int currentIndex
    required property ShellController controller

    readonly property bool anyClient: !AppState.selectedClientIdProvider.hasClient
    readonly property string selectedClientId: AppState.selectedClientIdProvider.clientId

    width: 248
    color: TamberThemeX.dark ? Qt.rgba(22 / 255, 22 / 255, 24 / 255, 1) : Qt.rgba(245 / 255, 245 / 255, 247 / 255, 1)

    Item {
        id: header
        x: 16
        y: 14
        width: parent.width - 28
        height: 36

        BrandLockup {
            anchors.verticalCenter: parent.verticalCenter
        }

        Item {
            objectName: "sidebarCompose"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: compose.width
            height: compose.height

            IconAction {
                id: compose
                icon: "edit_note"
                // One tooltip with the shortcut; assistive technology reads the plain name.
                tooltip: "New post (⌘N)"
                semanticLabel: "New post"
                action: () => sidebar.controller.newPost()
            }
        }
    }

    Column {
        id: tabRows
        x: 10
        anchors.top: header.bottom
        anchors.topMargin: 14
        width: parent.width - 20
        spacing: 2

        Repeater {
            model: sidebar.tabs
            delegate: SideItem {
                required property var modelData
                required property int index
                objectName: "sideItem" + index
                label: modelData.label
                selected: index === sidebar.currentIndex
                icon: selected ? modelData.selectedIcon : modelData.icon
                iconColor: selected ? TamberColors.accent : TamberColors.ink
                onTapped: () => sidebar.controller.go(index)
            }
        }
    }

    Item {
        id: clientsHeader
        x: 20
        anchors.top: tabRows.bottom
        anchors.topMargin: 22
        width: parent.width - 40
        height: 24

        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Clients"
            textStyle: TamberText.caption.withWeight(600).withColor(TamberColors.inkMuted)
        }
        StyledText {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "⌘K"
            textStyle: TamberText.footnote
        }
    }

    RowList {
        id: clients
        objectName: "sidebarClients"
        x: 10
        anchors.top: clientsHeader.bottom
        anchors.topMargin: 4
        anchors.bottom: footer.top
        anchors.bottomMargin: 8
        width: parent.width - 20
        clip: true
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        model: AppState.activeClientsProvider

        header: SideItem {
            objectName: "allClientsRow"
            width: clients.width
            label: "All clients"
            selected: sidebar.anyClient
            avatar: Component {
                ClientAvatar {
                    size: 22
                    heroTag: sidebar.anyClient ? "client-switcher-avatar" : ""
                }
            }
            onTapped: () => sidebar.controller.selectAllClients()
        }

        delegate: SideItem {
            id: clientRow
            required property var model
            readonly property string clientId: model.id
            readonly property var client: ({ name: model.name || "", color: model.color || "",
                                             avatarUrl: model.avatarUrl || "" })
            width: clients.width
            label: model.name || ""
            selected: !sidebar.anyClient && sidebar.selectedClientId === clientId
            avatar: Component {
                ClientAvatar {
                    size: 22
                    client: clientRow.client
                }
            }
            onTapped: () => sidebar.controller.selectClient(clientRow.clientId)
        }
    }

    Item {
        id: footer
        x: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: parent.width - 32
        height: 34

        PillButton {
            objectName: "sidebarNewPost"
            label: "New post"
            icon: "add"
            expand: true
            action: () => sidebar.controller.newPost()
        }
    }
}
