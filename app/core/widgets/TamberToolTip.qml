import QtQuick
import QtQuick.Templates as T
import Marrowby.Theme

// The theme's tooltip: `ink` at 88 %, corners of 6, `caption` in `surface`,
// shown after the pointer has rested 600 ms. It closes when a sheet, alert
// or menu opens over the window: the pointer that brought it is still on
// its button, under the new popup, so the hover that shows it never ends.
// On the template alone, with the Basic style's placement: the Basic style
// plug-in and its helpers cost a start whose first screen shows a tooltip
// button.
T.ToolTip {
    id: control

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 3
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    margins: 6
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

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
    // Made late, maybe while a sheet is open: only what opens after counts.
    Component.onCompleted: _layerCount = control.T.Overlay.overlay ? control.T.Overlay.overlay.children.length : 0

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
