import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Calvane

// A sheet with one big button that closes it with true; dismissing it gives no result.
SheetPanel {
    id: sheet
    property string buttonLabel
    maximumWidth: 440
    panelPaddingBottom: 26

    Button {
        id: sheetButton
        objectName: "messageSheetButton"
        width: parent.width
        text: sheet.buttonLabel
        highlighted: true
        font.pixelSize: 16
        padding: 16
        Material.background: sheet.errorStyle ? Colors.error : Colors.primary
        Material.foreground: sheet.errorStyle ? Colors.contentOnError : Colors.contentOnPrimary
        // A highlighted button draws its text in the style's own highlight colour, which left dark text
        // on the dark fill; the label takes the scheme's on-colour itself.
        contentItem: Label {
            text: sheetButton.text
            font: sheetButton.font
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            color: sheet.errorStyle ? Colors.contentOnError : Colors.contentOnPrimary
        }
        onClicked: sheet.finish(true)
    }
}
