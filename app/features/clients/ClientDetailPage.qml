import QtQuick
import Marrowby.Clients
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// One client's administration page: header, accounts and their connection,
// the share links, the logins and notes for staff, archiving. Every change
// goes to the server and the page follows the synced cache.
Item {
    id: page
    objectName: "ClientDetailScreen"

    required property string clientId
    property bool embedded: false
    readonly property string title: detail.name

    ClientDetailState {
        id: detail
        clientId: page.clientId
    }

    Rectangle {
        anchors.fill: parent
        color: TamberColors.background
    }

    EmptyState {
        objectName: "notFound"
        visible: !detail.exists
        anchors.fill: parent
        icon: "person_off"
        title: "Client not found"
    }

    LargeTitlePage {
        id: frame
        visible: detail.exists
        anchors.fill: parent
        title: detail.name
        leading: ClientsBackButton { label: "Clients"; visible: !page.embedded }
        actions: [editButton]

        Item {
            objectName: "clientHeader"
            width: parent.width
            height: 56 + 24

            ClientAvatar {
                id: avatar
                x: 32
                y: 4
                size: 56
                client: detail.client.value || null
            }
            Column {
                anchors.left: avatar.right
                anchors.leftMargin: 16
                anchors.right: parent.right
                anchors.rightMargin: 32
                anchors.verticalCenter: avatar.verticalCenter
                spacing: 2
                StyledText {
                    width: parent.width
                    text: detail.zoneShort
                    textStyle: TamberText.headline
                    elide: Text.ElideRight
                }
                StyledText {
                    objectName: "queueText"
                    width: parent.width
                    text: detail.queueText
                    textStyle: TamberText.callout
                    color: TamberColors.inkMuted
                    elide: Text.ElideRight
                }
            }
        }

        GroupedSection {
            objectName: "accountsSection"
            header: "Accounts"
            footer: detail.accountsFooter

            Column {
                visible: detail.accounts ? detail.accounts.count > 0 : false
                Repeater {
                    model: detail.accounts
                    onItemAdded: (index, item) => item.disconnect.connect(id => detail.disconnectAccount(id))
                    delegate: GroupedTile {
                        id: accountRow
                        required property string id
                        required property string handle
                        required property string platform
                        required property string status
                        required property string statusDetail
                        required property string platformName
                        required property var tokenExpiresAt
                        required property var record
                        required property int index
                        readonly property color tone: TamberColors[ClientsScreen.statusTone(status)]

                        // The Column holds the Repeater before the rows.
                        readonly property bool lastRow: !parent || index >= parent.children.length - 2
                        signal disconnect(string id)
                        objectName: "accountRow"
                        width: parent ? parent.width : 0
                        title: "@" + handle
                        subtitle: ClientsScreen.accountSubtitle(statusDetail, platformName, tokenExpiresAt)
                        leading: AccountAvatar { account: accountRow.record; size: 32 }
                        trailing: Row {
                            spacing: 6
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: accountRow.status === "connected" ? "check_circle" : "error"
                                size: 16
                                color: accountRow.tone
                            }
                            StyledText {
                                objectName: "statusLabel"
                                anchors.verticalCenter: parent.verticalCenter
                                text: ClientsScreen.statusLabel(accountRow.status)
                                textStyle: TamberText.footnote
                                color: accountRow.tone
                            }
                            IconAction {
                                objectName: "accountOptions"
                                visible: accountRow.status !== "disconnected"
                                anchors.verticalCenter: parent.verticalCenter
                                icon: "more_horiz"
                                tooltip: "Account options"
                                color: TamberColors.inkMuted
                                action: () => accountRow.disconnect(accountRow.id)
                            }
                        }

                        InsetDivider {
                            visible: !accountRow.lastRow
                            anchors.bottom: parent.bottom
                            inset: 60
                            width: parent.width
                        }
                    }
                }
            }

            GroupedTile {
                objectName: "connectInstagram"
                title: "Connect Instagram"
                leading: PlatformGlyph { platform: "instagram"; size: 20 }
                tap: () => detail.connectAccount("instagram")
            }
            GroupedTile {
                objectName: "connectX"
                title: "Connect X"
                leading: PlatformGlyph { platform: "x"; size: 20 }
                tap: () => detail.connectAccount("x")
            }
            GroupedTile {
                objectName: "testInstagram"
                visible: detail.showsTestRows
                title: "Add test Instagram account (dry run)"
                leading: Icon { name: "science"; size: 20; color: TamberColors.inkMuted }
                tap: () => detail.addTestAccount("instagram")
            }
            GroupedTile {
                objectName: "testX"
                visible: detail.showsTestRows
                title: "Add test X account (dry run)"
                leading: Icon { name: "science"; size: 20; color: TamberColors.inkMuted }
                tap: () => detail.addTestAccount("x")
            }
        }

        ClientLinksSection {
            objectName: "connectLinksSection"
            clientId: page.clientId
            kind: "connect-links"
            itemName: "Connect link"
            label: "Connect your accounts"
            days: 7
            description: detail.connectLinksFooter
        }

        ClientLinksSection {
            objectName: "approvalLinksSection"
            clientId: page.clientId
            kind: "approval-links"
            itemName: "Approval link"
            label: detail.approvalLabel
            days: 14
            description: detail.approvalLinksFooter
        }

        Loader {
            objectName: "loginsLoader"
            active: detail.showsStaffSections && detail.exists
            visible: active
            width: parent.width
            sourceComponent: ClientLoginsSection {}
            onLoaded: item.clientId = Qt.binding(() => page.clientId)
        }

        GroupedSection {
            objectName: "notesSection"
            visible: detail.showsStaffSections && detail.notes !== ""
            header: "Notes"

            Item {
                height: notesText.implicitHeight + 24
                StyledText {
                    id: notesText
                    x: 16
                    y: 12
                    width: parent.width - 32
                    text: detail.notes
                    textStyle: TamberText.body
                    wrapMode: Text.Wrap
                }
            }
        }

        GroupedSection {
            objectName: "archiveSection"
            visible: detail.showsStaffSections

            GroupedTile {
                objectName: "archiveRow"
                title: detail.archived ? "Unarchive client" : "Archive client"
                destructive: !detail.archived
                tap: () => detail.toggleArchived()
            }
        }
    }

    TextAction {
        id: editButton
        objectName: "editButton"
        label: "Edit"
        action: () => ClientsScreen.editClient(page, detail.client.value || {})
    }
}
