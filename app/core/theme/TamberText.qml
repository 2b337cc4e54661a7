pragma Singleton
import QtQuick
import Marrowby

// The current theme's text styles (TamberThemeX.text); draw them with StyledText.
QtObject {
    readonly property tamberText current: TamberThemeX.text

    readonly property tamberTextStyle display: current.display
    readonly property tamberTextStyle mono: current.mono
    readonly property tamberTextStyle largeTitle: current.largeTitle
    readonly property tamberTextStyle title1: current.title1
    readonly property tamberTextStyle title2: current.title2
    readonly property tamberTextStyle headline: current.headline
    readonly property tamberTextStyle bodyStrong: current.bodyStrong
    readonly property tamberTextStyle body: current.body
    readonly property tamberTextStyle callout: current.callout
    readonly property tamberTextStyle caption: current.caption
    readonly property tamberTextStyle footnote: current.footnote
}
