import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

DialogFrame {
    id: dialog
    objectName: "nearbyDevicesPlaceholder"
    titleText: { Tr.revision; return Tr.text("devices") }
    Label { Layout.fillWidth: true; text: dialog.titleText; textFormat: Text.PlainText }
    actions: [
        Item { Layout.preferredWidth: 8 },
        Button { text: Tr.text("close"); flat: true; onClicked: dialog.finish(undefined) },
        Item { Layout.fillWidth: true }
    ]
}
