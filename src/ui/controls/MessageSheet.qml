import QtQuick
import QtQuick.Controls
import Calvane

// A sheet with one big button that closes it with true; dismissing it gives no result.
SheetPanel {
    id: sheet
    property string buttonLabel
    maximumWidth: 440
    panelPaddingBottom: 26
    firstFocus: sheetButton

    FilledButton {
        id: sheetButton
        objectName: "messageSheetButton"
        width: parent.width
        text: sheet.buttonLabel
        destructive: sheet.errorStyle
        font.pixelSize: 16
        padding: 16
        onClicked: sheet.finish(true)
    }
}
