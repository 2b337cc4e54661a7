import QtQuick
import Marrowby.Theme
import Marrowby.Motion

// The success mark: a green disc that springs in and a check drawn along its path.
Item {
    id: root

    property real progress: 0
    readonly property real _grow: Curves.successSpringAt(Math.min(progress / 0.6, 1))
    readonly property real drawn: {
        const t = Math.max(0, Math.min(1, (progress - 0.3) / 0.7))
        return 1 - Math.pow(1 - t, 3)
    }

    implicitWidth: 64
    implicitHeight: 64
    width: 64
    height: 64
    scale: 0.6 + 0.4 * _grow
    Accessible.role: Accessible.Graphic
    Accessible.name: "Done"

    Component.onCompleted: {
        if (Motion.reduced)
            progress = 1
        else
            run.start()
    }

    NumberAnimation {
        id: run
        target: root
        property: "progress"
        from: 0
        to: 1
        duration: 520
    }

    Canvas {
        id: canvas
        anchors.fill: parent
        antialiasing: true
        readonly property color disc: TamberColors.success
        onDiscChanged: requestPaint()
        Connections {
            target: root
            function onDrawnChanged() { canvas.requestPaint() }
        }
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const s = width
            ctx.fillStyle = disc
            ctx.beginPath()
            ctx.arc(s / 2, s / 2, s / 2, 0, Math.PI * 2)
            ctx.fill()
            if (root.drawn <= 0)
                return
            const pts = [[0.28 * s, 0.52 * s], [0.44 * s, 0.67 * s], [0.73 * s, 0.36 * s]]
            const seg = (a, b) => Math.hypot(b[0] - a[0], b[1] - a[1])
            const l1 = seg(pts[0], pts[1]), l2 = seg(pts[1], pts[2])
            let left = (l1 + l2) * root.drawn
            ctx.strokeStyle = "white"
            ctx.lineWidth = 0.085 * s
            ctx.lineCap = "round"
            ctx.lineJoin = "round"
            ctx.beginPath()
            ctx.moveTo(pts[0][0], pts[0][1])
            const f1 = Math.min(1, left / l1)
            ctx.lineTo(pts[0][0] + (pts[1][0] - pts[0][0]) * f1, pts[0][1] + (pts[1][1] - pts[0][1]) * f1)
            left -= l1
            if (left > 0) {
                const f2 = Math.min(1, left / l2)
                ctx.lineTo(pts[1][0] + (pts[2][0] - pts[1][0]) * f2, pts[1][1] + (pts[2][1] - pts[1][1]) * f2)
            }
            ctx.stroke()
        }
    }
}
