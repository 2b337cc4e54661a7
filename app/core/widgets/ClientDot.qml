import QtQuick

// A filled circle in a client's colour.
Rectangle {
    property real size: 10

    width: size
    height: size
    radius: size / 2
    Accessible.ignored: true
}
