import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// The capture tab's options: two switches that take effect at once, and Close.
SheetPanel {
    id: sheet
    property var home
    title: Tr.text("quickOptions", Tr.revision)
    maximumWidth: 440
    firstFocus: cursorSwitch

    ColumnLayout {
        width: parent.width
        spacing: 0
        Item { Layout.preferredHeight: 10 }
        Switch {
            id: cursorSwitch
            objectName: "includeCursorSwitch"
            Layout.fillWidth: true
            Layout.leftMargin: 26 - 16
            Layout.rightMargin: 22 - 16
            Accessible.name: text
            FocusRing { cornerRadius: 8; gap: -2 }
            text: Tr.text("includeCursor", Tr.revision)
            checked: sheet.home ? sheet.home.includeCursor : false
            onToggled: if (sheet.home) sheet.home.setIncludeCursor(checked)
        }
        Switch {
            objectName: "previewCapturesSwitch"
            Layout.fillWidth: true
            Layout.leftMargin: 26 - 16
            Layout.rightMargin: 22 - 16
            Accessible.name: text
            FocusRing { cornerRadius: 8; gap: -2 }
            text: Tr.text("showCapturePreview", Tr.revision)
            checked: sheet.home ? sheet.home.previewCaptures : false
            onToggled: if (sheet.home) sheet.home.setPreviewCaptures(checked)
        }
        Divider { Layout.fillWidth: true; implicitHeight: 16 }
        Item { Layout.preferredHeight: 7 }
        FilledButton {
            objectName: "quickOptionsClose"
            Layout.alignment: Qt.AlignHCenter
            text: Tr.text("close", Tr.revision)
            onClicked: sheet.finish(undefined)
        }
    }
}
