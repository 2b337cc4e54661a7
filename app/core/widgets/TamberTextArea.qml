import QtQuick
import QtQuick.Controls.Basic
import Marrowby

// A multi-line field in the same style as TamberTextField.
TextArea {
    id: control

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
