import QtQuick
import Marrowby
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The client's own sign-in accounts: invite one, send a fresh sign-in link,
// turn one off. Staff only.
GroupedSection {
    id: root
    objectName: "loginsSection"

    required property string clientId

    header: "Logins"
    footer: logins.footer

    // Held as a property: the section's children are its rows.
    readonly property LoginsSectionState logins: LoginsSectionState {
        clientId: root.clientId
    }

    Item {
        visible: logins.loading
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
        visible: logins.failed
        title: "Can't load logins"
        subtitle: logins.errorText
    }

    Column {
        visible: logins.rows.length > 0
        Repeater {
            model: logins.rows
            delegate: GroupedTile {
                id: loginRow
                required property var modelData
                required property int index
                objectName: "loginRow"
                width: parent ? parent.width : 0
                title: modelData.title
                subtitle: modelData.subtitle
                trailing: Row {
                    spacing: 14
                    TextAction {
                        objectName: "newLoginLink"
                        label: "New link"
                        action: () => logins.newLink(root, loginRow.modelData.id)
                    }
                    TextAction {
                        objectName: "turnOffLogin"
                        visible: loginRow.modelData.canTurnOff
                        label: "Turn off"
                        action: () => logins.turnOff(loginRow.modelData.id)
                    }
                }

                InsetDivider {
                    visible: loginRow.index < logins.rows.length - 1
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
        tap: () => logins.invite(root)
    }
}
