pragma ComponentBehavior: Bound

import QtQuick
import Marrowby.Theme
import Marrowby.Widgets

// The mark of a platform, drawn from shapes: "instagram", "x", or a plain circle.
Item {
    id: root

    required property string platform
    property real size: 16
    property var color: null

    readonly property color _ink: color !== null && color !== undefined ? color : TamberColors.ink
    readonly property real _s: size
    readonly property real _w: 0.11 * size

    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: Marks.platformLabel(platform)

    // Strokes are centred on their path, so each outline grows by half its width.
    Rectangle {
        visible: root.platform === "instagram"
        x: 0.08 * root._s - root._w / 2
        y: x
        width: 0.84 * root._s + root._w
        height: width
        radius: 0.26 * root._s + root._w / 2
        color: "transparent"
        border.width: root._w
        border.color: root._ink
        antialiasing: true
    }
    Rectangle {
        visible: root.platform === "instagram"
        width: 0.4 * root._s + root._w
        height: width
        x: (root._s - width) / 2
        y: x
        radius: width / 2
        color: "transparent"
        border.width: root._w
        border.color: root._ink
        antialiasing: true
    }
    Rectangle {
        visible: root.platform === "instagram"
        width: 0.11 * root._s
        height: width
        x: 0.72 * root._s - width / 2
        y: 0.28 * root._s - width / 2
        radius: width / 2
        color: root._ink
        antialiasing: true
    }

    // Two straight strokes with square ends: a thick and a thin diagonal.
    Repeater {
        model: root.platform === "x" ? [[0.18, 0.14, 0.82, 0.86, 0.13], [0.82, 0.14, 0.18, 0.86, 0.08]] : []
        delegate: Rectangle {
            required property var modelData
            readonly property real x1: modelData[0] * root._s
            readonly property real y1: modelData[1] * root._s
            readonly property real x2: modelData[2] * root._s
            readonly property real y2: modelData[3] * root._s
            // Square ends reach half the stroke's width past each end point.
            width: Math.hypot(x2 - x1, y2 - y1) + height
            height: modelData[4] * root._s
            x: (x1 + x2) / 2 - width / 2
            y: (y1 + y2) / 2 - height / 2
            rotation: Math.atan2(y2 - y1, x2 - x1) * 180 / Math.PI
            color: root._ink
            antialiasing: true
        }
    }

    Rectangle {
        visible: root.platform !== "instagram" && root.platform !== "x"
        width: 0.8 * root._s + root._w
        height: width
        x: (root._s - width) / 2
        y: x
        radius: width / 2
        color: "transparent"
        border.width: root._w
        border.color: root._ink
        antialiasing: true
    }
}
