import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// An alert dialog: title and content at most 372 px wide; the content scrolls when it is too tall.
// close(result) ends its route with the result; a tap outside or Escape ends it without one.
// The keyboard: Tab walks the title row, the content, then the answers, in reading order; it starts on
// `firstFocus` (the first field, or the default answer where there is none).
Dialog {
    id: frame
    property int routeId: 0
    property string titleText
    default property alias body: bodyColumn.data
    // The answers in their visual order, the confirming one last.
    property alias actions: actionRow.data
    property Item firstFocus: null
    // Tab when the control that opened the dialog showed its focus ring (the navigator's host says):
    // the first control shows its ring too.
    property int openingFocusReason: Qt.OtherFocusReason

    function finish(result) { Navigator.finish(routeId, result) }

    // What the keyboard reaches in the content scrolls into sight.
    Connections {
        target: frame.opened && frame.parent ? frame.parent.Window.window : null
        function onActiveFocusItemChanged() {
            const item = frame.parent.Window.activeFocusItem
            const flick = frame.contentItem.contentItem
            let inside = item
            while (inside && inside !== flick) inside = inside.parent
            if (!inside || !flick.contentItem) return
            const top = item.mapToItem(flick.contentItem, 0, 0).y
            if (top < flick.contentY) flick.contentY = Math.max(0, top - 8)
            else if (top + item.height > flick.contentY + flick.height)
                flick.contentY = Math.min(flick.contentHeight - flick.height, top + item.height - flick.height + 8)
        }
    }

    focus: true
    onOpened: Ui.giveFocus(firstFocus, openingFocusReason)
    // Tab follows the order of the popup's parts: a dialog that brings a title row of its own sets it
    // after the content and the answers, so it is put back in front of them.
    Component.onCompleted: {
        Ui.putBefore(header, contentItem)
        Ui.putBefore(contentItem, footer)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(372 + leftPadding + rightPadding, parent ? parent.width - 32 : 420)
    title: titleText
    background: Rectangle { color: Colors.surfaceContainer; radius: 28 }
    Overlay.modal: Scrim {}
    // The style's own title band is painted in its fixed dialog colour; this one lets the dialog's
    // surface show through, so the title follows the scheme in light and dark themes alike.
    // A popup lives on the overlay, outside the window's mirrored tree: each part mirrors itself.
    header: Label {
        objectName: "dialogTitle"
        LayoutMirroring.enabled: Tr.rightToLeft
        horizontalAlignment: Text.AlignLeft
        text: frame.titleText
        visible: text.length > 0
        textFormat: Text.PlainText
        elide: Label.ElideRight
        padding: 24
        bottomPadding: 0
        // The one heading style of dialogs and sheets: headline size at bold weight (SheetCard's too).
        font.pixelSize: 24
        font.weight: Font.Bold
        color: Colors.contentOnSurface
        background: null
    }

    contentItem: ScrollView {
        id: scroller
        LayoutMirroring.enabled: Tr.rightToLeft
        LayoutMirroring.childrenInherit: true
        // The content stands `ringRoom` clear of the scrolled area's edges, so that the focus ring of a
        // field at the top or the bottom is not cut off.
        readonly property real ringRoom: 4
        // Room for the title row and the answers is all the window keeps back: error lines that come
        // after an answer then fit beside the fields in a window of 800 or more.
        implicitHeight: Math.min(contentHeight,
                                 frame.parent ? Math.max(frame.parent.height * 0.6, frame.parent.height - 240) : 400)
        contentWidth: availableWidth
        contentHeight: bodyColumn.implicitHeight + 2 * ringRoom
        // Only content that does not fit scrolls: a fraction of a pixel of rounding would otherwise
        // show the bar over the fields whenever the pointer rests on the dialog.
        ScrollBar.vertical.policy: contentHeight > availableHeight + 1 ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        // Clear of the scroll bar when it shows, on whichever side it stands (the left when mirrored),
        // so that it covers the start or the end of no line.
        readonly property real barRoom: ScrollBar.vertical.policy === ScrollBar.AlwaysOff ? 0 : ScrollBar.vertical.width
        ColumnLayout {
            id: bodyColumn
            x: scroller.mirrored ? scroller.barRoom : 0
            y: scroller.ringRoom
            width: parent ? parent.width - scroller.barRoom : 0
        }
    }
    // The answers sit at the end of the row, the confirming one last, clear of the rounded corner; the
    // row's own margins take the place of the padding below the content, so the dialog keeps its height.
    // Their order is the reading order, which Tab follows; a mirrored row keeps it.
    bottomPadding: actionRow.children.length > 0 ? 0 : 24
    footer: Item {
        LayoutMirroring.enabled: Tr.rightToLeft
        LayoutMirroring.childrenInherit: true
        implicitWidth: actionRow.implicitWidth + 32
        implicitHeight: actionRow.implicitHeight + 24
        visible: actionRow.children.length > 0
        Row {
            id: actionRow
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.top: parent.top
            anchors.topMargin: 8
            spacing: 8
        }
    }
}
