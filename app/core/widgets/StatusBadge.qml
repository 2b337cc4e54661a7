import QtQuick
import Marrowby.Motion
import Marrowby.Widgets
import Marrowby.Theme

// The badge of a post or target status. A change of status cross-fades to
// the new badge, which grows from 0.85.
Item {
    id: root

    required property string status
    property bool compact: false

    readonly property bool animating: swap.running
    property string _previous: ""

    implicitWidth: current.implicitWidth
    implicitHeight: current.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: Feedback.statusLabel(status)

    onStatusChanged: {
        swap.stop()
        old.status = _previous
        _previous = status
        if (Motion.of(280) > 0 && old.status !== "")
            swap.start()
        else {
            old.opacity = 0
            current.opacity = 1
            current.scale = 1
        }
    }
    Component.onCompleted: _previous = status

    component Body: Item {
        id: body
        property string status
        property bool compact
        readonly property color tint: TamberColors.forStatus(status)
        readonly property string glyph: status === "published" ? "check_circle"
                                      : status === "scheduled" ? "watch_later"
                                      : status === "publishing" ? "arrow_circle_up"
                                      : status === "failed" ? "error" : "edit_circle"
        implicitWidth: compact ? 14 : pill.width
        implicitHeight: compact ? 14 : pill.height

        Icon {
            visible: body.compact
            name: body.glyph
            size: 14
            color: body.tint
            knockout: TamberColors.card
        }

        Rectangle {
            id: pill
            visible: !body.compact
            width: pillRow.implicitWidth + 18
            height: pillRow.implicitHeight + 6
            radius: height / 2
            color: Qt.rgba(body.tint.r, body.tint.g, body.tint.b, 0.12)

            Row {
                id: pillRow
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: body.glyph
                    size: 14
                    color: body.tint
                    knockout: TamberColors.card
                }
                StyledText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Feedback.statusLabel(body.status)
                    textStyle: TamberText.caption.withWeight(600)
                    color: body.tint
                    maximumLineCount: 1
                }
            }
        }
    }

    Body {
        id: old
        objectName: "oldBadge"
        compact: root.compact
        opacity: 0
    }

    Body {
        id: current
        objectName: "currentBadge"
        status: root.status
        compact: root.compact
        transformOrigin: Item.Center
    }

    ParallelAnimation {
        id: swap
        NumberAnimation { target: old; property: "opacity"; from: 1; to: 0; duration: Motion.of(280); easing: Curves.easeOut }
        NumberAnimation { target: current; property: "opacity"; from: 0; to: 1; duration: Motion.of(280); easing: Curves.easeOut }
        NumberAnimation { target: current; property: "scale"; from: 0.85; to: 1; duration: Motion.of(280); easing: Curves.spring }
    }
}
