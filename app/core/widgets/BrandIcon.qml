pragma ComponentBehavior: Bound

import QtQuick

// The application's mark; its colours are fixed and look the same in both themes.
Item {
    id: root

    property real size: 24

    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: "Marrowby"

    Rectangle {
        anchors.fill: parent
        radius: 0.235 * root.size
        antialiasing: true
        gradient: Gradient {
            GradientStop { position: 0; color: "#FF34302A" }
            GradientStop { position: 1; color: "#FF16140F" }
        }
    }

    Repeater {
        model: [[0.31, 0.30, 0.81, "#FF8C867C"], [0.50, 0.19, 0.81, "#FFFF5A36"], [0.69, 0.30, 0.66, "#B38C867C"]]
        delegate: Rectangle {
            required property var modelData
            x: modelData[1] * root.size
            width: (modelData[2] - modelData[1]) * root.size
            height: 0.085 * root.size
            y: modelData[0] * root.size - height / 2
            radius: height / 2
            color: modelData[3]
            antialiasing: true
        }
    }

    Rectangle {
        width: 0.136 * root.size
        height: width
        radius: width / 2
        x: 0.207 * root.size - width / 2
        y: 0.5 * root.size - height / 2
        color: "#FFFF5A36"
        antialiasing: true
    }
}
