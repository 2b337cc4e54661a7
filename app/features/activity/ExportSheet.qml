import QtQuick
import Marrowby.Activity
import Marrowby.Theme
import Marrowby.Motion
import Marrowby.Widgets

// Export a report: the work log (PDF or CSV) or the sign-in sessions (CSV)
// over the last 7, 30 or 90 days, saved where the user chooses.
Item {
    id: root

    property var sheet: null

    implicitWidth: 440
    implicitHeight: column.implicitHeight + 24

    ReportExport {
        id: report
        onCloseRequested: if (root.sheet) root.sheet.done(undefined)
    }

    Column {
        id: column
        width: parent.width
        spacing: 16

        SheetHeader {
            title: "Export"
            subtitle: report.subtitle
            leading: TextAction {
                objectName: "cancelAction"
                label: "Cancel"
                action: () => { if (root.sheet) root.sheet.done(undefined) }
            }
        }

        Segmented {
            objectName: "kindControl"
            x: 16
            width: parent.width - 32
            value: report.kind
            segments: [{ key: "activity", label: "Work log" }, { key: "sessions", label: "Sessions" }]
            pick: key => report.kind = key
        }

        Segmented {
            objectName: "rangeControl"
            x: 16
            width: parent.width - 32
            value: report.days
            segments: [{ key: 7, label: "7 days" }, { key: 30, label: "30 days" }, { key: 90, label: "90 days" }]
            pick: key => report.days = key
        }

        Segmented {
            objectName: "formatControl"
            x: 16
            width: parent.width - 32
            value: report.effectiveFormat
            segments: report.kind === "sessions" ? [{ key: "csv", label: "CSV" }]
                                                 : [{ key: "pdf", label: "PDF" }, { key: "csv", label: "CSV" }]
            pick: key => { if (report.kind !== "sessions") report.exportFormat = key }
        }

        PillButton {
            objectName: "exportButton"
            x: 16
            width: parent.width - 32
            expand: true
            label: "Export"
            busy: report.busy
            action: report.busy ? null : () => report.exportReport()
        }
    }
}
