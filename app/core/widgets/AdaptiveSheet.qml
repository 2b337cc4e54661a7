pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Qt5Compat.GraphicalEffects
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The sheet that Pages.showAdaptiveSheet opens: a centred card on a wide
// window; on a narrow one a sheet from the bottom (or, with `fullHeight`,
// a page sheet over nearly the whole window), dragged down to close.
Popup {
    id: sheet

    required property bool wide
    property real maxWidth: 440
    property bool fullHeight: false
    property Component builder: null
    property var builderProperties: ({})
    property SheetResult result: null

    readonly property string kind: wide ? "card" : (fullHeight ? "page" : "bottom")
    readonly property Item contentView: _content
    property var value: undefined
    property Item _content: null
    // 0 hidden, 1 in place; the slide of the narrow sheets follows it.
    property real _shown: 0
    property real _drag: 0

    readonly property real _parentWidth: parent ? parent.width : 0
    readonly property real _parentHeight: parent ? parent.height : 0
    readonly property real _handleArea: kind === "bottom" ? 32 : 0
    readonly property real _maxHeight: kind === "card" ? _parentHeight * (fullHeight ? 0.9 : 0.75)
                                      : kind === "page" ? _parentHeight - 12
                                      : _parentHeight * 9 / 16
    readonly property real _contentHeight: _content ? _content.implicitHeight : 0

    // Closes the sheet with `v` as its value.
    function done(v) {
        value = v
        close()
    }

    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    width: kind === "card" ? Math.min(maxWidth, _parentWidth)
         : kind === "bottom" ? Math.min(_parentWidth, 640) : _parentWidth
    height: kind === "page" ? _maxHeight
          : (kind === "card" && fullHeight) ? _maxHeight
          : Math.min(_maxHeight, _contentHeight + _handleArea)
    x: (_parentWidth - width) / 2
    y: kind === "card" ? (_parentHeight - height) / 2
                       : _parentHeight - height + (1 - _shown) * height + _drag

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, sheet.kind === "card" ? 0.28 : 0.32)
        Accessible.role: Accessible.Button
        Accessible.name: "Dismiss"
    }

    enter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: sheet.kind === "card" ? 0 : 1; to: 1
                              duration: Motion.of(280); easing: Curves.easeOut }
            NumberAnimation { property: "scale"; from: sheet.kind === "card" && !Motion.reduced ? 0.96 : 1; to: 1
                              duration: Motion.of(280); easing: Curves.spring }
            NumberAnimation { property: "_shown"; from: sheet.kind === "card" ? 1 : 0; to: 1
                              duration: Motion.of(sheet.kind === "card" ? 0 : 280); easing: Curves.easeOutCubic }
        }
    }
    exit: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; to: sheet.kind === "card" ? 0 : 1
                              duration: Motion.of(sheet.kind === "card" ? 280 : 200); easing: Curves.easeIn }
            NumberAnimation { property: "scale"; to: sheet.kind === "card" && !Motion.reduced ? 0.96 : 1
                              duration: Motion.of(280); easing: Curves.easeIn }
            NumberAnimation { property: "_shown"; to: sheet.kind === "card" ? 1 : 0
                              duration: Motion.of(sheet.kind === "card" ? 0 : 200); easing: Curves.easeIn }
        }
    }

    onClosed: if (result) result.finish(value)

    Component.onCompleted: {
        if (!builder)
            return
        _content = builder.createObject(contentHolder, Object.assign({}, builderProperties))
        if (!_content) {
            console.warn("Sheet content not created:", builder.errorString())
            return
        }
        _content.width = Qt.binding(() => contentHolder.width)
        if (_content.height <= 0 || sheet.fullHeight || sheet.kind === "page")
            _content.height = Qt.binding(() => contentHolder.height)
        if ("sheet" in _content)
            _content.sheet = sheet
    }

    background: Item {
        RectangularGlow {
            visible: sheet.kind === "card"
            anchors.fill: parent  // the card's bounds; an id in a deferred background would make it immediate
            anchors.topMargin: 12
            glowRadius: 24
            spread: 0.1
            cornerRadius: 20 + glowRadius
            color: Qt.rgba(0, 0, 0, 0.25)
        }

        Rectangle {
            anchors.fill: parent
            color: TamberColors.raised
            radius: sheet.kind === "card" ? TamberThemeX.theme.dialogRadius
                  : sheet.kind === "bottom" ? TamberThemeX.theme.sheetRadius : 12

            // Square bottom corners for the sheets that rise from the bottom edge.
            Rectangle {
                visible: sheet.kind !== "card"
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.radius
                color: parent.color
            }
        }
    }

    contentItem: Item {
        RoundedClip {
            id: clipper
            anchors.fill: parent
            radius: sheet.kind === "card" ? TamberThemeX.theme.dialogRadius
                  : sheet.kind === "bottom" ? TamberThemeX.theme.sheetRadius : 12

            Item {
                id: contentHolder
                objectName: "sheetContent"
                y: sheet._handleArea
                width: parent.width
                height: parent.height - sheet._handleArea
            }
        }

        Rectangle {
            objectName: "dragHandle"
            visible: sheet.kind === "bottom"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12
            width: TamberThemeX.theme.dragHandleWidth
            height: TamberThemeX.theme.dragHandleHeight
            radius: height / 2
            color: TamberColors.inkFaint
        }

        DragHandler {
            enabled: sheet.kind !== "card"
            target: null
            xAxis.enabled: false
            property real startY: 0
            onActiveChanged: {
                if (active) {
                    startY = centroid.scenePosition.y
                } else {
                    const farEnough = sheet._drag > sheet.height * 0.3 || centroid.velocity.y > 700
                    if (farEnough) {
                        sheet.close()
                    } else {
                        settle.start()
                    }
                }
            }
            onCentroidChanged: if (active) sheet._drag = Math.max(0, centroid.scenePosition.y - startY)
        }

        NumberAnimation {
            id: settle
            target: sheet
            property: "_drag"
            to: 0
            duration: Motion.of(200)
            easing: Curves.easeOutCubic
        }
    }
}
