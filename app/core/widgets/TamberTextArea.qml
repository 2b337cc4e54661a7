import QtQuick
import QtQuick.Controls.Basic
import Marrowby.Theme

// A multi-line field in the same style as TamberTextField. Tab and
// Shift+Tab move on to the next or previous field or button, as in a
// single-line field, rather than typing a tab.
TextArea {
    id: control

    // Pixels from one line to the next; 0 keeps the font's own spacing.
    property real lineHeight: 0

    activeFocusOnTab: true
    Keys.onPressed: event => {
        const back = event.key === Qt.Key_Backtab || (event.key === Qt.Key_Tab && (event.modifiers & Qt.ShiftModifier))
        if ((event.key !== Qt.Key_Tab && !back) || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier)))
            return
        const next = control.nextItemInFocusChain(!back)
        if (next && next !== control)
            next.forceActiveFocus(back ? Qt.BacktabFocusReason : Qt.TabFocusReason)
        event.accepted = true
    }

    TextLineHeight {
        document: control.textDocument
        lineHeight: control.lineHeight
    }

    font: TamberText.body.font
    color: TamberColors.ink
    placeholderTextColor: TamberColors.inkMuted
    selectionColor: TamberThemeX.theme.selectionColor
    selectedTextColor: TamberColors.ink
    padding: TamberThemeX.theme.fieldInset
    wrapMode: TextEdit.Wrap

    cursorDelegate: Rectangle {
        width: 2
        color: TamberColors.accent
        visible: control.activeFocus && control.cursorVisible
    }

    background: Rectangle {
        radius: TamberThemeX.theme.fieldRadius
        color: TamberColors.fill
        border.width: control.activeFocus ? TamberThemeX.theme.fieldFocusBorder : 0
        border.color: TamberColors.ink
    }
}
