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
    titleText: Tr.text("lookUpIpAddress", Tr.revision)

    AddDeviceController { id: ownController; routeId: dialog.routeId }
    firstFocus: addressField

    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: Tr.text("portOptionalDefault", Tr.revision, { port: String(dialog.controller.defaultPort) })
        textFormat: Text.PlainText
    }
    Item { Layout.preferredHeight: 10 }
    TextField {
        id: addressField
        objectName: "addressField"
        Layout.fillWidth: true
        placeholderText: Tr.text("ipPortPlaceholder", Tr.revision)
        enabled: !dialog.controller.busy
        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        onAccepted: dialog.controller.submit(text)
        Accessible.name: Tr.text("lookUpIpAddress", Tr.revision)
        FocusRing { cornerRadius: 4 }
        // Disabled while the look-up runs, the field loses the keyboard; it takes it back after.
        onEnabledChanged: if (enabled && dialog.opened) forceActiveFocus()
    }
    // While the probe waits (up to the client's time-out for a silent address) a bar runs under the
    // field, so the disabled field does not read as a hang.
    ProgressBar {
        objectName: "lookUpProgress"
        Layout.fillWidth: true
        Layout.topMargin: 10
        visible: dialog.controller.busy
        indeterminate: true
        Accessible.name: Tr.text("lookUpIpAddress", Tr.revision)
    }
    Repeater {
        model: [
            { name: "invalidAddress", shown: dialog.controller.invalidAddress && !dialog.controller.busy },
            { name: "failedToConnect", shown: dialog.controller.notFound && !dialog.controller.invalidAddress }
        ]
        delegate: RowLayout {
            required property var modelData
            objectName: modelData.name
            visible: modelData.shown
            Layout.topMargin: 10
            spacing: 5
            Icon { codePoint: 0xE001; size: 24; color: Colors.error }  // error_outline
            Label {
                Layout.fillWidth: true
                text: Tr.text(modelData.name, Tr.revision)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Colors.error
            }
        }
    }

    actions: [
        TextButton {
            objectName: "addDeviceCancel"
            text: Tr.text("cancel", Tr.revision)
            onClicked: dialog.finish(undefined)
        },
        FilledButton {
            objectName: "addDeviceConfirm"
            enabled: !dialog.controller.busy
            text: Tr.text("ok", Tr.revision)
            onClicked: dialog.controller.submit(addressField.text)
        }
    ]
}
