import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane
import Calvane.Native

// Stands for the welcome pages until they are part of this build: the product name and the button
// that finishes them.
Rectangle {
    id: welcome
    objectName: "welcomePlaceholder"
    signal finished()
    color: Colors.surface
    PageBackground { anchors.fill: parent }
    ColumnLayout {
        anchors.centerIn: parent
        spacing: 24
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: { Tr.revision; return Tr.text("appName") }
            textFormat: Text.PlainText
            font.pixelSize: 40
            font.weight: Font.Bold
        }
        Button {
            objectName: "getStartedButton"
            Layout.alignment: Qt.AlignHCenter
            text: { Tr.revision; return Tr.text("getStarted") }
            highlighted: true
            onClicked: welcome.finished()
        }
    }
}
