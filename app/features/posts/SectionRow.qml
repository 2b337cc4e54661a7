import QtQuick
import Marrowby
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// One row of a PostSection: a hairline above every row but the first.
Column {
    id: root

    required property int index
    required property string title
    property string subtitle: ""
    property Item leading: null
    property Item trailing: null

    width: parent ? parent.width : 0

    InsetDivider {
        visible: root.index > 0
        width: parent.width
        inset: 16
    }
    GroupedTile {
        width: parent.width
        title: root.title
        subtitle: root.subtitle
        leading: root.leading
        trailing: root.trailing
    }
}
