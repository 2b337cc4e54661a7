import QtQuick
import QtQuick.Controls.Basic
import Marrowby.State
import Marrowby.Activity
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets
import Marrowby.Clients

// The Activity tab: everything done by people, clients and the scheduler,
// newest first and grouped by day, with search, filters, details, exports
// and (for staff) the presence strip.
Item {
    id: screen

    property bool embedded: false
    readonly property alias log: log

    ActivityLog { id: log }

    function openDetails(row) {
        Pages.showAdaptiveSheet(screen, detailsSheet, 560, false, { details: log.details(row) })
    }
    function openFilters() {
        // The log reloads once the sheet is closed, however it closes.
        Pages.showAdaptiveSheet(screen, filterSheet, 440, false, { log: log }).then(() => log.reloadNow())
    }
    function openExport() {
        Pages.showAdaptiveSheet(screen, exportSheet, 440, false, {})
    }

    Component { id: detailsSheet; ActivityDetailsSheet {} }
    Component { id: filterSheet; ActivityFilterSheet {} }
    Component { id: exportSheet; ExportSheet {} }

    LargeTitlePage {
        id: page
        anchors.fill: parent
        title: "Activity"
        leading: ClientSwitcherButton {}
        actions: [
            IconAction {
                objectName: "filterAction"
                icon: "filter_list"
                tooltip: "Filter"
                action: () => screen.openFilters()
            },
            IconAction {
                objectName: "exportAction"
                icon: "ios_share"
                tooltip: "Export"
                action: () => screen.openExport()
            }
        ]
        refresh: () => log.reloadNow()
        header: TamberTextField {
            objectName: "searchField"
            placeholderText: "Search activity"
            leftPadding: 36
            onTextEdited: log.editSearch(text)

            Icon {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 18
                color: TamberColors.inkMuted
            }
        }

        model: log.rows
        delegate: ActivityRow {
            open: row => screen.openDetails(row)
        }

        Item {
            visible: !AppState.isClientProvider
            width: parent.width
            height: visible ? strip.height + 12 : 0
            PresenceStrip {
                id: strip
                objectName: "presenceStrip"
                x: Math.max(16, (parent.width - 760) / 2)
                width: Math.min(760, parent.width - 32)
                onTapped: RouterProvider.router.pushScreen("PresenceScreen")
            }
        }

        Flow {
            objectName: "filterChips"
            visible: log.filterActive
            x: Math.max(16, (parent.width - 760) / 2)
            width: Math.min(760, parent.width - 32)
            height: visible ? implicitHeight + 12 : 0
            spacing: 8
            TamberChip {
                visible: log.actionChip !== ""
                label: log.actionChip
                selected: true
                action: () => log.clearActionFilter()
            }
            TamberChip {
                visible: log.actorChip !== ""
                label: log.actorChip
                selected: true
                action: () => log.clearActorFilter()
            }
        }

        EmptyState {
            objectName: "activityError"
            visible: log.error !== "" && log.count === 0
            width: parent.width
            icon: "wifi_off"
            title: "Can't load activity"
            message: log.error
            actionLabel: "Try again"
            action: () => log.reloadNow()
        }

        SkeletonList {
            visible: log.error === "" && log.count === 0 && log.loading
            width: parent.width
            count: 6
        }

        EmptyState {
            objectName: "activityEmpty"
            visible: log.error === "" && log.count === 0 && !log.loading
            width: parent.width
            icon: "schedule"
            title: "No activity yet"
            message: "Everything you and Marrowby do shows up here."
        }
    }

    Connections {
        target: page.controller
        function onContentYChanged() {
            const list = page.controller
            const pixels = list.contentY - list.originY + list.topMargin
            const extent = list.contentHeight + list.topMargin + list.bottomMargin - list.height
            log.scrolled(pixels, extent)
        }
    }
}
