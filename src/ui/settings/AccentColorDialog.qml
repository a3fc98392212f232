import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// The accent colour with a live preview: every pick recolours the whole window. Cancel puts back the
// colour the dialog was opened with; OK, Escape and a tap outside keep the colour chosen so far.
DialogFrame {
    id: dialog
    objectName: "accentColorDialog"
    titleText: Tr.text("accentColor", Tr.revision)
    width: Math.min(258 + leftPadding + rightPadding, parent ? parent.width - 32 : 320)
    property bool accepted: false
    // The stored colour when the settings page opened the dialog; the controller reads the same value
    // from the settings when it starts, and that is the colour Cancel puts back.
    property var initialColor

    AccentColorController {
        id: accent
        theme: Theme
    }

    // Escape or a tap outside: kept, a wheel colour not yet stored included (after Cancel this does nothing).
    onClosed: if (!accepted) accent.accept()
    // The keyboard starts on the default answer; Tab goes back to the swatches and the colour code.
    firstFocus: okButton

    AccentColorPicker {
        objectName: "accentPicker"
        Layout.fillWidth: true
        controller: accent
    }

    Button {
        objectName: "dynamicColorButton"
        flat: true
        Layout.fillWidth: true
        Accessible.name: Tr.text("dynamicColor", Tr.revision)
        FocusRing { cornerRadius: 4; gap: -2 }
        LayoutMirroring.enabled: Tr.rightToLeft
        LayoutMirroring.childrenInherit: true
        contentItem: RowLayout {
            spacing: 8
            Icon {
                objectName: "dynamicColorBox"
                codePoint: accent.dynamicColor ? 0xE834 : 0xE835
                color: Colors.primary
            }
            Label {
                Layout.fillWidth: true
                text: Tr.text("dynamicColor", Tr.revision)
                textFormat: Text.PlainText
                color: Colors.primary
            }
        }
        onClicked: accent.toggleDynamicColor()
    }

    actions: [
        TextButton {
            objectName: "accentCancel"
            text: Tr.text("cancel", Tr.revision)
            flat: true
            onClicked: {
                accent.cancel()
                dialog.finish(undefined)
            }
        },
        FilledButton {
            id: okButton
            objectName: "accentOk"
            text: Tr.text("ok", Tr.revision)
            highlighted: true
            onClicked: {
                dialog.accepted = true
                accent.accept()
                dialog.finish(true)
            }
        }
    ]
}
