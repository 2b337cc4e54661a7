import QtQuick
import QtQuick.Controls.Basic
import Marrowby.Theme
import Marrowby.Motion

// The on/off switch: a 51 × 31 track, `success` when on, and a white knob.
Switch {
    id: control

    property color activeColor: TamberColors.success

    padding: 0
    implicitWidth: 51
    implicitHeight: 31
    focusPolicy: Qt.StrongFocus

    indicator: Rectangle {
        width: 51
        height: 31
        radius: height / 2
        color: control.checked ? control.activeColor : TamberColors.fill
        Behavior on color { ColorAnimation { duration: Motion.of(200) } }

        Rectangle {
            x: control.checked ? parent.width - width - 2 : 2
            y: 2
            width: 27
            height: 27
            radius: width / 2
            color: "white"
            border.width: 0.5
            border.color: Qt.rgba(0, 0, 0, 0.06)
            Behavior on x { NumberAnimation { duration: Motion.of(280); easing: Curves.spring } }
        }
    }

    contentItem: Item {}
    background: Item {}
}
