import QtQuick
import Marrowby.Clients
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The client's own sign-in accounts: invite one, send a fresh sign-in link,
// turn one off. Staff only.
GroupedSection {
    id: root
    objectName: "loginsSection"

    property string clientId: ""

    header: "Logins"
    footer: root.logins.footer

    // Held as a property: the section's children are its rows.
    readonly property LoginsSectionState logins: LoginsSectionState {
        clientId: root.clientId
    }

    Item {
        visible: root.logins.loading
        height: 48
        Skeleton {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width * 0.5
            height: 14
        }
    }

    GroupedTile {
        objectName: "loginsError"
        visible: root.logins.failed
        title: "Can't load logins"
        subtitle: root.logins.errorText
    }

    Column {
        visible: root.logins.rows.length > 0
        Repeater {
            model: root.logins.rows
            onItemAdded: (index, item) => {
                item.newLink.connect(id => root.logins.newLink(root, id))
                item.turnOff.connect(id => root.logins.turnOff(id))
            }
            delegate: GroupedTile {
                id: loginRow
                required property var modelData
                required property int index
                // The Column holds the Repeater before the rows.
                readonly property bool lastRow: !parent || index >= parent.children.length - 2
                signal newLink(string id)
                signal turnOff(string id)
                objectName: "loginRow"
                width: parent ? parent.width : 0
                title: modelData.title
                subtitle: modelData.subtitle
                trailing: Row {
                    spacing: 14
                    TextAction {
                        objectName: "newLoginLink"
                        label: "New link"
                        action: () => loginRow.newLink(loginRow.modelData.id)
                    }
                    TextAction {
                        objectName: "turnOffLogin"
                        visible: loginRow.modelData.canTurnOff
                        label: "Turn off"
                        action: () => loginRow.turnOff(loginRow.modelData.id)
                    }
                }

                InsetDivider {
                    visible: !loginRow.lastRow
                    anchors.bottom: parent.bottom
                    inset: 16
                    width: parent.width
                }
            }
        }
    }

    GroupedTile {
        objectName: "inviteRow"
        title: "Invite a login"
        leading: Icon { name: "person_add"; size: 20; color: TamberColors.accent }
        tap: () => root.logins.invite(root)
    }
}
