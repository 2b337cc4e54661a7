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

    readonly property bool _instagram: platform === "instagram"
    readonly property bool _x: platform === "x"

    // Plain shapes, no Repeater, and one circle serving as Instagram's frame
    // or the plain mark: a row of handles makes few items. Outlines are centred on their path, so each grows by
    // half its width; the "x" strokes have square ends, reaching half the
    // stroke's width past each end point.
    component Stroke: Rectangle {
        // From (x1, y1) to (x2, y2), `thickness` wide, in parts of the size.
        property real x1
        property real y1
        property real x2
        property real y2
        property real thickness
        property real _s
        height: thickness * _s
        width: Math.hypot((x2 - x1) * _s, (y2 - y1) * _s) + height
        x: (x1 + x2) / 2 * _s - width / 2
        y: (y1 + y2) / 2 * _s - height / 2
        rotation: Math.atan2(y2 - y1, x2 - x1) * 180 / Math.PI
        antialiasing: true
    }

    // Instagram's frame, the x's thick stroke, or the plain circle.
    Rectangle {
        readonly property real side: root._instagram ? 0.84 * root._s + root._w : 0.8 * root._s + root._w
        visible: !root._x
        x: root._instagram ? 0.08 * root._s - root._w / 2 : (root._s - side) / 2
        y: x
        width: side
        height: side
        radius: root._instagram ? 0.26 * root._s + root._w / 2 : side / 2
        color: "transparent"
        border.width: root._w
        border.color: root._ink
        antialiasing: true
    }
    Stroke {
        visible: root._x
        _s: root._s
        color: root._ink
        x1: 0.18; y1: 0.14; x2: 0.82; y2: 0.86; thickness: 0.13
    }
    Stroke {
        visible: root._x
        _s: root._s
        color: root._ink
        x1: 0.82; y1: 0.14; x2: 0.18; y2: 0.86; thickness: 0.08
    }
    // Instagram's lens and flash.
    Rectangle {
        visible: root._instagram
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
        visible: root._instagram
        width: 0.11 * root._s
        height: width
        x: 0.72 * root._s - width / 2
        y: 0.28 * root._s - width / 2
        radius: width / 2
        color: root._ink
        antialiasing: true
    }
}
