import QtQuick
import Marrowby.Theme

// A Text drawn in one of the kit's styles: font, colour and fixed line height.
Text {
    property tamberTextStyle textStyle: TamberText.body

    font: textStyle.font
    color: textStyle.color
    lineHeightMode: Text.FixedHeight
    lineHeight: textStyle.lineHeight
    textFormat: Text.PlainText
    verticalAlignment: Text.AlignVCenter
}
