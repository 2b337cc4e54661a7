import QtQuick

// Clips its content to rounded corners (a circle when radius is half the side).
// Needs a GPU scene graph; the software renderer draws the content unclipped.
Item {
    id: root

    property real radius: 0
    default property alias content: holder.data

    // Not before the window's renderer is known: until then the api reads
    // Unknown, and the mask would be made for nothing.
    readonly property bool _masked: radius > 0 && GraphicsInfo.api !== GraphicsInfo.Software
                                    && GraphicsInfo.api !== GraphicsInfo.Unknown
    // Made from its file when first needed (see RoundedClipMask).
    readonly property Component _mask: _masked ? Qt.createComponent("RoundedClipMask.qml") : null

    Item {
        id: holder
        anchors.fill: parent
        layer.enabled: root._masked
        layer.effect: root._mask
    }
}
