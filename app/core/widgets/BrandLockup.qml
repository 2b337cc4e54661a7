import QtQuick
import Marrowby.Theme

// The mark and the product name side by side.
Row {
    spacing: 7.68
    Accessible.role: Accessible.StaticText
    Accessible.name: "Marrowby"

    BrandIcon {
        size: 24
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
    }

    StyledText {
        anchors.verticalCenter: parent.verticalCenter
        text: "Marrowby"
        textStyle: TamberText.title2.withSize(19.68).withWeight(800).withColor(TamberColors.ink)
                   .withLetterSpacing(-0.8856).withLineHeight(19.68)
        Accessible.ignored: true
    }
}
