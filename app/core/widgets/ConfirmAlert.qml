import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Marrowby.Motion
import Marrowby.Widgets
import Marrowby.Theme

// The destructive-confirmation alert that FeedbackHost shows: a title, the
// message, "Cancel" and the destructive action. Dismissing it is "Cancel".
Popup {
    id: confirm
    objectName: "confirmAlert"

    property int requestId: 0
    property string confirmLabel: ""
    property string message: ""
    property string title: ""
    property bool answered: false
    readonly property real line: Marks.hairline(Screen.devicePixelRatio)

    function answer(ok) {
        if (answered)
            return
        answered = true
        Feedback.answerConfirm(requestId, ok)
        close()
    }

    // A new question first answers the one still open with "Cancel".
    function ask(id, label, text, heading) {
        if (opened || visible)
            answer(false)
        requestId = id
        confirmLabel = label
        message = text
        title = heading
        answered = false
        open()
    }

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: 270
    x: ((parent ? parent.width : 0) - width) / 2
    y: ((parent ? parent.height : 0) - height) / 2
    // Dismissed from outside: the same as "Cancel".
    onClosed: answer(false)

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.28)
        Accessible.role: Accessible.Button
        Accessible.name: "Dismiss"
    }

    enter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.of(200); easing: Curves.easeOut }
            NumberAnimation { property: "scale"; from: Motion.reduced ? 1 : 1.1; to: 1; duration: Motion.of(200); easing: Curves.easeOutCubic }
        }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; to: 0; duration: Motion.of(150); easing: Curves.easeIn }
    }

    background: Rectangle {
        color: TamberColors.raised
        radius: TamberThemeX.theme.dialogRadius
    }

    contentItem: Column {
        StyledText {
            objectName: "alertTitle"
            x: 16
            width: parent.width - 32
            topPadding: 20
            text: confirm.title
            textStyle: TamberText.headline
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        StyledText {
            objectName: "alertMessage"
            x: 16
            width: parent.width - 32
            topPadding: 4
            bottomPadding: 20
            text: confirm.message
            textStyle: TamberText.callout.withColor(TamberColors.ink)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        InsetDivider { inset: 0 }
        Row {
            width: parent.width
            height: 44

            AlertAction {
                objectName: "alertCancel"
                width: Math.round((parent.width - confirm.line) / 2)
                label: "Cancel"
                bold: true
                tint: TamberColors.accent
                onActivated: confirm.answer(false)
            }
            Rectangle { width: confirm.line; height: parent.height; color: TamberColors.hairline }
            AlertAction {
                objectName: "alertConfirm"
                width: Math.round((parent.width - confirm.line) / 2)
                label: confirm.confirmLabel
                bold: false
                tint: TamberColors.danger
                onActivated: confirm.answer(true)
            }
        }
    }

    component AlertAction: Item {
        id: action
        property string label
        property bool bold
        property color tint
        signal activated()
        height: 44
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: activated()

        Rectangle {
            anchors.fill: parent
            color: area.pressed ? TamberColors.fill : "transparent"
        }
        StyledText {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 16)
            text: action.label
            textStyle: TamberText.body.withWeight(action.bold ? 600 : 400).withSize(16)
            color: action.tint
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        MouseArea {
            id: area
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: action.activated()
        }
    }
}
