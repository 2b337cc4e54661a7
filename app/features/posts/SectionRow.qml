import QtQuick
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// One row of a PostSection: a hairline above every row but the first.
Column {
    id: root

    required property int index
    required property string title
    property string subtitle: ""
    // A leading icon by name and tone ("muted", "success", "danger", "info"),
    // or a leading item of the caller's.
    property string iconName: ""
    property string tone: ""
    property Item leading: null
    property Item trailing: null

    width: parent ? parent.width : 0

    Icon {
        id: icon
        visible: root.leading === null && root.iconName !== ""
        name: root.iconName !== "" ? root.iconName : "circle"
        size: 20
        color: root.tone === "success" ? TamberColors.success
             : root.tone === "danger" ? TamberColors.danger
             : root.tone === "info" ? TamberColors.info : TamberColors.inkMuted
    }

    InsetDivider {
        visible: root.index > 0
        width: parent.width
        inset: 16
    }
    GroupedTile {
        width: parent.width
        title: root.title
        subtitle: root.subtitle
        leading: root.leading ? root.leading : (root.iconName !== "" ? icon : null)
        trailing: root.trailing
    }
}
