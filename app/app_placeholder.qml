import QtQuick

// Root shown until the application's own root view takes its place.
Rectangle {
    color: "#f5f5f7"

    Text {
        anchors.centerIn: parent
        text: "Marrowby"
        color: "#16140f"
        font.pixelSize: 32
        font.weight: Font.DemiBold
    }
}
