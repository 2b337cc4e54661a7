import QtQuick
import QtQuick.Controls.Basic
import Marrowby.Activity
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets
import Marrowby.Clients

// The signed-in person's presence over fourteen days, pushed from the
// activity log's presence strip.
Item {
    id: screen

    property bool embedded: false

    PresenceScreenState { id: presence }

    LargeTitlePage {
        anchors.fill: parent
        title: "Presence"
        leading: ClientsBackButton { label: "Activity" }

        SkeletonList {
            visible: presence.loading
            width: parent.width
            count: 6
        }

        EmptyState {
            visible: presence.failed
            width: parent.width
            icon: "wifi_off"
            title: "Can't load presence"
            message: "Presence comes from the server. Try again when you are online."
        }

        GroupedSection {
            visible: !presence.loading && !presence.failed
            header: "Last 7 days"
            GroupedTile {
                title: "Active time"
                trailing: StyledText {
                    text: presence.weekTotal
                    textStyle: TamberText.body.withColor(TamberColors.inkMuted)
                }
            }
        }

        Repeater {
            model: presence.sections
            delegate: GroupedSection {
                id: section
                required property var modelData
                objectName: "presenceDay"
                header: modelData.heading
                footer: modelData.footer

                Column {
                    Item {
                        width: parent.width
                        height: 34
                        DayTimelineBar {
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 32
                            day: section.modelData.day
                            sessions: section.modelData.sessions
                            now: section.modelData.now
                        }
                    }
                    InsetDivider {
                        width: parent.width
                    }
                    GroupedTile {
                        visible: section.modelData.offline
                        width: parent.width
                        title: "Offline all day"
                    }
                    Repeater {
                        model: section.modelData.rows
                        delegate: Column {
                            id: sessionRow
                            required property var modelData
                            required property int index
                            width: parent.width
                            InsetDivider {
                                visible: sessionRow.index > 0
                                width: parent.width
                            }
                            GroupedTile {
                                width: parent.width
                                title: sessionRow.modelData.title
                                subtitle: sessionRow.modelData.subtitle
                                trailing: StyledText {
                                    text: sessionRow.modelData.duration
                                    textStyle: TamberText.callout.withColor(TamberColors.inkMuted)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
