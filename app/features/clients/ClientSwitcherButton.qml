import QtQuick
import Marrowby.State
import Marrowby.Clients
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The title bar's client button: the selected client's avatar and name (or
// "All clients") with a chevron; a tap opens the switcher sheet.
Pressable {
    id: root
    objectName: "clientSwitcherButton"

    readonly property var client: AppState.selectedClientProvider.exists ? AppState.selectedClientProvider.value
                                                                          : null
    readonly property string name: client ? client.name : "All clients"

    pressedScale: 0.97
    radius: height / 2
    semanticLabel: "Current client: " + name + ". Switch client"
    tap: () => ClientSwitcher.showClientSwitcher(root)

    implicitWidth: row.width + 8
    implicitHeight: row.height + 8
    width: implicitWidth
    height: implicitHeight

    Row {
        id: row
        x: 4
        y: 4
        spacing: 0

        ClientAvatar {
            anchors.verticalCenter: parent.verticalCenter
            size: 28
            client: root.client
            heroTag: "client-switcher-avatar"
        }

        Item { width: 8; height: 1 }

        // The old name fades out while the new one fades in and rises from a
        // quarter of its height below.
        Item {
            id: nameBox
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(160, Math.max(current.implicitWidth, leaving.opacity > 0 ? leaving.implicitWidth : 0))
            height: current.implicitHeight
            clip: false

            property string shown: root.name
            onShownChanged: {
                leaving.text = current.text
                current.text = shown
                swap.restart()
            }

            StyledText {
                id: leaving
                width: Math.min(160, implicitWidth)
                textStyle: TamberText.bodyStrong
                elide: Text.ElideRight
                maximumLineCount: 1
                opacity: 0
            }
            StyledText {
                id: current
                objectName: "clientName"
                width: Math.min(160, implicitWidth)
                text: root.name
                textStyle: TamberText.bodyStrong
                elide: Text.ElideRight
                maximumLineCount: 1
                transform: Translate { id: rise; y: 0 }
            }

            ParallelAnimation {
                id: swap
                NumberAnimation { target: leaving; property: "opacity"; from: 1; to: 0; duration: Motion.of(280) }
                NumberAnimation { target: current; property: "opacity"; from: 0; to: 1; duration: Motion.of(280) }
                NumberAnimation { target: rise; property: "y"; from: current.height / 4; to: 0
                                  duration: Motion.of(280); easing: Curves.spring }
            }
        }

        Item { width: 2; height: 1 }

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "keyboard_arrow_down"
            size: 13
            color: TamberColors.inkMuted
        }
    }
}
