import QtQuick
import Qt5Compat.GraphicalEffects

// A RoundedClip's mask, in a file of its own so that only a start that masks
// something loads the effects module. Its clip's layer makes it beside the
// clipped content, so the clip is its parent.
OpacityMask {
    id: mask

    readonly property RoundedClip clip: parent as RoundedClip

    maskSource: Rectangle {
        width: mask.width
        height: mask.height
        radius: mask.clip ? mask.clip.radius : 0
    }
}
