pragma ComponentBehavior: Bound

import QtQuick
import Marrowby.Motion
import Marrowby.Theme

// The sliding segmented control. `segments` is a list of { key, label } (or a
// plain object, in its key order); `pick(key)` is called with the picked key.
// The caller changes `value`.
Item {
    id: root

    required property var value
    required property var segments
    property var pick: null

    readonly property var _entries: Array.isArray(segments)
        ? segments
        : Object.keys(segments || {}).map(k => ({ key: k, label: segments[k] }))
    readonly property int _selected: {
        for (let i = 0; i < _entries.length; ++i)
            if (_entries[i].key === value) return i
        return -1
    }
    readonly property real _segmentWidth: _entries.length > 0 ? (width - 4) / _entries.length : 0

    property real _widest: 0

    implicitWidth: Math.max(_widest + 24, 40) * _entries.length + 4
    implicitHeight: 32

    Accessible.role: Accessible.PageTabList

    Rectangle {
        anchors.fill: parent
        radius: 9
        color: TamberColors.fill
    }

    Rectangle {
        id: thumb
        visible: root._selected >= 0
        y: 2
        x: 2 + root._segmentWidth * Math.max(root._selected, 0)
        width: root._segmentWidth
        height: root.height - 4
        radius: 7
        color: TamberThemeX.theme.segmentThumb
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.04)
        Behavior on x { NumberAnimation { duration: Motion.of(280); easing: Curves.spring } }
    }

    Repeater {
        model: root._entries
        delegate: Item {
            id: seg
            required property var modelData
            required property int index
            x: 2 + index * root._segmentWidth
            y: 2
            width: root._segmentWidth
            height: root.height - 4
            Accessible.role: Accessible.PageTab
            Accessible.name: modelData.label
            Accessible.selected: index === root._selected

            StyledText {
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 24)
                text: seg.modelData.label
                textStyle: TamberText.callout.withColor(TamberColors.ink).withWeight(500)
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                Component.onCompleted: root._widest = Math.max(root._widest, implicitWidth)
            }

            // A divider between two unselected neighbours.
            Rectangle {
                visible: seg.index > 0 && seg.index !== root._selected && seg.index - 1 !== root._selected
                x: 0
                anchors.verticalCenter: parent.verticalCenter
                width: 1
                height: parent.height * 0.5
                color: TamberColors.hairline
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    if (seg.modelData.key === undefined || seg.modelData.key === null)
                        return
                    if (root.pick)
                        root.pick(seg.modelData.key)
                }
            }
        }
    }
}
