import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// Look up a device by its address (and optional port); a device that answers gets a pairing request
// after the confirmation sheet.
DialogFrame {
    id: dialog
    objectName: "addDeviceDialog"
    readonly property AddDeviceController controller: ownController
    titleText: { Tr.revision; return Tr.text("lookUpIpAddress") }

    AddDeviceController { id: ownController; routeId: dialog.routeId }
    onOpened: addressField.forceActiveFocus()

    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: { Tr.revision; return Tr.text("portOptionalDefault", { port: String(dialog.controller.defaultPort) }) }
        textFormat: Text.PlainText
    }
    Item { Layout.preferredHeight: 10 }
    TextField {
        id: addressField
        objectName: "addressField"
        Layout.fillWidth: true
        placeholderText: { Tr.revision; return Tr.text("ipPortPlaceholder") }
        enabled: !dialog.controller.busy
        focus: true
        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        onAccepted: dialog.controller.submit(text)
    }
    RowLayout {
        objectName: "failedToConnect"
        visible: dialog.controller.notFound
        Layout.topMargin: 10
        spacing: 5
        Icon { codePoint: 0xE001; size: 24; color: Colors.error }  // error_outline
        Label {
            text: { Tr.revision; return Tr.text("failedToConnect") }
            textFormat: Text.PlainText
            color: Colors.error
        }
    }

    actions: [
        FilledButton {
            objectName: "addDeviceConfirm"
            enabled: !dialog.controller.busy
            text: { Tr.revision; return Tr.text("ok") }
            onClicked: dialog.controller.submit(addressField.text)
        },
        TextButton {
            objectName: "addDeviceCancel"
            text: { Tr.revision; return Tr.text("cancel") }
            onClicked: dialog.finish(undefined)
        }
    ]
}
