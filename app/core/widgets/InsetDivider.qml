import QtQuick
import Marrowby.Theme
import Marrowby.Widgets

// A hairline from `inset` to the right edge. It is at least one device pixel
// thick and its line starts on a device pixel row of its parent: a thinner or
// straddling line falls between the rows of a normal-density screen and is
// not drawn at all.
Item {
    id: root

    property real inset: 16
    readonly property real pixel: 1 / (Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1)
    readonly property real thickness: Marks.hairline(Screen.devicePixelRatio)

    width: parent ? parent.width : 0
    height: thickness
    implicitHeight: thickness

    Rectangle {
        objectName: "dividerLine"
        x: parent.inset
        y: Math.round(root.y / root.pixel) * root.pixel - root.y
        width: Math.max(0, parent.width - parent.inset)
        height: root.thickness
        color: TamberColors.hairline
    }
}
