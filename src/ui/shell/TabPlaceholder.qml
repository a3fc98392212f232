import QtQuick
import QtQuick.Controls
import Calvane

// Stands for a screen that is not part of this build yet: its name in the middle of the page.
PageScaffold {
    id: placeholder
    property string screenName
    pageTitle: screenName
    Label {
        objectName: "placeholderLabel"
        anchors.centerIn: parent
        text: placeholder.screenName
        textFormat: Text.PlainText
        font.pixelSize: 28
        color: Colors.contentOnSurfaceVariant
    }
}
