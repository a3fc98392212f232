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
        objectName: "messageSheetButton"
        width: parent.width
        text: sheet.buttonLabel
        highlighted: true
        font.pixelSize: 16
        padding: 16
        Material.background: sheet.errorStyle ? Colors.error : Colors.primary
        Material.foreground: sheet.errorStyle ? Colors.contentOnError : Colors.contentOnPrimary
        onClicked: sheet.finish(true)
    }
}
