pragma Singleton
import QtQuick
import Marrowby

// The one map from a route's screen name to the view it builds. A screen
// that lands replaces its placeholder here: add its Component to `landed`
// and, when it takes the route's parameters, its properties to `_properties`.
QtObject {
    id: screens

    // Titles of the screens that still show a placeholder page.
    readonly property var titles: ({
        "AuthScreen": "Sign in",
        "CalendarScreen": "Calendar",
        "PostsScreen": "Posts",
        "InboxScreen": "Inbox",
        "ActivityScreen": "Activity",
        "SettingsScreen": "Settings",
        "ClientsScreen": "Clients",
        "ClientDetailScreen": "Client",
        "CostsScreen": "Costs",
        "SessionsScreen": "Sessions",
        "PostDetail": "Post",
        "ComposerScreen": "New post",
        "ClientSwitcher": "Switch client"
    })

    readonly property Component placeholder: Component { PlaceholderPage {} }

    // Screen name -> Component, for the screens that exist.
    readonly property var landed: {
        const map = {}
        // The sign-in screen is picked up as soon as its file is in the module.
        const auth = Qt.createComponent("qrc:/qt/qml/Marrowby/features/auth/AuthScreen.qml")
        if (auth.status === Component.Ready)
            map["AuthScreen"] = auth
        map["ClientsScreen"] = Qt.createComponent("qrc:/qt/qml/Marrowby/features/clients/ClientsListPage.qml")
        map["ClientDetailScreen"] = Qt.createComponent("qrc:/qt/qml/Marrowby/features/clients/ClientDetailPage.qml")
        return map
    }

    function componentFor(screen) {
        return landed[screen] || placeholder
    }

    // The properties a page of `screen` is made with; `extra` adds the
    // caller's own (the inspector's `embedded`).
    function propertiesFor(screen, params, extra) {
        const p = params || {}
        let props
        if (landed[screen])
            props = _properties(screen, p)
        else
            props = { title: titles[screen] || screen, detail: p.id || "" }
        for (const key in (extra || {}))
            props[key] = extra[key]
        return props
    }

    function _properties(screen, p) {
        switch (screen) {
        case "ClientDetailScreen": return { clientId: p.id }
        case "PostDetail": return { postId: p.id }
        default: return {}
        }
    }
}
