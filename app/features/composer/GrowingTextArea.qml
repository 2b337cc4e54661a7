import QtQuick
import QtQuick.Controls.Basic
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// A multi-line field that starts `minLines` high, grows with its text up
// to `maxLines` and then scrolls.
ScrollView {
    id: root

    property int minLines: 2
    property int maxLines: 4
    property alias text: area.text
    property alias placeholderText: area.placeholderText
    // Pixels from one line to the next; 0 keeps the font's own spacing.
    property alias lineHeight: area.lineHeight
    readonly property alias field: area

    readonly property real _line: area.lineHeight > 0 ? area.lineHeight : metrics.lineSpacing
    readonly property real _pad: 2 * TamberThemeX.theme.fieldInset

    height: Math.min(Math.max(area.contentHeight, minLines * _line), maxLines * _line) + _pad
    Accessible.name: area.placeholderText

    TamberTextArea {
        id: area
    }
    FontMetrics {
        id: metrics
        font: TamberText.body.font
    }
}
