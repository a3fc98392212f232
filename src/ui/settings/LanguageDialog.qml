import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// "System" and the 22 languages, each in its own name; a choice switches the interface and closes the
// dialog. On desktops the title row offers the export of the stored language's texts.
DialogFrame {
    id: dialog
    objectName: "languageDialog"

    LanguageDialogController {
        id: controller
        routeId: dialog.routeId
    }
    // The keyboard starts on the language in use.
    firstFocus: choices.checkedButton

    header: RowLayout {
        spacing: 4
        LayoutMirroring.enabled: Tr.rightToLeft
        LayoutMirroring.childrenInherit: true
        Label {
            objectName: "dialogTitle"
            Layout.leftMargin: 24
            Layout.topMargin: 24
            text: Tr.text("language", Tr.revision)
            textFormat: Text.PlainText
            font.pixelSize: 24
            font.weight: Font.Bold
            color: Colors.contentOnSurface
        }
        ToolButton {
            objectName: "editTranslationButton"
            visible: controller.canExport
            Layout.topMargin: 20
            ToolTip.visible: hovered && visible
            ToolTip.text: Tr.text("editTranslation", Tr.revision)
            Accessible.name: ToolTip.text
            FocusRing { cornerRadius: 20 }
            contentItem: Icon { name: "edit"; color: Colors.contentOnSurface }
            onClicked: controller.exportTranslation()
        }
        Item { Layout.fillWidth: true }
    }

    ButtonGroup { id: choices }

    Repeater {
        model: controller.entries
        RadioButton {
            id: choice
            objectName: "language_" + (modelData.tag === "" ? "system" : modelData.tag)
            Layout.fillWidth: true
            LayoutMirroring.enabled: Tr.rightToLeft
            LayoutMirroring.childrenInherit: true
            // Every name beside its button, whichever script it is written in: the list's side, not
            // the name's own (mirrored in a right-to-left list).
            contentItem: Label {
                leftPadding: choice.indicator && !choice.mirrored ? choice.indicator.width + choice.spacing : 0
                rightPadding: choice.indicator && choice.mirrored ? choice.indicator.width + choice.spacing : 0
                text: choice.text
                textFormat: Text.PlainText
                font: choice.font
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                color: choice.enabled ? Colors.contentOnSurface : Colors.withAlpha(Colors.contentOnSurface, 0.38)
            }
            ButtonGroup.group: choices
            checked: modelData.selected
            text: modelData.name
            onClicked: controller.selectLocale(modelData.tag)
            // Up and Down go to the neighbouring language without choosing it; Space or Enter chooses.
            readonly property bool languageChoice: true
            Keys.onUpPressed: Ui.focusNeighbour(choice, false, "languageChoice")
            Keys.onDownPressed: Ui.focusNeighbour(choice, true, "languageChoice")
            Accessible.name: text
            FocusRing { cornerRadius: 8 }
        }
    }

    actions: [
        TextButton {
            objectName: "languageCancel"
            text: Tr.text("cancel", Tr.revision)
            onClicked: dialog.finish(undefined)
        }
    ]
}
