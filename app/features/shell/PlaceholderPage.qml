import QtQuick
import Marrowby.State
import Marrowby.Theme
import Marrowby.Widgets
import Marrowby.Clients

// Stands in for a screen that does not exist yet: its title, and the id it
// was opened with. Pages above the first one of a stack offer a way back.
Item {
    id: page

    property string title: ""
    property string detail: ""
    property bool embedded: false
    // Its place on the stack that shows it, the first page being 0.
    property int pageIndex: 0

    readonly property bool _canGoBack: !embedded && pageIndex > 0
    // The root pages of these tabs carry the client switcher in their title bar.
    readonly property bool _switches: !embedded && pageIndex === 0
                                      && (objectName === "CalendarScreen" || objectName === "PostsScreen"
                                          || objectName === "InboxScreen" || objectName === "ActivityScreen")

    Rectangle {
        anchors.fill: parent
        color: TamberColors.background
    }

    LargeTitlePage {
        anchors.fill: parent
        title: page.title
        leading: page._canGoBack ? back : (page._switches ? switcher : null)

        StyledText {
            visible: page.detail !== ""
            x: 20
            text: page.detail
            textStyle: TamberText.mono.withColor(TamberColors.inkMuted)
        }
    }

    ClientSwitcherButton {
        id: switcher
        visible: page._switches
    }

    IconAction {
        id: back
        visible: page._canGoBack
        icon: "chevron_left"
        tooltip: "Back"
        action: () => RouterProvider.router.pop()
    }
}
