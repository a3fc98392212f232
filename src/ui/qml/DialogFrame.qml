import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane
import Calvane.Native

// An alert dialog: title and content at most 372 px wide; the content scrolls when it is too tall.
// close(result) ends its route with the result; a tap outside or Escape ends it without one.
Dialog {
    id: frame
    property int routeId: 0
    property string titleText
    default property alias body: bodyColumn.data
    property alias actions: actionRow.data

    function finish(result) { Navigator.finish(routeId, result) }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(372 + leftPadding + rightPadding, parent ? parent.width - 32 : 420)
    title: titleText
    background: Rectangle { color: Colors.surfaceContainer; radius: 28 }

    contentItem: ScrollView {
        implicitHeight: Math.min(bodyColumn.implicitHeight, frame.parent ? frame.parent.height * 0.6 : 400)
        contentWidth: availableWidth
        ColumnLayout {
            id: bodyColumn
            width: parent ? parent.width : 0
        }
    }
    footer: RowLayout {
        id: actionRow
        layoutDirection: Qt.RightToLeft
        spacing: 8
        Layout.margins: 16
    }
}
