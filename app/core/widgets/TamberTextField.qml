import QtQuick
import Marrowby.Theme

// The theme's text field: `fill` background, inset 12, corners of 12, a 1.5
// `ink` outline while focused, hint in `inkMuted`. With `label`, the label
// floats above the text once the field has focus or content, and stands in
// for the placeholder only while it has not floated (a caller's own
// placeholderText replaces it).
//
// A plain TextInput with its own background and placeholder, not the
// Controls' TextField: the sign-in page is made of these, and its first
// frame should not wait for the Controls to load.
TextInput {
    id: control

    property string label: ""
    property string placeholderText: _floated ? "" : label
    property color placeholderTextColor: TamberColors.inkMuted
    readonly property bool _floated: label !== "" && (activeFocus || text.length > 0)

    font: TamberText.body.font
    color: TamberColors.ink
    selectionColor: TamberThemeX.theme.selectionColor
    selectedTextColor: TamberColors.ink
    selectByMouse: true
    // Tab and Shift+Tab move on to the next or previous field or button.
    activeFocusOnTab: true
    clip: true
    padding: TamberThemeX.theme.fieldInset
    // At least 44 tall. A TextInput is as tall as its line and paddings, so
    // the paddings share out what the line leaves.
    readonly property real _top: label !== "" ? TamberThemeX.theme.fieldInset + 8 : TamberThemeX.theme.fieldInset
    readonly property real _bottom: label !== "" ? TamberThemeX.theme.fieldInset - 2 : TamberThemeX.theme.fieldInset
    readonly property real _spare: Math.max(0, 44 - contentHeight - _top - _bottom)
    topPadding: _top + _spare / 2
    bottomPadding: _bottom + _spare / 2
    verticalAlignment: TextInput.AlignVCenter

    Accessible.role: Accessible.EditableText
    Accessible.name: label !== "" ? label : placeholderText
    Accessible.passwordEdit: echoMode === TextInput.Password || echoMode === TextInput.PasswordEchoOnEdit

    cursorDelegate: Rectangle {
        width: 2
        color: TamberColors.accent
        visible: control.activeFocus && control.cursorVisible
    }

    Rectangle {
        z: -1
        width: control.width
        height: control.height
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

    Text {
        objectName: "placeholder"
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
        visible: control.length === 0 && control.preeditText === "" && text !== ""
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        horizontalAlignment: control.horizontalAlignment
        elide: Text.ElideRight
        textFormat: Text.PlainText
        Accessible.ignored: true
    }
}
