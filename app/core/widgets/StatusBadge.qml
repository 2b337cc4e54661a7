import QtQuick
import Marrowby.Motion
import Marrowby.Widgets
import Marrowby.Theme

// The badge of a post or target status. A change of status cross-fades to
// the new badge, which grows from 0.85. Lists show one badge a row, so the
// outgoing badge and the cross-fade are made only at the first change.
Item {
    id: root

    required property string status
    property bool compact: false

    readonly property bool animating: _old !== null && _old.swap.running
    property string _previous: ""
    // The outgoing badge and its cross-fade, once a change has needed them.
    property Body _old: null

    implicitWidth: current.implicitWidth
    implicitHeight: current.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: Feedback.statusLabel(status)

    onStatusChanged: {
        if (_old)
            _old.swap.stop()
        const previous = _previous
        _previous = status
        if (Motion.of(280) > 0 && previous !== "") {
            if (_old === null) {
                _old = outgoing.createObject(root, { incoming: current })
                _old.compact = Qt.binding(() => root.compact)
            }
            _old.status = previous
            _old.swap.start()
        } else {
            if (_old) {
                _old.status = previous
                _old.opacity = 0
            }
            current.opacity = 1
            current.scale = 1
        }
    }
    Component.onCompleted: _previous = status

    component Body: Item {
        id: body
        property string status
        property bool compact
        // The outgoing badge's cross-fade; none on the shown one.
        property Animation swap: null
        readonly property color tint: TamberColors.forStatus(status)
        readonly property string glyph: status === "published" ? "check_circle"
                                      : status === "scheduled" ? "watch_later"
                                      : status === "publishing" ? "arrow_circle_up"
                                      : status === "failed" ? "error" : "edit_circle"
        implicitWidth: compact ? 14 : pill.width
        implicitHeight: compact ? 14 : pill.height

        // The pill: 8 before the icon, 4 between icon and label, 10 after,
        // 3 above and below the label.
        Rectangle {
            id: pill
            visible: !body.compact
            width: label.implicitWidth + 36
            height: Math.max(14, label.implicitHeight) + 6
            radius: height / 2
            color: Qt.rgba(body.tint.r, body.tint.g, body.tint.b, 0.12)
        }
        Icon {
            x: body.compact ? 0 : 8
            y: body.compact ? 0 : (pill.height - 14) / 2
            name: body.glyph
            size: 14
            color: body.tint
            knockout: TamberColors.card
        }
        StyledText {
            id: label
            visible: !body.compact
            x: 26
            y: (pill.height - height) / 2
            text: Feedback.statusLabel(body.status)
            textStyle: TamberText.caption.withWeight(600)
            color: body.tint
            maximumLineCount: 1
        }
    }

    Body {
        id: current
        objectName: "currentBadge"
        status: root.status
        compact: root.compact
        transformOrigin: Item.Center
    }

    Component {
        id: outgoing
        Body {
            id: old
            objectName: "oldBadge"
            // Under the incoming badge.
            z: -1
            opacity: 0
            property Item incoming: null

            swap: ParallelAnimation {
                NumberAnimation { target: old; property: "opacity"; from: 1; to: 0; duration: Motion.of(280); easing: Curves.easeOut }
                NumberAnimation { target: old.incoming; property: "opacity"; from: 0; to: 1; duration: Motion.of(280); easing: Curves.easeOut }
                NumberAnimation { target: old.incoming; property: "scale"; from: 0.85; to: 1; duration: Motion.of(280); easing: Curves.spring }
            }
        }
    }
}
