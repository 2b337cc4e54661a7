import QtQuick
import QtQuick.Controls.Basic
import Marrowby.Theme

// One entry of TamberMenu, in `body`; `destructive` entries are `danger`.
MenuItem {
    id: control

    property bool destructive: false

    implicitHeight: 36
    leftPadding: 12
    rightPadding: 12

    contentItem: StyledText {
        text: control.text
        textStyle: TamberText.body
        color: !control.enabled ? TamberColors.inkFaint
             : control.destructive ? TamberColors.danger : TamberColors.ink
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: 8
        color: control.highlighted ? TamberColors.fill : "transparent"
    }
}
