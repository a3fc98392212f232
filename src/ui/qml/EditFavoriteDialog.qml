import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane
import Calvane.Native

// One favourite's name, capture permission and visibility in the capture list. OK closes with the
// edited favourite; Cancel and dismissing close without a result, so nothing changes.
DialogFrame {
    id: dialog
    objectName: "editFavoriteDialog"
    property alias favorite: state.favorite

    EditFavoriteDialogState { id: state }

    function commitName() { nameField.text = state.commitName(nameField.text) }

    header: RowLayout {
        spacing: 4
        Item { Layout.preferredWidth: 20 }
        Label {
            objectName: "favoriteName"
            visible: !state.editing
            Layout.fillWidth: true
            Layout.topMargin: 20
            text: state.name
            textFormat: Text.PlainText
            font.pixelSize: 22
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        ToolButton {
            objectName: "editNameButton"
            visible: !state.editing
            Layout.topMargin: 16
            ToolTip.visible: hovered
            ToolTip.text: Tr.text("editName")
            contentItem: Icon { name: "edit"; color: Colors.contentOnSurface }
            onClicked: {
                state.editing = true
                nameField.forceActiveFocus()
            }
        }
        TextField {
            id: nameField
            objectName: "favoriteNameField"
            visible: state.editing
            Layout.fillWidth: true
            Layout.topMargin: 16
            text: state.name
            onAccepted: dialog.commitName()
        }
        ToolButton {
            objectName: "confirmNameButton"
            visible: state.editing
            Layout.topMargin: 16
            contentItem: Icon { name: "check"; color: Colors.contentOnSurface }
            onClicked: dialog.commitName()
        }
        Item { Layout.preferredWidth: 12 }
    }

    Label {
        Layout.fillWidth: true
        text: Tr.text("permissionsLabel")
        textFormat: Text.PlainText
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.rightMargin: 12
        CheckBox {
            objectName: "allowCaptureBox"
            Layout.fillWidth: true
            enabled: state.captureEditable
            checked: state.captureEditable && state.allowCapture
            text: Tr.text("screenCapture") + (state.captureEditable ? "" : " *")
            onToggled: state.allowCapture = checked
        }
        Icon {
            name: "capture"
            color: Colors.withAlpha(Colors.contentOnSurface,
                                    state.captureEditable && !state.allowCapture ? 0.5 : 1)
        }
    }
    Label {
        visible: !state.captureEditable
        Layout.leftMargin: 16
        text: Tr.text("unavailableOn", { platforms: "Windows" })
        textFormat: Text.PlainText
        font.pixelSize: 12
    }
    Divider { Layout.fillWidth: true }
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Label {
            Layout.fillWidth: true
            text: Tr.text("hideFromList")
            textFormat: Text.PlainText
        }
        Switch {
            objectName: "hideDeviceSwitch"
            checked: state.hideDevice
            onToggled: state.hideDevice = checked
        }
    }

    actions: [
        Item { Layout.preferredWidth: 8 },
        Button {
            objectName: "editFavoriteOk"
            text: Tr.text("ok")
            highlighted: true
            onClicked: dialog.finish(state.saveToMap(nameField.text))
        },
        Button {
            objectName: "editFavoriteCancel"
            text: Tr.text("cancel")
            flat: true
            onClicked: dialog.finish(undefined)
        },
        Item { Layout.fillWidth: true }
    ]
}
