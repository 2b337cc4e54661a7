import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Marrowby.Theme

// The theme's tooltip: `ink` at 88 %, corners of 6, `caption` in `surface`,
// shown after the pointer has rested 600 ms. It closes when a sheet, alert
// or menu opens over the window: the pointer that brought it is still on
// its button, under the new popup, so the hover that shows it never ends.
ToolTip {
    id: control

    // Closing does not lift the caller's `visible` binding: the tip comes
    // back after the pointer has left its button and returned.
    Connections {
        target: control.T.Overlay.overlay
        function onChildrenChanged() {
            const layer = control.T.Overlay.overlay
            const count = layer ? layer.children.length : 0
            // Only a popup that opens counts, not one that goes or this tip itself.
            const own = control.background ? control.background.parent : null
            const last = count > 0 ? layer.children[count - 1] : null
            if (count > control._layerCount && last !== own)
                control.close()
            control._layerCount = count
        }
    }
    property int _layerCount: 0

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
