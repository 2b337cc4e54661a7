import QtQuick
import QtQuick.Controls.Basic
import Marrowby
import Marrowby.Theme

// The theme's tooltip: `ink` at 88 %, corners of 6, `caption` in `surface`,
// shown after the pointer has rested 600 ms.
ToolTip {
    id: control

    delay: TamberThemeX.theme.tooltipDelay
    padding: 8
    topPadding: 5
    bottomPadding: 5

    contentItem: StyledText {
        text: control.text
        textStyle: TamberThemeX.theme.tooltipText
        wrapMode: Text.Wrap
    }

    background: Rectangle {
        color: TamberThemeX.theme.tooltipColor
        radius: TamberThemeX.theme.tooltipRadius
    }
}
