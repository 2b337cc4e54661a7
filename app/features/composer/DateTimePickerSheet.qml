import QtQuick
import QtQuick.Controls.Basic
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// The date-and-time sheet's content: date, hour and minute wheels on the
// zone's wall clock. Opened by DateTimeSheet.showDateTimeSheet, which hands
// it the state; "Done" closes the sheet with true, "Cancel" without a value.
Item {
    id: root

    required property var picker
    // Set by the adaptive sheet that shows this view.
    property var sheet: null

    readonly property bool twelveHour: picker ? !picker.use24Hour : false

    implicitWidth: 420
    implicitHeight: header.height + 216 + 24

    SheetHeader {
        id: header
        title: "Schedule"
        subtitle: root.picker ? root.picker.subtitle : ""
        leading: TextAction {
            objectName: "cancelButton"
            label: "Cancel"
            action: () => { if (root.sheet) root.sheet.done(undefined) }
        }
        trailing: TextAction {
            objectName: "doneButton"
            label: "Done"
            bold: true
            action: () => { if (root.sheet) root.sheet.done(true) }
        }
    }

    Item {
        id: wheels
        objectName: "wheels"
        anchors.top: header.bottom
        anchors.topMargin: 4
        x: 16
        width: root.width - 32
        height: 216

        // The band behind the chosen row.
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 216 / 5
            radius: 8
            color: TamberColors.fill
        }

        Row {
            anchors.fill: parent

            WheelPicker {
                id: dayWheel
                objectName: "dayWheel"
                width: parent.width * (root.twelveHour ? 0.46 : 0.56)
                height: parent.height
                visibleItemCount: 5
                wrap: false
                pageStep: 7
                model: root.picker ? root.picker.dayCount : 0
                onCurrentIndexChanged: if (root._ready) root.picker.dayIndex = currentIndex
                delegate: WheelLabel {
                    text: root.picker ? root.picker.dayLabel(index) : ""
                    horizontalAlignment: Text.AlignRight
                    rightPadding: 12
                }
                Accessible.name: "Date"
            }

            WheelPicker {
                id: hourWheel
                objectName: "hourWheel"
                width: parent.width * (root.twelveHour ? 0.18 : 0.22)
                height: parent.height
                visibleItemCount: 5
                model: root.twelveHour ? 12 : 24
                pageStep: 6
                onCurrentIndexChanged: root._setHour()
                delegate: WheelLabel { text: root.picker ? root.picker.hourLabel(index) : "" }
                Accessible.name: "Hour"
            }

            WheelPicker {
                id: minuteWheel
                objectName: "minuteWheel"
                width: parent.width * (root.twelveHour ? 0.18 : 0.22)
                height: parent.height
                visibleItemCount: 5
                model: 12
                pageStep: 3
                onCurrentIndexChanged: if (root._ready) root.picker.minute = currentIndex * 5
                delegate: WheelLabel { text: root.picker ? root.picker.minuteLabel(index * 5) : "" }
                Accessible.name: "Minute"
            }

            WheelPicker {
                id: halfWheel
                objectName: "halfWheel"
                visible: root.twelveHour
                width: visible ? parent.width * 0.18 : 0
                height: parent.height
                visibleItemCount: 5
                wrap: false
                model: ["AM", "PM"]
                pageStep: 1
                onCurrentIndexChanged: root._setHour()
                delegate: WheelLabel { text: modelData }
                Accessible.name: "AM or PM"
            }
        }
    }

    // The wheels report index 0 while they are built; only turns after the
    // start value is in place count.
    property bool _ready: false

    Component.onCompleted: {
        if (!picker)
            return
        const start = { day: picker.dayIndex, hour: picker.hour, minute: picker.minute }
        dayWheel.currentIndex = start.day
        hourWheel.currentIndex = twelveHour ? start.hour % 12 : start.hour
        halfWheel.currentIndex = start.hour >= 12 ? 1 : 0
        minuteWheel.currentIndex = Math.floor(start.minute / 5)
        _ready = true
    }

    function _setHour() {
        if (!_ready)
            return
        picker.hour = twelveHour ? hourWheel.currentIndex + (halfWheel.currentIndex === 1 ? 12 : 0)
                                 : hourWheel.currentIndex
    }

    component WheelLabel: StyledText {
        id: label
        required property int index
        required property var modelData
        opacity: 1.0 - Math.abs(Tumbler.displacement) / (Tumbler.tumbler ? Tumbler.tumbler.visibleItemCount / 2 : 3)
        textStyle: TamberText.headline.withWeight(400)
        horizontalAlignment: Text.AlignHCenter
        maximumLineCount: 1
        elide: Text.ElideRight
    }
}
