import QtQuick
import Marrowby.Settings
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets
import Marrowby.Clients

// The month's estimated X spend per client and account, with the month
// stepper and the reports to save for billing. Pushed from Settings.
Item {
    id: screen
    objectName: "CostsScreen"

    property bool embedded: false
    readonly property alias costs: costsState

    CostsScreenState { id: costsState }

    LargeTitlePage {
        anchors.fill: parent
        title: "Costs"
        leading: ClientsBackButton { label: "Settings"; visible: !screen.embedded }

        Item {
            objectName: "monthRow"
            width: parent.width
            height: 52

            IconAction {
                objectName: "previousMonth"
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                icon: "chevron_left"
                tooltip: "Previous month"
                action: () => costsState.previousMonth()
            }
            StyledText {
                objectName: "monthTitle"
                anchors.centerIn: parent
                text: costsState.monthTitle
                textStyle: TamberText.headline
            }
            IconAction {
                objectName: "nextMonth"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                icon: "chevron_right"
                tooltip: "Next month"
                action: costsState.canGoForward ? (() => costsState.nextMonth()) : null
            }
        }

        SkeletonList {
            objectName: "costsLoading"
            visible: costsState.loading
            width: parent.width
            count: 3
        }

        Item {
            objectName: "costsFailed"
            visible: costsState.failed
            width: parent.width
            height: Math.max(failedState.implicitHeight, screen.height - 200)

            EmptyState {
                id: failedState
                anchors.fill: parent
                icon: "wifi_off"
                title: "Can't load costs"
                message: costsState.error
            }
        }

        Column {
            objectName: "costsReport"
            visible: !costsState.loading && !costsState.failed
            width: parent.width

            FadeSlideIn {
                id: total
                index: 0
                x: 16
                width: parent.width - 32

                Column {
                    width: total.width
                    topPadding: 8
                    bottomPadding: 12
                    spacing: 4

                    StyledText {
                        objectName: "costsTotal"
                        text: costsState.totalText
                        textStyle: TamberText.mono.withSize(36).withWeight(600).withColor(TamberColors.ink)
                    }
                    StyledText {
                        text: "X API spend this month (estimated)"
                        textStyle: TamberText.callout
                    }
                }
            }

            Item {
                objectName: "noSpend"
                visible: costsState.clients.length === 0
                width: parent.width
                height: Math.max(noSpend.implicitHeight, screen.height - 420)

                EmptyState {
                    id: noSpend
                    anchors.fill: parent
                    icon: "savings"
                    title: "No spend this month"
                    message: "Posting to X costs a little per request; it shows up here per client."
                }
            }

            Repeater {
                model: costsState.clients
                delegate: GroupedSection {
                    id: clientSection
                    required property var modelData
                    objectName: "clientCosts"
                    header: modelData.name

                    Column {
                        visible: clientSection.modelData.accounts.length > 0
                        Repeater {
                            model: clientSection.modelData.accounts
                            delegate: GroupedTile {
                                id: accountRow
                                required property var modelData
                                required property int index
                                objectName: "accountCost"
                                width: parent ? parent.width : 0
                                title: modelData.title
                                subtitle: modelData.subtitle
                                trailing: StyledText {
                                    text: accountRow.modelData.amount
                                    textStyle: TamberText.body.withColor(TamberColors.inkMuted)
                                }

                                InsetDivider {
                                    visible: !accountRow.modelData.last
                                    anchors.bottom: parent.bottom
                                    width: parent.width
                                }
                            }
                        }
                    }
                    GroupedTile {
                        objectName: "clientTotal"
                        title: "Total"
                        trailing: StyledText {
                            text: clientSection.modelData.totalText
                            textStyle: TamberText.bodyStrong
                        }
                    }
                    GroupedTile {
                        objectName: "exportPdf"
                        title: "Export PDF for billing"
                        tap: () => costsState.exportReport(clientSection.modelData.clientId, clientSection.modelData.name, "pdf")
                    }
                    GroupedTile {
                        objectName: "exportCsv"
                        title: "Export CSV"
                        tap: () => costsState.exportReport(clientSection.modelData.clientId, clientSection.modelData.name, "csv")
                    }
                }
            }

            GroupedSection {
                footer: "Estimates use X's published pay-per-use prices (about $0.015 per post, $0.20 when it contains a link). Check your X developer console for the exact bill."
                GroupedTile {
                    objectName: "exportAll"
                    title: "Export all clients (CSV)"
                    tap: () => costsState.exportReport("", "all", "csv")
                }
            }
        }
    }
}
