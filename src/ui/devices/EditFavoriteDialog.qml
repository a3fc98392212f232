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
    // The name comes first: its edit button, which turns into the field.
    firstFocus: editNameButton

    // The field goes with the edit; the keyboard goes back to the edit button the way it came.
    function commitName() {
        const reason = nameField.focusReason
        const hadKeyboard = nameField.activeFocus || confirmNameButton.activeFocus
        nameField.text = editor.commitName(nameField.text)
        if (hadKeyboard) Ui.giveFocus(editNameButton, reason)
    }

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
            id: editNameButton
            objectName: "editNameButton"
            visible: !editor.editing
            Layout.topMargin: 16
            ToolTip.visible: hovered
            ToolTip.text: Tr.text("editName", Tr.revision)
            Accessible.name: ToolTip.text
            FocusRing { cornerRadius: 20 }
            contentItem: Icon { name: "edit"; color: Colors.contentOnSurface }
            onClicked: {
                editor.editing = true
                Ui.giveFocus(nameField, editNameButton.focusReason)
            }
        }
        TextField {
            id: nameField
            objectName: "favoriteNameField"
            visible: editor.editing
            Layout.fillWidth: true
            Layout.topMargin: 16
            text: editor.name
            Accessible.name: Tr.text("editName", Tr.revision)
            FocusRing { cornerRadius: 4 }
            onAccepted: dialog.commitName()
        }
        ToolButton {
            id: confirmNameButton
            objectName: "confirmNameButton"
            visible: editor.editing
            Layout.topMargin: 16
            Accessible.name: Tr.text("done", Tr.revision)
            FocusRing { cornerRadius: 20 }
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
            Accessible.name: text
            FocusRing { cornerRadius: 8 }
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
            Accessible.name: Tr.text("hideFromList", Tr.revision)
            onToggled: editor.hideDevice = checked
            FocusRing { cornerRadius: 8 }
        }
    }

    actions: [
        TextButton {
            objectName: "editFavoriteCancel"
            text: Tr.text("cancel", Tr.revision)
            onClicked: dialog.finish(undefined)
        },
        FilledButton {
            objectName: "editFavoriteOk"
            text: Tr.text("ok", Tr.revision)
            onClicked: dialog.finish(editor.saveToMap(nameField.text))
        }
    ]
}
