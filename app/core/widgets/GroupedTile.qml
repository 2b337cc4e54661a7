import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Marrowby.Theme
import Marrowby.Motion

// One row of a grouped section. Tappable (hover tint, slight press) only with `tap`.
Pressable {
    id: root

    required property string title
    property string subtitle: ""
    property Item leading: null
    property Item trailing: null
    property bool chevron: false
    property bool destructive: false

    readonly property color titleColor: destructive ? TamberColors.danger
                                      : tap === null ? TamberColors.ink
                                      : trailing === null ? (chevron ? TamberColors.ink : TamberColors.accent)
                                      : TamberColors.ink

    semanticLabel: title
    pressedScale: 0.99
    highlight: tap !== null
    radius: 0

    implicitWidth: layout.implicitWidth + 32
    // Whole device pixels, so the rows and the dividers between them stay on pixel rows.
    implicitHeight: Math.max(40, Math.ceil((layout.implicitHeight + 20) * _dpr) / _dpr)
    readonly property real _dpr: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    height: implicitHeight

    RowLayout {
        id: layout
        x: 16
        width: root.width - 32
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        Item {
            visible: root.leading !== null
            Layout.preferredWidth: root.leading ? root.leading.width : 0
            Layout.preferredHeight: root.leading ? root.leading.height : 0
            Layout.rightMargin: 12
            children: root.leading ? [root.leading] : []
        }

        Column {
            Layout.fillWidth: true
            // Its texts are as wide as it is, so until the row has given it a
            // width it measures nothing; alone in the row it then never got one.
            Layout.preferredHeight: titleText.implicitHeight
                                    + (subtitleText.visible ? spacing + subtitleText.implicitHeight : 0)
            spacing: 2

            StyledText {
                id: titleText
                objectName: "tileTitle"
                width: parent.width
                text: root.title
                textStyle: TamberText.body
                color: root.titleColor
                wrapMode: Text.Wrap
            }
            StyledText {
                id: subtitleText
                visible: root.subtitle !== ""
                width: parent.width
                text: root.subtitle
                textStyle: TamberText.caption
                wrapMode: Text.Wrap
            }
        }

        Item {
            visible: root.trailing !== null
            Layout.preferredWidth: root.trailing ? root.trailing.width : 0
            Layout.preferredHeight: root.trailing ? root.trailing.height : 0
            Layout.leftMargin: 8
            children: root.trailing ? [root.trailing] : []
        }

        Icon {
            visible: root.chevron
            Layout.leftMargin: 8
            name: "chevron_right"
            size: 16
            color: TamberColors.inkFaint
        }
    }
}
