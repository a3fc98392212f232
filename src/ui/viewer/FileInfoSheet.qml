import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// The file information of one gallery picture: name, pixel size and length, date and sender.
SheetPanel {
    id: sheet
    objectName: "fileInfoSheet"
    property var item
    title: Tr.text("fileInfoAlt", Tr.revision)
    maximumWidth: 460
    dim: false
    firstFocus: closeButton

    FileInfoController {
        id: info
        item: sheet.item
    }

    ColumnLayout {
        width: parent.width
        spacing: 0
        Repeater {
            model: [
                { name: "fileInfoFile", icon: 0xE24D, text: info.fileName },        // insert_drive_file
                { name: "fileInfoSize", icon: 0xE3F4, text: info.sizeText },        // image
                { name: "fileInfoDate", icon: 0xE916, text: info.dateText },        // date_range
                { name: "fileInfoSender", icon: info.senderIcon, text: info.senderText }
            ]
            delegate: RowLayout {
                required property var modelData
                Layout.fillWidth: true
                Layout.leftMargin: 10
                Layout.rightMargin: 10
                Layout.preferredHeight: 40
                spacing: 16
                Icon { codePoint: modelData.icon; color: Colors.contentOnSurface }
                Label {
                    objectName: modelData.name
                    Layout.fillWidth: true
                    text: modelData.text
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                }
            }
        }
        Divider { Layout.fillWidth: true; implicitHeight: 16 }
        Item { Layout.preferredHeight: 7 }
        FilledButton {
            id: closeButton
            objectName: "fileInfoClose"
            Layout.alignment: Qt.AlignHCenter
            text: Tr.text("close", Tr.revision)
            onClicked: sheet.finish(undefined)
        }
    }
}
