import QtQuick
import Marrowby.Theme
import Marrowby.Motion

// An upload ring: a track and an accent arc from the top, clockwise.
Canvas {
    id: root

    property real progress: 0
    property real size: 24
    property real stroke: 3

    property real value: Math.max(0, Math.min(1, progress))
    Behavior on value { NumberAnimation { duration: Motion.of(280); easing: Curves.spring } }

    readonly property color _arc: TamberColors.accent
    readonly property color _track: TamberColors.fill

    width: size
    height: size
    antialiasing: true
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Uploading"
    Accessible.description: Math.round(progress * 100) + "%"
    readonly property string valueText: Math.round(progress * 100) + "%"

    onValueChanged: requestPaint()
    on_ArcChanged: requestPaint()
    on_TrackChanged: requestPaint()
    onSizeChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const r = (size - stroke) / 2
        const c = size / 2
        ctx.lineWidth = stroke
        ctx.lineCap = "round"
        ctx.strokeStyle = _track
        ctx.beginPath()
        ctx.arc(c, c, r, 0, Math.PI * 2)
        ctx.stroke()
        if (value > 0) {
            ctx.strokeStyle = _arc
            ctx.beginPath()
            ctx.arc(c, c, r, -Math.PI / 2, -Math.PI / 2 + Math.PI * 2 * value, false)
            ctx.stroke()
        }
    }
}
