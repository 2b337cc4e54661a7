import QtQuick
import Marrowby.Clients
import Marrowby.Auth
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The page at "/signin": server address, then password sign-in, first-time
// setup or the browser hand-off, then the wait for the browser. The logic
// lives in AuthFlow; the router leaves this page once signed in.
Rectangle {
    id: root

    readonly property AuthFlow flow: authFlow

    color: TamberColors.background

    AuthFlow {
        id: authFlow
        objectName: "authFlow"
    }

    // The first frame starts the server check of an address that looks like one.
    Connections {
        target: root.Window.window
        enabled: !root._started
        function onFrameSwapped() {
            root._started = true
            authFlow.firstFrame()
        }
    }
    property bool _started: false

    // The field icons sit inside the theme's text field.
    component IconField: TamberTextField {
        id: field
        property string iconName: ""
        leftPadding: 40
        Icon {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            name: field.iconName
            size: 18
            color: TamberColors.inkMuted
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.height + 40)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            objectName: "authColumn"
            width: Math.min(400, scroller.width - 40)
            x: (scroller.width - width) / 2 + column._slide * width * 0.06
            y: Math.max(20, (scroller.height - height) / 2)
            spacing: 16

            // The column is keyed by the step: a new step fades and slides in.
            property real _slide: 0
            readonly property string step: authFlow.step
            onStepChanged: stepEntrance.restart()

            ParallelAnimation {
                id: stepEntrance
                NumberAnimation { target: column; property: "opacity"; from: 0; to: 1
                                  duration: Motion.of(280); easing: Curves.spring }
                NumberAnimation { target: column; property: "_slide"; from: 1; to: 0
                                  duration: Motion.of(280); easing: Curves.spring }
            }

            BrandIcon {
                size: 64
                anchors.horizontalCenter: parent.horizontalCenter
            }

            Column {
                width: parent.width
                spacing: 6

                StyledText {
                    objectName: "title"
                    width: parent.width
                    text: authFlow.title
                    textStyle: TamberText.largeTitle
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                StyledText {
                    objectName: "subtitle"
                    width: parent.width
                    text: authFlow.subtitle
                    textStyle: TamberText.callout
                    color: TamberColors.inkMuted
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }

            Loader {
                id: content
                width: parent.width
                sourceComponent: authFlow.step === "server" ? serverStep
                               : authFlow.step === "waiting" ? waitingStep
                               : authFlow.browserMode ? browserStep : passwordStep
            }

            // The error line; its space opens and closes with the spring.
            Item {
                id: messageLine
                width: parent.width
                height: authFlow.hasMessage ? messageText.implicitHeight : 0
                visible: height > 0
                clip: true
                Behavior on height { NumberAnimation { duration: Motion.of(280); easing: Curves.spring } }

                StyledText {
                    id: messageText
                    objectName: "message"
                    width: parent.width
                    text: authFlow.message
                    textStyle: TamberText.caption
                    color: TamberColors.danger
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
            }

            PillButton {
                objectName: "mainButton"
                visible: authFlow.showsMainButton
                expand: true
                label: authFlow.mainButtonLabel
                busy: authFlow.busy
                action: authFlow.step === "server" ? (() => authFlow.checkServer()) : (() => authFlow.signIn())
            }

            // Made from its file while the password step shows, so the first
            // frame (the server step) neither compiles nor creates it.
            Loader {
                width: parent.width
                visible: authFlow.step === "password"
                active: visible
                Component.onCompleted: setSource("AuthOtherWays.qml", { flow: authFlow })
            }

            // The legal links: a centred row that wraps.
            Flow {
                id: legal
                objectName: "legalLinks"
                // As wide as the links on one line, where the column has room.
                readonly property real lineWidth: {
                    let sum = Math.max(0, links.count - 1) * spacing
                    for (let i = 0; i < links.count; ++i) {
                        const link = links.itemAt(i)
                        if (link)
                            sum += link.implicitWidth
                    }
                    return sum
                }
                width: Math.min(parent.width, lineWidth)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 16

                Repeater {
                    id: links
                    model: authFlow.legalLinks
                    delegate: TextAction {
                        required property var modelData
                        label: modelData.label
                        implicitHeight: 32
                        action: () => authFlow.openExternal(modelData.url)
                    }
                }
            }
        }
    }

    Component {
        id: serverStep

        IconField {
            objectName: "serverField"
            iconName: "public"
            text: authFlow.server
            placeholderText: authFlow.sampleServerUrl
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            onTextEdited: authFlow.server = text
            onAccepted: authFlow.checkServer()
        }
    }

    Component {
        id: browserStep

        PillButton {
            objectName: "handoffButton"
            expand: true
            label: "Continue with email or Google"
            busy: authFlow.busy
            action: () => authFlow.continueWithClerk()
        }
    }

    Component {
        id: passwordStep

        Column {
            spacing: 10

            Column {
                visible: !authFlow.setupRequired
                width: parent.width
                spacing: 6

                IconField {
                    id: emailField
                    objectName: "emailField"
                    width: parent.width
                    iconName: "mail"
                    placeholderText: "Email"
                    text: authFlow.email
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    onTextEdited: authFlow.email = text
                    onAccepted: passwordField.forceActiveFocus()
                    KeyNavigation.tab: passwordField
                }

                StyledText {
                    width: parent.width
                    text: "Account owner? Leave the email empty."
                    textStyle: TamberText.caption
                    wrapMode: Text.Wrap
                    leftPadding: 4
                }
            }

            IconField {
                id: passwordField
                objectName: "passwordField"
                width: parent.width
                iconName: "lock"
                placeholderText: "Password"
                echoMode: TextInput.Password
                passwordCharacter: "•"
                text: authFlow.password
                onTextEdited: authFlow.password = text
                // In setup Return moves on to the confirm field and sends nothing.
                onAccepted: authFlow.setupRequired ? confirmField.forceActiveFocus() : authFlow.signIn()
                KeyNavigation.tab: authFlow.setupRequired ? confirmField : null
            }

            IconField {
                id: confirmField
                objectName: "confirmField"
                visible: authFlow.setupRequired
                width: parent.width
                iconName: "lock"
                placeholderText: "Confirm password"
                echoMode: TextInput.Password
                passwordCharacter: "•"
                text: authFlow.confirm
                onTextEdited: authFlow.confirm = text
                onAccepted: authFlow.signIn()
            }

            Pressable {
                id: zoneRow
                objectName: "zoneRow"
                visible: authFlow.setupRequired
                width: parent.width
                height: 44
                pressedScale: 0.97
                radius: 12
                semanticLabel: authFlow.timeZoneLabel
                tap: () => ClientsScreen.pickZone(zoneRow, authFlow.timeZone).then(zone => {
                    if (typeof zone === "string" && zone !== "")
                        authFlow.timeZone = zone
                })

                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: TamberColors.fill
                }

                Icon {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    name: "schedule"
                    size: 18
                    color: TamberColors.inkMuted
                }

                StyledText {
                    objectName: "zoneLabel"
                    x: 40
                    width: parent.width - 40 - changeText.width - 24
                    height: parent.height
                    text: authFlow.timeZoneLabel
                    textStyle: TamberText.body
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }

                StyledText {
                    id: changeText
                    x: parent.width - width - 12
                    height: parent.height
                    text: "Change"
                    textStyle: TamberText.body
                    color: TamberColors.accent
                }
            }

            Component.onCompleted: {
                if (authFlow.setupRequired)
                    passwordField.forceActiveFocus()
                else
                    emailField.forceActiveFocus()
            }
        }
    }

    Component {
        id: waitingStep

        Column {
            spacing: 16

            Rectangle {
                objectName: "codeCard"
                width: parent.width
                height: codeColumn.implicitHeight + 40
                radius: 20
                color: TamberColors.card
                border.width: 0.5
                border.color: TamberColors.hairline
                Accessible.role: Accessible.StaticText
                Accessible.name: authFlow.codeAccessibleName

                Column {
                    id: codeColumn
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 10

                    StyledText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Your code"
                        textStyle: TamberText.mono.withColor(TamberColors.accent)
                        Accessible.ignored: true
                    }

                    // The display style, set in the mono family with wide spacing.
                    Text {
                        objectName: "code"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: authFlow.code
                        textFormat: Text.PlainText
                        color: TamberText.display.color
                        font.family: "IBMPlexMono"
                        font.pixelSize: TamberText.display.size
                        font.weight: TamberText.display.weight
                        font.letterSpacing: 8
                        Accessible.ignored: true
                    }

                    StyledText {
                        width: parent.width
                        text: "Finish signing in in the window that opened. Check it shows this same code."
                        textStyle: TamberText.callout
                        color: TamberColors.inkMuted
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        objectName: "codeInstruction"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8

                ActivityIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 14
                    lineWidth: 2
                }
                StyledText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Waiting for you to sign in"
                    textStyle: TamberText.caption
                }
            }

            PillButton {
                objectName: "reopenButton"
                expand: true
                style: PillStyle.Tinted
                label: "Open the sign-in page again"
                action: () => authFlow.openSignInPageAgain()
            }

            PillButton {
                objectName: "cancelButton"
                anchors.horizontalCenter: parent.horizontalCenter
                style: PillStyle.Plain
                label: "Cancel"
                action: () => authFlow.back()
            }
        }
    }
}
