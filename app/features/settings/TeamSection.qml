import QtQuick
import Marrowby
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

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

    Column {
        visible: !root.team.loading && !root.team.failed && root.team.members.length > 0
        Repeater {
            model: root.team.members
            onItemAdded: (index, item) => item.removeMember.connect(id => root.team.remove(id))
            delegate: GroupedTile {
                id: memberRow
                required property var modelData
                required property int index
                // The Column holds the Repeater before the rows.
                readonly property bool lastRow: !parent || index >= parent.children.length - 2
                signal removeMember(string id)
                objectName: "memberRow"
                width: parent ? parent.width : 0
                title: modelData.title
                subtitle: modelData.subtitle
                leading: Icon { name: "person"; size: 20; color: TamberColors.inkMuted }
                trailing: TextAction {
                    objectName: "removeAction"
                    visible: root.team.isOwner
                    width: visible ? implicitWidth : 0
                    label: "Remove"
                    action: () => memberRow.removeMember(memberRow.modelData.id)
                }

                InsetDivider {
                    visible: !memberRow.lastRow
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
