import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// The components the application is built from, headed with the product name; each opens its
// licence text.
PageScaffold {
    id: page
    objectName: "aboutLicensesPage"
    pageTitle: Tr.text("licenses", Tr.revision)

    AboutPageController { id: about }

    ListView {
        anchors.fill: parent
        header: Label {
            width: ListView.view.width
            padding: 16
            text: Tr.text("appName", Tr.revision) + " " + about.version
            textFormat: Text.PlainText
            font.pixelSize: 24
            horizontalAlignment: Text.AlignHCenter
        }
        model: about.components
        delegate: ItemDelegate {
            required property var modelData
            objectName: "licence-" + modelData.index
            width: ListView.view.width
            onClicked: about.openLicence(modelData.index)
            contentItem: ColumnLayout {
                spacing: 2
                Label { text: modelData.name; textFormat: Text.PlainText; font.pixelSize: 16 }
                Label { text: modelData.licence; textFormat: Text.PlainText; color: Colors.contentOnSurfaceVariant }
            }
        }
    }
}
