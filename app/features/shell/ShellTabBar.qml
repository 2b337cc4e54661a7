import QtQuick
import Marrowby.Shell
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The narrow layout's tab bar: the five tabs over the translucent bar colour.
Rectangle {
    id: bar

    required property var tabs
    required property int currentIndex
    required property ShellController controller

    height: 56
    color: TamberColors.bar

    InsetDivider { inset: 0 }

    Row {
        anchors.fill: parent
        Repeater {
            model: bar.tabs
            delegate: Pressable {
                id: tab
                required property var modelData
                required property int index
                readonly property bool selected: index === bar.currentIndex
                objectName: "tab" + index
                width: bar.width / bar.tabs.length
                height: bar.height
                tap: () => bar.controller.go(index)
                semanticLabel: modelData.label
                Accessible.checkable: true
                Accessible.checked: selected

                Column {
                    anchors.centerIn: parent
                    width: tab.width
                    spacing: 2
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: tab.selected ? tab.modelData.selectedIcon : tab.modelData.icon
                        size: 24
                        color: tab.selected ? TamberColors.accent : TamberColors.inkMuted
                    }
                    StyledText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tab.modelData.label
                        textStyle: TamberThemeX.theme.tabLabel.withColor(tab.selected ? TamberColors.accent
                                                                                       : TamberColors.inkMuted)
                    }
                }
            }
        }
    }
}
