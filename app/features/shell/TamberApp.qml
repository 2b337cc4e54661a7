import QtQuick
import Marrowby.State
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The root view: follows the settings' theme mode, shows what the router
// holds (the tab shell, and the pages above it or the sign-in page alone)
// and the notices over everything.
Item {
    id: app
    objectName: "tamberApp"

    readonly property Router router: RouterProvider.router
    // Only the theme mode: a change of the server address rebuilds nothing.
    readonly property string themeMode: AppState.settingsProvider.themeMode
    readonly property int themeChangeMs: 250

    Component.onCompleted: TamberThemeX.mode = themeMode
    onThemeModeChanged: _changeTheme(themeMode)

    // The old colours fade into the new ones, linearly: a still of the
    // content in the old theme lies over it and vanishes.
    function _changeTheme(mode) {
        if (mode === TamberThemeX.mode)
            return
        // Nothing to fade from before the content has been laid out and
        // shown (a stored theme applied on start).
        const shown = app.visible && content.width > 0 && content.height > 0
        if (!shown || Motion.of(themeChangeMs) === 0 || !content.grabToImage(result => {
            themeFade.source = result.url
            themeFade.opacity = 1
            TamberThemeX.mode = mode
            themeFadeOut.restart()
        }))
            TamberThemeX.mode = mode
    }

    Rectangle {
        id: content
        anchors.fill: parent
        color: TamberColors.background

        // Made from its file when first shown, so a start at the sign-in
        // page neither compiles nor creates the shell and its tabs.
        Loader {
            id: shell
            objectName: "shellLoader"
            anchors.fill: parent
            active: app.router.shellShown
            Component.onCompleted: setSource("AppShell.qml", { router: app.router })
        }

        // "/signin", or the pages above the shell ("/post/:id").
        PageStack {
            id: rootStack
            objectName: "rootStack"
            anchors.fill: parent
            visible: depth > 0 || busy
            pages: app.router.rootPages
        }
    }

    Image {
        id: themeFade
        anchors.fill: parent
        opacity: 0
        visible: opacity > 0
        cache: false

        NumberAnimation {
            id: themeFadeOut
            target: themeFade
            property: "opacity"
            from: 1
            to: 0
            duration: app.themeChangeMs
            easing.type: Easing.Linear
            onFinished: themeFade.source = ""
        }
    }

    FeedbackHost {}
}
