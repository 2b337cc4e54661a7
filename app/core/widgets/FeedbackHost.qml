import QtQuick
import Marrowby.Motion
import Marrowby.Widgets
import Marrowby.Theme

// Shows what Feedback holds: the floating notice at the bottom and the
// destructive-confirmation alert. Put one over the window's content.
Item {
    id: host

    readonly property Item notice: noticeCard
    // The destructive-confirmation alert, made on its first use: it is a
    // Controls popup, and the Controls stay unloaded until then.
    readonly property QtObject alert: _alert
    property QtObject _alert: null

    anchors.fill: parent
    z: 1000

    Component.onCompleted: Feedback.attachHost()
    Component.onDestruction: Feedback.detachHost()

    Connections {
        target: Feedback
        function onNoticeChanged() {
            if (Feedback.showing) {
                noticeCard.message = Feedback.message
                noticeCard.error = Feedback.error
                noticeCard.serial = Feedback.serial
                noticeIn.restart()
            } else {
                noticeOut.restart()
            }
        }
        function onConfirmRequested(id, confirmLabel, message, title) {
            if (!host._alert) {
                const component = Qt.createComponent(Qt.resolvedUrl("ConfirmAlert.qml"))
                host._alert = component.createObject(host)
            }
            if (host._alert)
                host._alert.ask(id, confirmLabel, message, title)
            else
                Feedback.answerConfirm(id, false)
        }
    }

    Rectangle {
        id: noticeCard
        objectName: "notice"

        // Sheets and alerts live in the window's popup layer, which stacks
        // above the whole content; the notice is lifted over that layer so
        // that no sheet, alert or barrier covers or dims it.
        readonly property Item _layer: host.Window.contentItem ? host.Window.contentItem : host
        parent: _layer
        z: 2000000

        property string message: ""
        property bool error: false
        property int serial: 0
        property real _shown: 0

        visible: _shown > 0
        width: Math.min(420, _layer.width - 32)
        height: noticeRow.implicitHeight + 28
        x: (_layer.width - width) / 2
        y: _layer.height - height - 16 + (1 - _shown) * 12
        opacity: _shown
        radius: TamberThemeX.theme.noticeRadius
        color: TamberThemeX.theme.noticeColor
        Accessible.role: Accessible.AlertMessage
        Accessible.name: message

        Row {
            id: noticeRow
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 32
            spacing: 8

            Icon {
                objectName: "noticeIcon"
                anchors.verticalCenter: parent.verticalCenter
                name: noticeCard.error ? "error" : "check_circle"
                size: 18
                color: noticeCard.error ? TamberColors.danger : TamberColors.success
            }
            StyledText {
                objectName: "noticeText"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 18 - 8
                text: noticeCard.message
                textStyle: TamberThemeX.theme.noticeText
                wrapMode: Text.Wrap
            }
        }

        NumberAnimation {
            id: noticeIn
            target: noticeCard
            property: "_shown"
            from: 0
            to: 1
            duration: Motion.of(220)
            easing: Curves.easeOutCubic
        }
        NumberAnimation {
            id: noticeOut
            target: noticeCard
            property: "_shown"
            to: 0
            duration: Motion.of(180)
            easing: Curves.easeIn
        }
    }
}
