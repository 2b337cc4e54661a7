import QtQuick
import QtQuick.Controls.Basic
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The post menu at a point of the window: one item per action, 40 high,
// icon 18 and label; Delete in the danger colour. `result` hears the picked
// key, or nothing when the menu is dismissed.
TamberMenu {
    id: menu

    required property var actions
    required property real anchorX
    required property real anchorY
    required property var result

    x: anchorX
    y: anchorY
    modal: false

    function pick(key) {
        result.finish(key)
        close()
    }

    // Dismissed: told after a pick had its chance to answer first.
    onClosed: dismissed.start()

    Timer {
        id: dismissed
        interval: 0
        onTriggered: menu.result.finish(undefined)
    }

    Instantiator {
        model: menu.actions
        delegate: MenuItem {
            id: item
            required property var modelData
            objectName: "menuAction_" + modelData.key
            implicitHeight: 40
            leftPadding: 12
            rightPadding: 16
            readonly property color tint: modelData.destructive ? TamberColors.danger : TamberColors.ink
            text: modelData.label
            contentItem: Row {
                spacing: 10
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: item.modelData.icon
                    size: 18
                    color: item.tint
                }
                StyledText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: item.modelData.label
                    textStyle: TamberText.body
                    color: item.tint
                }
            }
            background: Rectangle {
                radius: 8
                color: item.highlighted ? TamberColors.fill : "transparent"
            }
        }
        onObjectAdded: (index, object) => {
            menu.insertItem(index, object)
            object.triggered.connect(() => menu.result.finish(object.modelData.key))
        }
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
