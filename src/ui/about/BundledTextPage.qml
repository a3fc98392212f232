import QtQuick
import QtQuick.Controls
import Calvane

// A text the application carries itself (a guide, the terms, a licence) on a page of its own.
PageScaffold {
    id: page
    objectName: "bundledTextPage"
    showAppBar: true

    property string text
    // The application's own documents are Markdown; licence texts are shown as they are written.
    property bool markdown: false

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        readonly property var layout: Ui.centeredLayout(availableWidth)

        TextEdit {
            objectName: "bundledText"
            width: scroll.layout.width
            x: scroll.layout.leftInset
            topPadding: 16
            bottomPadding: 24
            leftPadding: 16
            rightPadding: 16
            readOnly: true
            selectByMouse: true
            wrapMode: Text.Wrap
            textFormat: page.markdown ? TextEdit.MarkdownText : TextEdit.PlainText
            font.family: page.markdown ? Qt.application.font.family : "monospace"
            font.pixelSize: page.markdown ? 15 : 13
            color: Colors.contentOnSurface
            text: page.text
        }
    }
}
