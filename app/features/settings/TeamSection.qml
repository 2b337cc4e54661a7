import QtQuick
import Marrowby.Settings
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets
import Marrowby.Clients

// "Workspace & team": the workspace's name and its members. Owners rename,
// invite and remove; everyone else only reads.
GroupedSection {
    id: root
    objectName: "teamSection"

    header: "Workspace & team"
    footer: root.team.footer

    // Held as a property: the section's children are its rows.
    readonly property TeamSectionState team: TeamSectionState {}

    Item {
        objectName: "teamPlaceholder"
        visible: root.team.loading
        height: 48
        Skeleton {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width * 0.5
            height: 14
        }
    }

    GroupedTile {
        objectName: "teamError"
        visible: root.team.failed
        title: "Can't load your team"
        subtitle: root.team.errorText
    }

    GroupedTile {
        objectName: "workspaceRow"
        visible: !root.team.loading && !root.team.failed
        title: root.team.workspaceName
        subtitle: "Workspace name"
        leading: Icon { name: "work"; size: 20; color: TamberColors.accent }
        trailing: TextAction {
            objectName: "renameAction"
            visible: root.team.isOwner
            width: visible ? implicitWidth : 0
            label: "Rename"
            action: () => root.team.rename(root)
        }
    }

    // Only the members on screen are made: a workspace may have very many.
    Item {
        objectName: "memberList"
        visible: !root.team.loading && !root.team.failed && members.count > 0
        height: visible ? members.height : 0

        // A member row, measured: every one has a title and a subtitle, and
        // for owners the Remove action.
        GroupedTile {
            id: probe
            visible: false
            width: parent.width
            title: "Member"
            subtitle: "Member"
            leading: Icon { name: "person"; size: 20 }
            trailing: TextAction {
                visible: root.team.isOwner
                width: visible ? implicitWidth : 0
                label: "Remove"
                action: null
            }
        }

        WindowedRows {
            id: members
            rowHeight: probe.implicitHeight
            model: root.team.members
            delegate: Item {
                id: memberSlot
                required property var model
                required property int index
                readonly property bool lastRow: !ListView.view || index === ListView.view.count - 1
                width: ListView.view ? ListView.view.width : 0
                height: memberTile.height

                GroupedTile {
                    id: memberTile
                    objectName: "memberRow"
                    width: parent.width
                    title: memberSlot.model.title
                    subtitle: memberSlot.model.subtitle
                    leading: Icon { name: "person"; size: 20; color: TamberColors.inkMuted }
                    trailing: TextAction {
                        objectName: "removeAction"
                        visible: memberSlot.model.canRemove
                        width: visible ? implicitWidth : 0
                        label: "Remove"
                        action: () => root.team.remove(memberSlot.model.id)
                    }
                }

                InsetDivider {
                    visible: !memberSlot.lastRow
                    anchors.bottom: parent.bottom
                    inset: 16
                    width: parent.width
                }
            }
        }
    }

    GroupedTile {
        objectName: "inviteTeammateRow"
        visible: root.team.isOwner && !root.team.loading && !root.team.failed
        title: "Invite a teammate"
        leading: Icon { name: "person_add"; size: 20; color: TamberColors.accent }
        tap: () => root.team.invite(root)
    }
}
