import QtQuick
import QtQuick.Controls.Basic
import Marrowby
import Marrowby.Theme

// The theme's text field: `fill` background, inset 12, corners of 12, a 1.5
// `ink` outline while focused, hint in `inkMuted`. With `label`, the label
// floats above the text once the field has focus or content, and stands in
// for the placeholder only while it has not floated (a caller's own
// placeholderText replaces it).
TextField {
    id: control

    property string label: ""
    readonly property bool _floated: label !== "" && (activeFocus || text.length > 0)

    font: TamberText.body.font
    color: TamberColors.ink
    placeholderText: _floated ? "" : label
    placeholderTextColor: TamberColors.inkMuted
    selectionColor: TamberThemeX.theme.selectionColor
    selectedTextColor: TamberColors.ink
    padding: TamberThemeX.theme.fieldInset
    topPadding: label !== "" ? TamberThemeX.theme.fieldInset + 8 : TamberThemeX.theme.fieldInset
    bottomPadding: label !== "" ? TamberThemeX.theme.fieldInset - 2 : TamberThemeX.theme.fieldInset
    verticalAlignment: TextInput.AlignVCenter
    implicitHeight: Math.max(44, contentHeight + topPadding + bottomPadding)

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

        StyledText {
            visible: control._floated
            x: control.leftPadding
            y: 5
            text: control.label
            textStyle: TamberText.caption
        }
    }
}
