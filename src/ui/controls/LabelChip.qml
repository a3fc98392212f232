import QtQuick
import QtQuick.Controls

// Text in a block with 5 px rounded corners; with a transparent text colour it is a skeleton block.
Rectangle {
    property alias text: label.text
    property alias textColor: label.color
    property alias fontSize: label.font.pixelSize
    radius: 5
    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight
    Label {
        id: label
        x: 5
        width: parent.width - 10
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
    }
}
