import QtQuick
import Marrowby.Clients
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// One client's connect links or approval links: the live ones with their
// expiry and Revoke, then a row that makes a new one and shows it once.
GroupedSection {
    id: root

    required property string clientId
    required property string kind
    required property string itemName
    required property string label
    required property int days
    property string description: ""

    header: kind === "connect-links" ? "Connect links" : "Approval links"
    footer: description

    // Held as a property: the section's children are its rows.
    readonly property LinksSectionState links: LinksSectionState {
        itemName: root.itemName
        label: root.label
        days: root.days
        kind: root.kind
        clientId: root.clientId
    }

    Item {
        visible: root.links.loading
        height: 48
        Skeleton {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width * 0.5
            height: 14
        }
    }

    GroupedTile {
        objectName: "linksError"
        visible: root.links.failed
        title: "Can't load links"
        subtitle: root.links.errorText
    }

    Column {
        visible: root.links.rows.length > 0
        Repeater {
            model: root.links.rows
            onItemAdded: (index, item) => item.revoke.connect(id => root.links.revoke(id))
            delegate: GroupedTile {
                id: linkRow
                required property var modelData
                required property int index
                // The Column holds the Repeater before the rows.
                readonly property bool lastRow: !parent || index >= parent.children.length - 2
                signal revoke(string id)
                objectName: "linkRow"
                width: parent ? parent.width : 0
                title: modelData.title
                subtitle: modelData.subtitle
                leading: Icon { name: "link"; size: 20; color: TamberColors.inkMuted }
                trailing: TextAction {
                    objectName: "revokeButton"
                    label: "Revoke"
                    action: () => linkRow.revoke(linkRow.modelData.id)
                }

                InsetDivider {
                    visible: !linkRow.lastRow
                    anchors.bottom: parent.bottom
                    inset: 48
                    width: parent.width
                }
            }
        }
    }

    GroupedTile {
        objectName: "newLinkRow"
        title: root.links.newLinkTitle
        leading: Icon { name: "add"; size: 20; color: TamberColors.accent }
        tap: () => root.links.newLink(root)
    }
}
