import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// The licences of the components the application is built from, headed with the product name.
PageScaffold {
    id: page
    objectName: "aboutLicensesPage"
    pageTitle: Tr.text("licenses", Tr.revision)

    AboutPageController { id: about }

    readonly property var components: [
        { name: "Qt 6", licence: "GNU Lesser General Public License v3" },
        { name: "QCoro", licence: "MIT License" },
        { name: "OpenSSL 3", licence: "Apache License 2.0" },
        { name: "http-parser", licence: "MIT License" },
        { name: "Avahi", licence: "GNU Lesser General Public License v2.1" },
        { name: "Material Icons", licence: "Apache License 2.0" }
    ]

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
        model: page.components
        delegate: ItemDelegate {
            required property var modelData
            width: ListView.view.width
            contentItem: ColumnLayout {
                spacing: 2
                Label { text: modelData.name; textFormat: Text.PlainText; font.pixelSize: 16 }
                Label { text: modelData.licence; textFormat: Text.PlainText; color: Colors.contentOnSurfaceVariant }
            }
        }
    }
}
