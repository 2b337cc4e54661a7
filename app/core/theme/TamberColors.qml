pragma Singleton
import QtQuick
import Marrowby

// The current theme's colour tokens (TamberThemeX.colors), one property each.
QtObject {
    readonly property tamberColors current: TamberThemeX.colors

    readonly property color surface: current.surface
    readonly property color background: current.background
    readonly property color card: current.card
    readonly property color raised: current.raised
    readonly property color ink: current.ink
    readonly property color inkMuted: current.inkMuted
    readonly property color inkFaint: current.inkFaint
    readonly property color hairline: current.hairline
    readonly property color fill: current.fill
    readonly property color accent: current.accent
    readonly property color onAccent: current.onAccent
    readonly property color success: current.success
    readonly property color info: current.info
    readonly property color danger: current.danger
    readonly property color neutral: current.neutral
    readonly property color bar: current.bar

    // The colour of a post or target status.
    function forStatus(status) { return current.forStatus(status) }
}
