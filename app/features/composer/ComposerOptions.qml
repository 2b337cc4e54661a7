import QtQuick
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The per-account options: a header that opens and closes the section, and
// one block per selected account with its Instagram format and its own caption.
Column {
    id: root

    required property var composer
    readonly property bool expanded: composer.overridesExpanded

    objectName: "optionsSection"
    spacing: 0

    Pressable {
        objectName: "optionsHeader"
        width: parent.width
        height: 36
        radius: 8
        semanticLabel: "Per-account options"
        tap: () => { root.composer.overridesExpanded = !root.composer.overridesExpanded }
        Accessible.role: Accessible.Button
        // This Qt has no expanded state for QML items; the description says it.
        Accessible.description: root.expanded ? "Expanded" : "Collapsed"

        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                text: "Per-account options"
                textStyle: TamberText.bodyStrong
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron_right"
                size: 20
                color: TamberColors.inkMuted
                rotation: root.expanded ? 90 : 0
                Behavior on rotation { NumberAnimation { duration: Motion.of(280); easing: Curves.spring } }
            }
        }
    }

    Item {
        id: holder
        objectName: "optionsBody"
        width: parent.width
        height: root.expanded ? blocks.implicitHeight + 8 : 0
        clip: true
        visible: height > 0
        Behavior on height { NumberAnimation { duration: Motion.of(280); easing: Curves.spring } }

        Column {
            id: blocks
            y: 8
            width: parent.width
            spacing: 14

            Repeater {
                model: root.composer.targets
                delegate: Column {
                    id: block
                    objectName: "optionsBlock"
                    required property var model
                    width: blocks.width
                    spacing: 8

                    Item {
                        width: parent.width
                        height: 32
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            AccountAvatar {
                                anchors.verticalCenter: parent.verticalCenter
                                account: ({ platform: block.model.platform, handle: block.model.handle,
                                            avatarUrl: block.model.avatarUrl })
                                size: 22
                            }
                            StyledText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "@" + block.model.handle
                                textStyle: TamberText.callout.withColor(TamberColors.ink)
                            }
                        }
                        Segmented {
                            objectName: "formatControl"
                            visible: block.model.platform === "instagram"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: 240
                            value: block.model.igFormat || "feed"
                            segments: [{ key: "feed", label: "Feed" }, { key: "reel", label: "Reel" },
                                       { key: "story", label: "Story" }]
                            pick: key => root.composer.setIgFormat(block.model.key, key)
                        }
                    }

                    PillButton {
                        objectName: "customCaption"
                        visible: !block.model.hasOverride
                        label: "Custom caption"
                        icon: "text_fields"
                        style: PillStyle.Plain
                        action: () => root.composer.addOverride(block.model.key)
                    }

                    Item {
                        visible: block.model.hasOverride
                        width: parent.width
                        height: overrideField.height
                        GrowingTextArea {
                            id: overrideField
                            objectName: "overrideField"
                            width: parent.width - clearOverride.width - 6
                            minLines: 2
                            maxLines: 4
                            placeholderText: "Caption for @" + block.model.handle
                            text: block.model.overrideText
                            onTextChanged: if (block.model.hasOverride) root.composer.setOverrideText(block.model.key, text)
                        }
                        IconAction {
                            id: clearOverride
                            objectName: "clearOverride"
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.topMargin: 4
                            icon: "close"
                            tooltip: "Use the main caption"
                            color: TamberColors.inkMuted
                            action: () => root.composer.removeOverride(block.model.key)
                        }
                    }
                }
            }
        }
    }
}
