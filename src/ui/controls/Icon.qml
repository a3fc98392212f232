import QtQuick
import Calvane

// A Material icon by meaning ("error", "gallery", ...); see MaterialIcons for the table.
Text {
    property string name
    property int codePoint: 0
    property real size: 24
    text: codePoint > 0 ? Icons.glyphForCodePoint(codePoint) : Icons.glyph(name)
    font.family: Icons.family
    font.pixelSize: size
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
