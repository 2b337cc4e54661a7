import QtQuick
import QtQuick.Controls.Basic
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// Every component of the kit, page by page. The gallery test renders each
// page in both themes.
Rectangle {
    id: gallery

    property int page: 0
    readonly property int pageCount: 4

    color: TamberColors.background

    component Panel: Column {
        property string caption
        default property alias body: holder.data
        spacing: 8
        StyledText { text: parent.caption; textStyle: TamberText.mono.withColor(TamberColors.accent) }
        Item {
            id: holder
            width: childrenRect.width
            height: childrenRect.height
        }
    }

    // Page 0: controls.
    Flow {
        visible: gallery.page === 0
        x: 24; y: 24
        width: gallery.width - 48
        spacing: 28

        Panel {
            caption: "TEXT STYLES"
            Column {
                spacing: 4
                StyledText { text: "Display 40"; textStyle: TamberText.display }
                StyledText { text: "Large title 30"; textStyle: TamberText.largeTitle }
                StyledText { text: "Title one 24"; textStyle: TamberText.title1 }
                StyledText { text: "Title two 20"; textStyle: TamberText.title2 }
                StyledText { text: "Headline 17"; textStyle: TamberText.headline }
                StyledText { text: "Body strong 14"; textStyle: TamberText.bodyStrong }
                StyledText { text: "Body 14 — the quick brown fox"; textStyle: TamberText.body }
                StyledText { text: "Callout 13"; textStyle: TamberText.callout }
                StyledText { text: "Caption 12"; textStyle: TamberText.caption }
                StyledText { text: "Footnote 11"; textStyle: TamberText.footnote }
                StyledText { text: "MONO 12 · 09:41 · 1234567890"; textStyle: TamberText.mono }
            }
        }

        Panel {
            caption: "COLOURS"
            Grid {
                columns: 4
                spacing: 6
                Repeater {
                    model: ["surface", "background", "card", "raised", "ink", "inkMuted", "inkFaint", "hairline",
                            "fill", "accent", "onAccent", "success", "info", "danger", "neutral", "bar"]
                    delegate: Column {
                        required property string modelData
                        spacing: 2
                        Rectangle {
                            width: 72; height: 36; radius: 8
                            color: TamberColors[parent.modelData]
                            border.width: 0.5; border.color: TamberColors.hairline
                        }
                        StyledText { text: parent.modelData; textStyle: TamberText.footnote }
                    }
                }
            }
        }

        Panel {
            caption: "PILL BUTTONS"
            Column {
                spacing: 10
                Row {
                    spacing: 10
                    PillButton { objectName: "pillFilled"; label: "Schedule"; icon: "schedule"; action: () => {} }
                    PillButton { label: "Save draft"; style: PillStyle.Tinted; action: () => {} }
                    PillButton { label: "Cancel"; style: PillStyle.Plain; action: () => {} }
                }
                Row {
                    spacing: 10
                    PillButton { label: "Publishing"; busy: true; action: () => {} }
                    PillButton { label: "Disabled"; icon: "send" }
                }
                Item {
                    width: 320; height: 34
                    PillButton { label: "Expanded to the width of its parent"; expand: true; action: () => {} }
                }
            }
        }

        Panel {
            caption: "ACTIONS"
            Row {
                spacing: 10
                IconAction { icon: "add"; tooltip: "New post"; action: () => {} }
                IconAction { icon: "more_horiz"; tooltip: "More"; action: () => {}; color: TamberColors.ink }
                IconAction { icon: "delete"; tooltip: "Delete" }
                TextAction { label: "Done"; bold: true; action: () => {} }
                TextAction { label: "Cancel"; action: () => {} }
                TextAction { label: "Off" }
            }
        }

        Panel {
            caption: "SEGMENTED AND CHIPS"
            Column {
                spacing: 12
                Segmented {
                    width: 320
                    value: "week"
                    segments: [{ key: "month", label: "Month" }, { key: "week", label: "Week" }, { key: "day", label: "Day" }]
                }
                Row {
                    spacing: 8
                    TamberChip { label: "Instagram"; action: () => {} }
                    TamberChip { label: "Selected"; selected: true; action: () => {} }
                    TamberChip { label: "Disabled"; selected: true; enabled: false; action: () => {} }
                    TamberChip {
                        label: "Northwind"
                        action: () => {}
                        avatar: ClientAvatar { size: 24; client: ({ name: "Northwind Bakery", color: "#3FA7D6" }) }
                    }
                }
            }
        }

        Panel {
            caption: "STATUS BADGES"
            Column {
                spacing: 8
                Row {
                    spacing: 8
                    Repeater {
                        model: ["draft", "scheduled", "publishing", "published", "failed", "pending", "archived"]
                        delegate: StatusBadge { required property string modelData; status: modelData }
                    }
                }
                Row {
                    spacing: 8
                    Repeater {
                        model: ["draft", "scheduled", "publishing", "published", "failed"]
                        delegate: StatusBadge { required property string modelData; status: modelData; compact: true }
                    }
                }
            }
        }

        Panel {
            caption: "PROGRESS AND SUCCESS"
            Row {
                spacing: 16
                ProgressRing { progress: 0; size: 28 }
                ProgressRing { progress: 0.35; size: 28 }
                ProgressRing { progress: 0.8; size: 28 }
                ProgressRing { progress: 1.3; size: 28 }
                AnimatedCheckmark {}
                ActivityIndicator { size: 22 }
            }
        }

        Panel {
            caption: "FIELDS"
            Column {
                spacing: 10
                TamberTextField { width: 300; placeholderText: "Search posts" }
                TamberTextField { width: 300; label: "Server address"; text: "https://tamber.example" }
                TamberSwitch { checked: true }
            }
        }
    }

    // Page 1: grouped lists, empty states and skeletons.
    Row {
        visible: gallery.page === 1
        x: 0; y: 0
        spacing: 24

        Item {
            width: 420
            height: gallery.height
            Column {
                width: parent.width
                y: 24
                GroupedSection {
                    header: "WORKSPACE"
                    footer: "Shown to everyone on the team."
                    GroupedTile { title: "Name"; subtitle: "Harbour & Co"; tap: () => {}; chevron: true }
                    GroupedTile { title: "Time zone"; trailing: StyledText { text: "Europe/Berlin"; textStyle: TamberText.callout } }
                    GroupedTile {
                        title: "Northwind Bakery"
                        subtitle: "2 accounts"
                        leading: ClientAvatar { size: 32; client: ({ name: "Northwind Bakery", color: "#E4572E" }) }
                        tap: () => {}
                        chevron: true
                    }
                    GroupedTile { title: "Add a client"; tap: () => {} }
                }
                GroupedSection {
                    ToggleTile {
                        title: "City-level location in presence"
                        subtitle: "Off by default. Never more precise than a city."
                        value: true
                    }
                }
                GroupedSection {
                    GroupedTile { title: "Sign out"; destructive: true; tap: () => {} }
                }
            }
        }

        Column {
            width: 420
            y: 24
            spacing: 16
            Rectangle {
                width: parent.width; height: 300; radius: 20; color: TamberColors.card
                EmptyState {
                    anchors.fill: parent
                    icon: "inbox"
                    title: "Nothing to answer"
                    message: "New comments and messages show up here as they arrive."
                    actionLabel: "Try again"
                    action: () => {}
                }
            }
            Rectangle {
                width: parent.width; height: 320; radius: 20; color: TamberColors.card
                SkeletonList { width: parent.width; count: 4 }
            }
        }

        Rectangle {
            width: 420; height: 400; radius: 20; color: TamberColors.raised
            y: 24
            Column {
                width: parent.width
                SheetHeader {
                    title: "New client"
                    subtitle: "Harbour & Co"
                    leading: TextAction { label: "Cancel"; action: () => {} }
                    trailing: TextAction { label: "Save"; bold: true; action: () => {} }
                }
                Item { width: 1; height: 8 }
                TamberTextField { x: 16; width: parent.width - 32; label: "Name" }
            }
        }
    }

    // Page 2: avatars, marks, thumbnails and the now line.
    Flow {
        visible: gallery.page === 2
        x: 24; y: 24
        width: gallery.width - 48
        spacing: 28

        Panel {
            caption: "CLIENT AVATARS"
            Row {
                spacing: 14
                ClientAvatar { size: 20; client: ({ name: "Ada Lovelace", color: "#E4572E" }) }
                ClientAvatar { size: 36; client: ({ name: "Northwind Bakery", color: "#3FA7D6" }) }
                ClientAvatar { size: 56; client: ({ name: "Oslo", color: "#59CD90" }) }
                ClientAvatar { size: 80; client: ({ name: "Fjord Studio", color: "#FAC05E" }) }
                ClientAvatar { size: 36; client: null }
                ClientDot { size: 10; color: "#E4572E" }
            }
        }

        Panel {
            caption: "ACCOUNTS AND GLYPHS"
            Row {
                spacing: 14
                AccountAvatar { size: 40; account: ({ platform: "instagram", handle: "northwind" }) }
                AccountAvatar { size: 40; account: ({ platform: "x", handle: "fjordstudio" }) }
                AccountAvatar { size: 40; account: ({ platform: "mastodon", handle: "" }) }
                PlatformGlyph { platform: "instagram"; size: 32 }
                PlatformGlyph { platform: "x"; size: 32 }
                PlatformGlyph { platform: "other"; size: 32 }
                PlatformGlyph { platform: "instagram"; size: 16; color: TamberColors.accent }
            }
        }

        Panel {
            caption: "BRAND"
            Row {
                spacing: 20
                BrandIcon { size: 64 }
                BrandIcon { size: 32 }
                BrandLockup { anchors.verticalCenter: parent.verticalCenter }
            }
        }

        Panel {
            caption: "MEDIA THUMBS"
            Row {
                spacing: 12
                MediaThumb { size: 72; brief: ({ kind: "video", storageKey: "v1.mp4" }) }
                MediaThumb { size: 72; brief: ({ kind: "image", storageKey: "" }) }
                MediaThumb { size: 72; radius: 16; brief: ({ kind: "video" }) }
            }
        }

        Panel {
            caption: "NOW LINE"
            Item {
                width: 600; height: 28
                NowLine { width: 600; label: "Now"; timezone: "Europe/Berlin" }
            }
        }
    }

    // Page 3: a large-title page with a notice.
    Item {
        visible: gallery.page === 3
        anchors.fill: parent

        LargeTitlePage {
            id: largePage
            width: 520
            height: parent.height
            title: "Calendar"
            leading: ClientAvatar { size: 28; client: null }
            actions: [
                IconAction { icon: "add"; tooltip: "New post"; action: () => {} },
                IconAction { icon: "today"; tooltip: "Today"; action: () => {} }
            ]
            header: Segmented {
                height: 32
                value: "month"
                segments: [{ key: "month", label: "Month" }, { key: "week", label: "Week" }]
            }
            refresh: () => {}

            GroupedSection {
                header: "TODAY"
                GroupedTile { title: "Spring menu teaser"; subtitle: "09:30 · Instagram"; trailing: StatusBadge { status: "scheduled" } }
                GroupedTile { title: "Opening hours thread"; subtitle: "12:00 · X"; trailing: StatusBadge { status: "failed" } }
            }
            Item { width: 1; height: 20 }
        }

        Rectangle {
            x: 560; y: 40
            width: 440; height: 300
            radius: 20
            color: TamberColors.raised
            Column {
                width: parent.width
                SheetHeader { title: "Pick a time"; leading: TextAction { label: "Cancel"; action: () => {} } }
                StyledText { x: 16; text: "A sheet's card on a wide window."; textStyle: TamberText.callout }
            }
        }

        // A notice as the host draws it.
        Rectangle {
            x: 560; y: 380
            width: 420; height: 46; radius: 12
            color: TamberThemeX.theme.noticeColor
            Row {
                x: 16; spacing: 8
                anchors.verticalCenter: parent.verticalCenter
                Icon { name: "check_circle"; size: 18; color: TamberColors.success }
                StyledText { text: "Scheduled for Tuesday at 09:30"; textStyle: TamberThemeX.theme.noticeText }
            }
        }
        Rectangle {
            x: 560; y: 440
            width: 420; height: 46; radius: 12
            color: TamberThemeX.theme.noticeColor
            Row {
                x: 16; spacing: 8
                anchors.verticalCenter: parent.verticalCenter
                Icon { name: "error"; size: 18; color: TamberColors.danger }
                StyledText { text: "The server could not be reached."; textStyle: TamberThemeX.theme.noticeText }
            }
        }
    }
}
