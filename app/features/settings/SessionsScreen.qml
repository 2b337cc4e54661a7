import QtQuick
import Marrowby.Settings
import Marrowby.Widgets
import Marrowby.Clients

// The sign-in sessions the server knows: the open ones, this device marked,
// the others signed out with one tap, and the latest ended ones. Pushed from
// Settings.
Item {
    id: screen
    objectName: "SessionsScreen"

    property bool embedded: false
    readonly property alias sessions: sessionsState

    SessionsScreenState { id: sessionsState }

    component SessionRow: GroupedTile {
        id: row
        required property var modelData
        required property int index
        objectName: "sessionRow"
        width: parent ? parent.width : 0
        title: modelData.title
        subtitle: modelData.subtitle
        trailing: TextAction {
            objectName: "signOutAction"
            visible: row.modelData.canSignOut
            label: "Sign out"
            action: () => sessionsState.signOut(row.modelData.id)
        }

        InsetDivider {
            visible: !row.modelData.last
            anchors.bottom: parent.bottom
            width: parent.width
        }
    }

    LargeTitlePage {
        anchors.fill: parent
        title: "Sessions"
        leading: ClientsBackButton { label: "Settings"; visible: !screen.embedded }

        SkeletonList {
            objectName: "sessionsLoading"
            visible: sessionsState.loading
            width: parent.width
            count: 4
        }

        Item {
            objectName: "sessionsFailed"
            visible: sessionsState.failed
            width: parent.width
            height: Math.max(failedState.implicitHeight, screen.height - 160)

            EmptyState {
                id: failedState
                anchors.fill: parent
                icon: "wifi_off"
                title: "Can't load sessions"
                message: sessionsState.error
            }
        }

        GroupedSection {
            objectName: "openSessions"
            visible: !sessionsState.loading && !sessionsState.failed
            header: "Signed in"

            Column {
                Repeater {
                    model: sessionsState.openRows
                    delegate: SessionRow {}
                }
            }
        }

        GroupedSection {
            objectName: "recentSessions"
            visible: !sessionsState.loading && !sessionsState.failed && sessionsState.recentRows.length > 0
            header: "Recent"

            Column {
                Repeater {
                    model: sessionsState.recentRows
                    delegate: SessionRow {}
                }
            }
        }
    }
}
