import QtQuick
import Marrowby.State
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Clients
import Marrowby.Composer
import Marrowby.Inbox
import Marrowby.Shell
import Marrowby.Widgets

// The frame around the five tabs while signed in: a sidebar from 700 wide
// (a tab bar below), the post inspector from 1100, and the offline pill over
// both. Each tab keeps its own stack of pages while another is shown.
FocusScope {
    id: shell
    objectName: "appShell"

    required property Router router

    readonly property bool wide: width >= Pages.wideWidth
    readonly property bool inspectorAllowed: width >= 1100
    readonly property bool hasPost: AppState.selectedPostIdProvider.hasPost
    readonly property string postId: AppState.selectedPostIdProvider.postId
    readonly property real inspectorTarget: hasPost ? (width >= 1400 ? 440 : 380) : 0
    readonly property ShellController controller: shellController
    readonly property Component detailPlaceholder: Component { PlaceholderPage {} }

    // Label, icon and selected icon of each tab, in branch order.
    readonly property var tabs: [
        { label: "Calendar", icon: "calendar_today", selectedIcon: "today" },
        { label: "Posts", icon: "list", selectedIcon: "view_list" },
        { label: "Inbox", icon: "inbox", selectedIcon: "move_to_inbox" },
        { label: "Activity", icon: "monitor_heart", selectedIcon: "monitor_heart" },
        { label: "Settings", icon: "settings", selectedIcon: "settings" }
    ]

    focus: true
    Component.onCompleted: forceActiveFocus()

    ShellController {
        id: shellController
        onClientSwitcherRequested: ClientSwitcher.showClientSwitcher(shell)
        onComposerRequested: Composer.openComposer(shell)
    }

    Rectangle {
        anchors.fill: parent
        color: TamberColors.background
    }

    Loader {
        id: sidebarLoader
        active: shell.wide
        width: 248
        height: shell.height
        sourceComponent: ShellSidebar {
            objectName: "sidebar"
            height: sidebarLoader.height
            tabs: shell.tabs
            currentIndex: shell.router.currentBranch
            controller: shellController
        }
    }

    readonly property real line: Marks.hairline(Screen.devicePixelRatio)

    Rectangle {
        visible: shell.wide
        x: 248
        width: shell.line
        height: shell.height
        color: TamberColors.hairline
    }

    Item {
        id: branches
        objectName: "branches"
        x: shell.wide ? 248 + shell.line : 0
        // From the width alone: read through `x`, a change of width could be
        // seen before the layout's, and the first screen built at a width it
        // never shows. The inspector's final width, not its animated one: the
        // rows lay out once, not on every frame of the slide.
        width: shell.width - (shell.width >= Pages.wideWidth ? 248 + shell.line : 0)
               - (inspector.visible ? shell.inspectorTarget + shell.line : 0)
        height: shell.height
        clip: true

        Repeater {
            model: 5
            delegate: Loader {
                id: branch
                required property int index
                readonly property var pages: shell.router.branchStacks[index]
                readonly property bool shown: index === shell.router.currentBranch
                // Built the first time the branch is shown, then kept.
                active: pages.length > 0
                visible: shown
                width: parent.width
                height: parent.height
                // A tab out of view keeps its width until it is shown again:
                // the inspector opening or closing lays out the shown tab only.
                Binding on width {
                    when: !branch.shown
                    value: branch.width
                    restoreMode: Binding.RestoreBinding
                }
                sourceComponent: PageStack {
                    objectName: "branch" + branch.index
                    pages: branch.pages
                }
            }
        }
    }

    Rectangle {
        visible: inspector.visible
        x: inspector.x - shell.line
        width: shell.line
        height: shell.height
        color: TamberColors.hairline
    }

    Item {
        id: inspector
        objectName: "inspector"
        visible: shell.inspectorAllowed
        width: shell.inspectorTarget
        height: shell.height
        x: shell.width - width
        clip: true

        Behavior on width {
            NumberAnimation { duration: Motion.of(280); easing: Curves.spring }
        }

        Repeater {
            // Keyed by the post: another post builds a fresh detail.
            model: shell.inspectorAllowed && shell.hasPost ? [shell.postId] : []
            delegate: Item {
                id: pane
                required property string modelData
                width: shell.inspectorTarget
                height: inspector.height

                // The close button has a band of its own above the detail, so
                // it covers none of the detail's controls.
                readonly property real closeBand: 48

                // Made a piece at a time over the next frames: the pane and its
                // close button show at once, the detail as soon as it is built.
                Loader {
                    y: pane.closeBand
                    width: pane.width
                    height: pane.height - pane.closeBand
                    asynchronous: true
                    // A pane that goes while its detail's file still loads
                    // drops the load: finishing after the pane's context has
                    // gone, it would make the detail there.
                    Component.onDestruction: source = ""
                    Component.onCompleted: {
                        const url = ScreenMap.urlFor("PostDetail")
                        const props = ScreenMap.propertiesFor("PostDetail", { id: pane.modelData }, { embedded: true })
                        if (url.toString() !== "")
                            setSource(url, props)
                        else
                            shell.detailPlaceholder.createObject(pane, Object.assign(
                                { y: pane.closeBand, width: Qt.binding(() => pane.width),
                                  height: Qt.binding(() => pane.height - pane.closeBand) }, props))
                    }
                }

                IconAction {
                    objectName: "closeDetails"
                    z: 1
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 8
                    icon: "cancel"
                    color: TamberColors.inkFaint
                    tooltip: "Close details"
                    action: () => shellController.closeDetails()
                }
            }
        }
    }

    Loader {
        active: !shell.wide
        anchors.bottom: parent.bottom
        width: shell.width
        sourceComponent: ShellTabBar {
            objectName: "tabBar"
            tabs: shell.tabs
            currentIndex: shell.router.currentBranch
            controller: shellController
        }
    }

    OfflinePill {
        controller: shellController
        z: 10
    }

    // Cmd+N, Cmd+K and Cmd+1..5 are the menu bar's (the host binds them
    // wherever the focus is). On macOS the Control key is Qt's Meta: those
    // combinations are bound here, so each key has one binding only.
    Shortcut {
        enabled: Qt.platform.os === "osx"
        sequence: "Meta+N"
        onActivated: shellController.newPost()
    }
    Shortcut {
        enabled: Qt.platform.os === "osx"
        sequence: "Meta+K"
        onActivated: shellController.switchClient()
    }
    Repeater {
        model: 5
        delegate: Item {
            required property int index
            Shortcut {
                enabled: Qt.platform.os === "osx"
                sequence: "Meta+" + (index + 1)
                onActivated: shellController.go(index)
            }
        }
    }
}
