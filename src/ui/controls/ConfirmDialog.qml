import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// Two answers: OK closes with true, Cancel with false; dismissing gives no result.
DialogFrame {
    id: dialog
    property string message

    Label {
        Layout.fillWidth: true
        text: dialog.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
    actions: [
        Item { Layout.preferredWidth: 8 },
        Button { objectName: "confirmOk"; text: Tr.text("ok", Tr.revision); highlighted: true; onClicked: dialog.finish(true) },
        Button { objectName: "confirmCancel"; text: Tr.text("cancel", Tr.revision); flat: true; onClicked: dialog.finish(false) },
        Item { Layout.fillWidth: true }
    ]
}
