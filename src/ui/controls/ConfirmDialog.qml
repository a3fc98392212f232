import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// Two answers: OK closes with true, Cancel with false; dismissing gives no result. A destructive
// confirmation names its answer "Delete" and fills it with the error colour.
DialogFrame {
    id: dialog
    property string message
    property bool destructive: false
    firstFocus: okButton

    Label {
        Layout.fillWidth: true
        text: dialog.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
    actions: [
        TextButton {
            objectName: "confirmCancel"
            text: Tr.text("cancel", Tr.revision)
            onClicked: dialog.finish(false)
        },
        FilledButton {
            id: okButton
            objectName: "confirmOk"
            destructive: dialog.destructive
            text: Tr.text(dialog.destructive ? "delete" : "ok", Tr.revision)
            onClicked: dialog.finish(true)
        }
    ]
}
