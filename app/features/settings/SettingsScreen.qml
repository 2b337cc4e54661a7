import QtQuick
import Marrowby.State
import Marrowby.Settings
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The Settings tab's root page: the person or the workspace and its team,
// links to the administration pages, the theme, the server's defaults and
// data tools for staff, the sync status and sign-out. Staff rows wait until
// the signed-in person is known to be staff.
Item {
    id: page
    objectName: "SettingsScreen"

    property bool embedded: false
    readonly property string title: "Settings"

    SettingsScreenState { id: settings }

    function open(path) {
        RouterProvider.router.push(path)
    }

    Rectangle {
        anchors.fill: parent
        color: TamberColors.background
    }

    LargeTitlePage {
        id: frame
        anchors.fill: parent
        title: "Settings"

        GroupedSection {
            objectName: "dryRunSection"
            visible: settings.showsDryRun

            GroupedTile {
                objectName: "dryRunRow"
                title: "Dry run is on"
                subtitle: "The server logs what it would post but never contacts Instagram or X."
                leading: Icon { name: "science"; size: 20; color: TamberColors.info }
            }
        }

        GroupedSection {
            objectName: "signedInSection"
            visible: settings.showsClient
            header: "Signed in as"
            footer: "You can see and manage only your own posts and accounts."

            GroupedTile {
                objectName: "personRow"
                title: settings.personTitle
                subtitle: settings.personSubtitle
                leading: Icon { name: "person"; size: 20; color: TamberColors.inkMuted }
            }
            GroupedTile {
                objectName: "myClientRow"
                title: "My client"
                chevron: true
                leading: Icon { name: "work"; size: 20; color: TamberColors.accent }
                tap: () => page.open("/settings/clients/" + encodeURIComponent(settings.clientId))
            }
            GroupedTile {
                objectName: "changePasswordRow"
                title: "Change password"
                chevron: true
                leading: Icon { name: "lock"; size: 20; color: TamberColors.accent }
                tap: () => settings.changePassword(page)
            }
        }

        Loader {
            objectName: "teamLoader"
            active: settings.showsStaff
            visible: active
            width: parent.width
            sourceComponent: TeamSection {}
        }

        GroupedSection {
            objectName: "workspaceSection"
            visible: settings.showsStaff
            header: "Workspace"

            GroupedTile {
                objectName: "clientsRow"
                title: "Clients"
                chevron: true
                leading: Icon { name: "groups"; size: 20; color: TamberColors.accent }
                tap: () => page.open("/settings/clients")
            }
            GroupedTile {
                objectName: "costsRow"
                title: "Costs & billing"
                chevron: true
                leading: Icon { name: "payments"; size: 20; color: TamberColors.accent }
                tap: () => page.open("/settings/costs")
            }
            GroupedTile {
                objectName: "sessionsRow"
                title: "Sessions & devices"
                chevron: true
                leading: Icon { name: "devices"; size: 20; color: TamberColors.accent }
                tap: () => page.open("/settings/sessions")
            }
        }

        GroupedSection {
            objectName: "appearanceSection"
            header: "Appearance"

            Item {
                objectName: "themeRow"
                height: 56
                Segmented {
                    objectName: "themeControl"
                    x: 16
                    width: parent.width - 32
                    anchors.verticalCenter: parent.verticalCenter
                    value: settings.themeMode
                    segments: [
                        { key: "system", label: "System" },
                        { key: "light", label: "Light" },
                        { key: "dark", label: "Dark" }
                    ]
                    pick: key => settings.setTheme(key)
                }
            }
        }

        GroupedSection {
            objectName: "defaultsSection"
            visible: settings.showsStaff
            header: "Defaults"
            footer: "Your time zone is used for the activity log, presence and the daily digest. Each client keeps its own time zone for posting."

            Item {
                objectName: "defaultsPlaceholder"
                visible: !settings.defaultsLoaded
                height: 48
                Skeleton {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width * 0.5
                    height: 14
                }
            }
            GroupedTile {
                objectName: "zoneRow"
                visible: settings.defaultsLoaded
                title: "My time zone"
                leading: Icon { name: "public"; size: 20; color: TamberColors.inkMuted }
                trailing: StyledText {
                    objectName: "zoneValue"
                    text: settings.zoneText
                    textStyle: TamberText.callout
                    color: TamberColors.inkMuted
                }
            }
            GroupedTile {
                objectName: "digestRow"
                visible: settings.defaultsLoaded
                title: "Daily digest"
                chevron: true
                leading: Icon { name: "schedule"; size: 20; color: TamberColors.inkMuted }
                trailing: StyledText {
                    objectName: "digestValue"
                    text: settings.digestText
                    textStyle: TamberText.callout
                    color: TamberColors.inkMuted
                }
                tap: () => settings.pickHour(page)
            }
            ToggleTile {
                objectName: "locationRow"
                visible: settings.defaultsLoaded
                title: "City-level location in presence"
                subtitle: "Off by default. Never more precise than a city."
                leading: Icon { name: "location_on"; size: 20; color: TamberColors.inkMuted }
                value: settings.locationTracking
                toggle: on => settings.setLocationTracking(on)
            }
        }

        GroupedSection {
            objectName: "dataSection"
            visible: settings.showsDataTools || retentionRow.visible
            header: "Data"

            GroupedTile {
                objectName: "backupRow"
                visible: settings.showsDataTools
                title: "Back up database"
                leading: Icon { name: "backup"; size: 20; color: TamberColors.accent }
                tap: () => settings.backup()
            }
            GroupedTile {
                objectName: "verifyRow"
                visible: settings.showsDataTools
                title: "Verify activity log integrity"
                leading: Icon { name: "verified_user"; size: 20; color: TamberColors.accent }
                tap: () => settings.verify()
            }
            GroupedTile {
                id: retentionRow
                objectName: "retentionRow"
                visible: settings.showsStaff && settings.defaultsLoaded
                title: "Keep activity log"
                chevron: true
                leading: Icon { name: "history"; size: 20; color: TamberColors.inkMuted }
                trailing: StyledText {
                    objectName: "retentionValue"
                    text: settings.retentionText
                    textStyle: TamberText.callout
                    color: TamberColors.inkMuted
                }
                tap: () => settings.pickRetention(page)
            }
        }

        GroupedSection {
            objectName: "syncSection"
            header: "Sync"

            Item {
                id: statusRow
                objectName: "statusRow"
                readonly property color tone: settings.online ? TamberColors.success : TamberColors.info
                readonly property string statusText: settings.online ? "Connected" : "Offline"
                height: Math.max(40, statusColumn.implicitHeight + 20)

                Icon {
                    id: statusIcon
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: settings.online ? "cloud_done" : "thunderstorm"
                    size: 20
                    color: statusRow.tone
                }
                Column {
                    id: statusColumn
                    anchors.left: statusIcon.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    StyledText {
                        objectName: "statusText"
                        width: parent.width
                        text: statusRow.statusText
                        textStyle: TamberText.body
                        color: statusRow.tone
                    }
                    StyledText {
                        objectName: "serverUrl"
                        width: parent.width
                        text: settings.serverUrl
                        textStyle: TamberText.caption
                        elide: Text.ElideMiddle
                    }
                }
            }
            GroupedTile {
                objectName: "pendingRow"
                title: settings.pendingText
                leading: Icon { name: "pending"; size: 20; color: TamberColors.inkMuted }
            }
            GroupedTile {
                objectName: "syncNowRow"
                title: "Sync now"
                leading: Icon { name: "sync"; size: 20; color: TamberColors.accent }
                tap: () => settings.syncNow()
            }
        }

        GroupedSection {
            objectName: "signOutSection"
            footer: settings.versionLine

            GroupedTile {
                objectName: "signOutRow"
                title: "Sign out"
                destructive: true
                leading: Icon { name: "logout"; size: 20; color: TamberColors.danger }
                tap: () => settings.signOut()
            }
        }
    }
}
