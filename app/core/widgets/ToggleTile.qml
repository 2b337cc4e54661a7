import QtQuick

// A grouped row with a switch. `toggle(newValue)` is called on a flip; the
// caller changes `value`.
GroupedTile {
    id: root

    property bool value: false
    property var toggle: null

    trailing: TamberSwitch {
        id: sw
        objectName: "toggleSwitch"
        checked: root.value
        Accessible.ignored: true
        onToggled: {
            const v = checked
            checked = Qt.binding(() => root.value)
            if (root.toggle)
                root.toggle(v)
        }
    }

    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: value
}
