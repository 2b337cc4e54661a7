import QtQuick
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// MON to SUN over the seven columns.
Row {
    id: row

    required property var names

    height: 24
    Accessible.ignored: true

    Repeater {
        model: row.names
        delegate: StyledText {
            required property string modelData
            width: row.width / 7
            height: row.height
            horizontalAlignment: Text.AlignHCenter
            text: modelData
            textStyle: TamberText.footnote.withColor(TamberColors.inkMuted).withWeight(600)
        }
    }
}
