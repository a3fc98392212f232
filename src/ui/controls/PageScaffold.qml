import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// A page with the gradient background and, when pushed on its own, a bar with a back button.
Page {
    id: page
    property bool showAppBar: false
    property int routeId: 0
    property string pageTitle
    background: PageBackground {}
    header: ToolBar {
        visible: page.showAppBar
        height: visible ? implicitHeight : 0
        background: Item {}
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                ToolTip.visible: hovered && visible
                ToolTip.text: Tr.text("back", Tr.revision)
                Accessible.name: ToolTip.text
                FocusRing { cornerRadius: height / 2 }
                contentItem: Icon { name: "arrowBack"; color: Colors.contentOnSurface }
                onClicked: Navigator.popRoute(page.routeId)
            }
            Label { text: page.pageTitle; font.pixelSize: 22; textFormat: Text.PlainText; Layout.fillWidth: true }
        }
    }
}
