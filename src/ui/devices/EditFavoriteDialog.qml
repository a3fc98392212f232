import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// One favourite's name, capture permission and visibility in the capture list. OK closes with the
// edited favourite; Cancel and dismissing close without a result, so nothing changes.
DialogFrame {
    id: dialog
    objectName: "editFavoriteDialog"
    property alias favorite: editor.favorite

    EditFavoriteDialogState { id: editor }

    function commitName() { nameField.text = editor.commitName(nameField.text) }

    header: RowLayout {
        spacing: 4
        Item { Layout.preferredWidth: 20 }
        Label {
            objectName: "favoriteName"
            visible: !editor.editing
            Layout.fillWidth: true
            Layout.topMargin: 20
            text: editor.name
            textFormat: Text.PlainText
            font.pixelSize: 22
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        ToolButton {
            objectName: "editNameButton"
            visible: !editor.editing
            Layout.topMargin: 16
            ToolTip.visible: hovered
            ToolTip.text: Tr.text("editName", Tr.revision)
            contentItem: Icon { name: "edit"; color: Colors.contentOnSurface }
            onClicked: {
                editor.editing = true
                nameField.forceActiveFocus()
            }
        }
        TextField {
            id: nameField
            objectName: "favoriteNameField"
            visible: editor.editing
            Layout.fillWidth: true
            Layout.topMargin: 16
            text: editor.name
            onAccepted: dialog.commitName()
        }
        ToolButton {
            objectName: "confirmNameButton"
            visible: editor.editing
            Layout.topMargin: 16
            contentItem: Icon { name: "check"; color: Colors.contentOnSurface }
            onClicked: dialog.commitName()
        }
        Item { Layout.preferredWidth: 12 }
    }

    Label {
        Layout.fillWidth: true
        text: Tr.text("permissionsLabel", Tr.revision)
        textFormat: Text.PlainText
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.rightMargin: 12
        CheckBox {
            objectName: "allowCaptureBox"
            Layout.fillWidth: true
            enabled: editor.captureEditable
            checked: editor.captureEditable && editor.allowCapture
            text: Tr.text("screenCapture", Tr.revision) + (editor.captureEditable ? "" : " *")
            onToggled: editor.allowCapture = checked
        }
        Icon {
            name: "capture"
            color: Colors.withAlpha(Colors.contentOnSurface,
                                    editor.captureEditable && !editor.allowCapture ? 0.5 : 1)
        }
    }
    Label {
        visible: !editor.captureEditable
        Layout.leftMargin: 16
        text: Tr.text("unavailableOn", Tr.revision, { platforms: "Windows" })
        textFormat: Text.PlainText
        font.pixelSize: 12
    }
    Divider { Layout.fillWidth: true }
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Label {
            Layout.fillWidth: true
            text: Tr.text("hideFromList", Tr.revision)
            textFormat: Text.PlainText
        }
        Switch {
            objectName: "hideDeviceSwitch"
            checked: editor.hideDevice
            onToggled: editor.hideDevice = checked
        }
    }

    actions: [
        Item { Layout.preferredWidth: 8 },
        FilledButton {
            objectName: "editFavoriteOk"
            text: Tr.text("ok", Tr.revision)
            onClicked: dialog.finish(editor.saveToMap(nameField.text))
        },
        TextButton {
            objectName: "editFavoriteCancel"
            text: Tr.text("cancel", Tr.revision)
            onClicked: dialog.finish(undefined)
        },
        Item { Layout.fillWidth: true }
    ]
}
