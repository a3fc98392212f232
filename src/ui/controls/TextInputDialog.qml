import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// One line of text: OK or Enter closes with the text trimmed; Cancel closes without a result.
DialogFrame {
    id: dialog
    property string initialText
    property bool obscure: false

    // The field takes the keyboard as soon as the dialog shows.
    firstFocus: field

    function submit() {
        if (!visible) return
        dialog.finish(field.text.trim())
    }

    TextField {
        id: field
        objectName: "textInputField"
        Layout.fillWidth: true
        text: dialog.initialText
        echoMode: dialog.obscure ? TextInput.Password : TextInput.Normal
        Accessible.name: dialog.titleText
        onAccepted: dialog.submit()
        FocusRing { cornerRadius: 4 }
    }
    actions: [
        TextButton { objectName: "textInputCancel"; text: Tr.text("cancel", Tr.revision); onClicked: dialog.finish(undefined) },
        FilledButton { objectName: "textInputOk"; text: Tr.text("ok", Tr.revision); onClicked: dialog.submit() }
    ]
}
