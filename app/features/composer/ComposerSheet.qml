import QtQuick
import QtQuick.Controls.Basic
import Marrowby.State
import Marrowby.Composer
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The composer's screen: everything of one post, top to bottom, bound to the
// composer model (`composer`), which owns every rule and change. Opened by
// Composer.openComposer inside an adaptive sheet.
Item {
    id: root

    required property var composer
    // Set by the adaptive sheet that shows this view.
    property var sheet: null
    property string baseUrl: AppState.settingsProvider.serverUrl

    readonly property real inset: 20
    // Sheets opened over the composer; its own keys wait while one is open.
    property int _childSheets: 0
    readonly property bool _keysActive: composer !== null && !composer.done && _childSheets === 0

    implicitWidth: 760
    implicitHeight: 900

    onSheetChanged: {
        if (!sheet)
            return
        // Escape goes to the composer's own close, which keeps an unsent post.
        sheet.closePolicy = Popup.CloseOnPressOutside
    }

    Connections {
        target: root.sheet
        function onOpened() { root._focusCaption() }
    }

    function _focusCaption() {
        if (composer && !composer.editing && root.Window.width >= Pages.wideWidth)
            captionScroll.field.forceActiveFocus()
    }

    function _openLibrary() {
        if (!composer || !composer.hasClient)
            return
        _childSheets++
        MediaLibrary.showMediaLibraryQml(root, composer.clientId).then(items => {
            root._childSheets--
            if (items && root.composer)
                root.composer.media.addFromLibrary(items)
        })
    }

    function _pickClient() {
        _childSheets++
        Pages.showAdaptiveSheet(root, clientPicker, 440, false, {}).then(id => {
            root._childSheets--
            if (typeof id === "string" && root.composer && id !== root.composer.clientId)
                root.composer.changeClient(id)
        })
    }

    Connections {
        target: root.composer
        function onCloseRequested() { if (root.sheet) root.sheet.done(undefined) }
        // Writing on in a restored post goes on after its text.
        function onRestoredDraftChanged() { captionScroll.field.cursorPosition = captionScroll.field.length }
    }

    Connections {
        target: root.composer ? root.composer.when : null
        function onTimeSheetRequested(initial, zone) {
            root._childSheets++
            DateTimeSheet.showDateTimeSheetQml(root, initial, zone).then(at => {
                root._childSheets--
                if (at !== undefined && root.composer)
                    root.composer.when.setPickedTime(new Date(at))
            })
        }
    }

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter", "Meta+Return", "Meta+Enter"]
        enabled: root._keysActive
        onActivated: root.composer.submit(false)
    }
    Shortcut {
        sequence: "Escape"
        enabled: root._keysActive
        onActivated: root.composer.close()
    }

    SheetHeader {
        id: header
        title: root.composer && root.composer.editing ? "Edit post" : "New post"
        leading: TextAction {
            objectName: "cancelButton"
            label: "Cancel"
            action: () => root.composer.close()
        }
        trailing: TextAction {
            objectName: "draftButton"
            label: "Draft"
            action: root.composer && !root.composer.busy ? () => root.composer.submit(true) : null
        }
    }

    Flickable {
        id: body
        objectName: "composerBody"
        anchors.top: header.bottom
        anchors.bottom: footer.top
        width: root.width
        clip: true
        contentWidth: width
        contentHeight: sections.height + 2 * root.inset
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: sections
            x: root.inset
            y: root.inset / 2
            width: body.width - 2 * root.inset
            spacing: 18

            // Client row.
            Pressable {
                id: clientRow
                objectName: "clientRow"
                readonly property bool changeable: root.composer.canChangeClient
                width: parent.width
                height: 52
                radius: 12
                tap: changeable ? () => root._pickClient() : null
                semanticLabel: "Client: " + (root.composer.hasClient ? root.composer.clientName : "none")
                               + (changeable ? ". Change client" : "")

                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    ClientAvatar {
                        anchors.verticalCenter: parent.verticalCenter
                        client: root.composer.hasClient ? root.composer.client : null
                        size: 36
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        StyledText {
                            text: "Client"
                            textStyle: TamberText.footnote
                        }
                        StyledText {
                            objectName: "clientName"
                            text: root.composer.hasClient ? root.composer.clientName : "Choose a client"
                            textStyle: TamberText.bodyStrong
                        }
                    }
                }
                StyledText {
                    objectName: "changeClient"
                    visible: clientRow.changeable
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Change"
                    textStyle: TamberText.body.withColor(TamberColors.accent).withWeight(500)
                }
            }

            // Account chips.
            StyledText {
                objectName: "noAccounts"
                visible: root.composer.hasClient && root.composer.clientAccountCount === 0
                width: parent.width
                text: root.composer.clientName + " has no connected accounts yet. Connect one in Settings → Clients."
                textStyle: TamberText.caption
                wrapMode: Text.Wrap
            }
            Flow {
                objectName: "accountChips"
                visible: root.composer.hasClient && root.composer.clientAccountCount > 0
                width: parent.width
                spacing: 8
                Repeater {
                    model: root.composer.accountChips
                    delegate: Item {
                        id: chipSlot
                        required property var model
                        width: chip.width
                        height: chip.height
                        TamberChip {
                            id: chip
                            objectName: "accountChip"
                            label: "@" + chipSlot.model.handle
                            selected: chipSlot.model.selected
                            enabled: chipSlot.model.usable
                            action: () => root.composer.toggleAccount(chipSlot.model.key)
                            avatar: AccountAvatar {
                                account: ({ platform: chipSlot.model.platform, handle: chipSlot.model.handle,
                                            avatarUrl: chipSlot.model.avatarUrl })
                                size: 26
                            }
                        }
                    }
                }
            }

            // Caption and its counters.
            Column {
                width: parent.width
                spacing: 8

                GrowingTextArea {
                    id: captionScroll
                    width: parent.width
                    minLines: 6
                    maxLines: 8
                    lineHeight: TamberText.body.size * 1.45
                    placeholderText: "What do you want to share?"
                    text: root.composer.caption
                    onTextChanged: root.composer.caption = text
                    Accessible.name: "Caption"
                    field.objectName: "captionField"
                }

                Row {
                    objectName: "counters"
                    spacing: 14
                    height: root.composer.counters.length > 0 ? implicitHeight : 4
                    Repeater {
                        model: root.composer.counters
                        delegate: Row {
                            required property var modelData
                            readonly property color tone: modelData.level === "danger" ? TamberColors.danger
                                                          : modelData.level === "info" ? TamberColors.info
                                                          : TamberColors.inkMuted
                            spacing: 5
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.accessibleLabel
                            PlatformGlyph {
                                anchors.verticalCenter: parent.verticalCenter
                                platform: parent.modelData.platform
                                size: 12
                                color: parent.tone
                            }
                            StyledText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: parent.modelData.text
                                textStyle: TamberText.mono.withWeight(parent.modelData.level === "danger" ? 600 : 500)
                                color: parent.tone
                                Behavior on color { ColorAnimation { duration: Motion.of(200) } }
                            }
                        }
                    }
                }
            }

            MediaStrip {
                width: parent.width
                composer: root.composer
                baseUrl: root.baseUrl
                onLibraryAsked: root._openLibrary()
            }

            ComposerOptions {
                visible: root.composer.showsOptions
                width: parent.width
                composer: root.composer
            }

            ComposerThread {
                visible: root.composer.showsThread
                width: parent.width
                composer: root.composer
            }

            // When.
            Column {
                objectName: "whenSection"
                width: parent.width
                spacing: 10
                StyledText {
                    text: "When"
                    textStyle: TamberText.bodyStrong
                }
                Segmented {
                    objectName: "whenControl"
                    width: parent.width
                    value: root.composer.when.choice
                    segments: [{ key: "queue", label: "Queue" }, { key: "pick", label: "Pick time" },
                               { key: "now", label: "Now" }, { key: "draft", label: "Draft" }]
                    pick: key => root.composer.when.choose(key)
                }
                Pressable {
                    id: whenRow
                    objectName: "whenRow"
                    readonly property bool picking: root.composer.when.choice === "pick"
                    width: parent.width
                    height: 32
                    radius: 8
                    tap: picking ? () => root.composer.when.chooseTime() : null
                    semanticLabel: whenText.text
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "schedule"
                            size: 18
                            color: whenRow.picking ? TamberColors.accent : TamberColors.inkMuted
                        }
                        StyledText {
                            id: whenText
                            objectName: "whenDescription"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.composer.when.description
                            textStyle: TamberText.callout
                            color: whenRow.picking ? TamberColors.accent : TamberColors.inkMuted
                        }
                    }
                }
            }

            ComposerPreviewSection {
                visible: root.composer.platforms.length > 0
                width: parent.width
                composer: root.composer
                baseUrl: root.baseUrl
            }
        }
    }

    // Footer.
    Rectangle {
        id: footer
        objectName: "footer"
        anchors.bottom: parent.bottom
        width: root.width
        height: Math.max(footerText.height, primary.height) + 28
        color: TamberColors.raised

        InsetDivider { inset: 0 }

        Column {
            id: footerText
            x: root.inset
            anchors.verticalCenter: parent.verticalCenter
            width: primary.x - x - 16
            spacing: 2
            StyledText {
                objectName: "messageLine"
                width: parent.width
                text: root.composer.messageLine
                textStyle: TamberText.callout.withWeight(500)
                color: root.composer.messageIsIssue ? TamberColors.danger : TamberColors.ink
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            StyledText {
                objectName: "statusLine"
                visible: text !== ""
                width: parent.width
                text: root.composer.statusLine
                textStyle: TamberText.caption
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }

        PillButton {
            id: primary
            objectName: "primaryButton"
            anchors.right: parent.right
            anchors.rightMargin: root.inset
            anchors.verticalCenter: parent.verticalCenter
            label: root.composer.primaryLabel
            style: PillStyle.Filled
            busy: root.composer.busy
            action: root.composer.canSubmit ? () => root.composer.submit(false) : null
        }
    }

    // The success overlay.
    Rectangle {
        objectName: "doneOverlay"
        visible: root.composer.done
        anchors.fill: parent
        color: Qt.rgba(TamberColors.raised.r, TamberColors.raised.g, TamberColors.raised.b, 0.85)
        MouseArea { anchors.fill: parent }
        Column {
            anchors.centerIn: parent
            spacing: 14
            Loader {
                anchors.horizontalCenter: parent.horizontalCenter
                active: root.composer.done
                sourceComponent: AnimatedCheckmark {}
            }
            StyledText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.composer.doneLabel
                textStyle: TamberText.headline
            }
        }
    }

    // The client picker's content.
    Component {
        id: clientPicker
        Item {
            id: picker
            property var sheet: null
            implicitWidth: 440
            implicitHeight: pickerHeader.height + list.contentHeight + 12

            SheetHeader {
                id: pickerHeader
                title: "Post for which client?"
            }
            RowList {
                id: list
                objectName: "clientPickerList"
                anchors.top: pickerHeader.bottom
                anchors.bottom: parent.bottom
                width: picker.width
                clip: true
                interactive: contentHeight > height
                model: root.composer.activeClients
                delegate: Pressable {
                    id: pickRow
                    required property var model
                    readonly property string name: model.name
                    readonly property var record: model.record
                    width: ListView.view.width
                    height: 52
                    radius: 0
                    pressedScale: 0.99
                    semanticLabel: name
                    tap: () => { if (picker.sheet) picker.sheet.done(pickRow.model.id) }
                    Row {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12
                        ClientAvatar {
                            anchors.verticalCenter: parent.verticalCenter
                            client: pickRow.record
                            size: 32
                        }
                        StyledText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: pickRow.name
                            textStyle: TamberText.body
                        }
                    }
                    InsetDivider {
                        anchors.bottom: parent.bottom
                        width: pickRow.width
                    }
                }
            }
        }
    }
}
