import QtQuick
import Marrowby.Activity
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// One day's sessions on a 24-hour track: the track in the fill colour, each
// session a bar in the success colour from its start to its end (or now).
Item {
    id: root

    // An instant on the drawn day.
    required property date day
    // Session maps {start, end (-1 while open), ...}.
    property var sessions: []
    // The end of an open session.
    property date now: new Date()

    readonly property var segments: PresenceTimeline.segments(day, sessions, width, now)

    implicitHeight: 10
    height: 10

    Rectangle {
        objectName: "timelineTrack"
        anchors.fill: parent
        radius: height / 2
        color: TamberColors.fill
    }

    Repeater {
        model: root.segments
        delegate: Rectangle {
            required property var modelData
            objectName: "timelineSession"
            x: modelData.x
            width: modelData.width
            height: parent ? parent.height : 10
            radius: Math.min(height, width) / 2
            color: TamberColors.success
        }
    }
}
