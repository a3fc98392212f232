import QtQuick
import QtQuick.Controls
import Calvane

// A modal bottom sheet: a SheetCard centred at the bottom, at most maximumWidth wide. A tap outside
// closes it without a result; close(result) ends its route with one. Tab walks its controls in reading
// order, starting on `firstFocus` (the first field, or the sheet's button where there is none).
Popup {
    id: sheet
    property int routeId: 0
    property string title
    property string subtitle
    property real maximumWidth: 440
    property bool errorStyle: false
    property real panelPaddingBottom: 16
    default property alias content: card.content
    property Item firstFocus: null
    // Tab when the control that opened the sheet showed its focus ring (the navigator's host says).
    property int openingFocusReason: Qt.OtherFocusReason

    function finish(result) { Navigator.finish(routeId, result) }

    focus: true
    onOpened: Ui.giveFocus(firstFocus, openingFocusReason)

    parent: Overlay.overlay
    modal: true
    dim: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(maximumWidth, parent ? parent.width : maximumWidth)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    height: Math.min(card.implicitHeight, parent ? parent.height : card.implicitHeight)
    background: Item {}
    Overlay.modal: Scrim {}

    enter: Transition { NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0
                                          to: sheet.parent ? sheet.parent.height - sheet.height : 0
                                          duration: 220; easing.type: Easing.OutCubic } }

    // On the overlay, outside the window's mirrored tree: the sheet mirrors itself.
    contentItem: Flickable {
        LayoutMirroring.enabled: Tr.rightToLeft
        LayoutMirroring.childrenInherit: true
        contentHeight: card.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        SheetCard {
            id: card
            width: parent.width
            maximumWidth: sheet.maximumWidth
            title: sheet.title
            subtitle: sheet.subtitle
            titleColor: sheet.errorStyle ? Colors.contentOnErrorContainer : Colors.contentOnSurface
            color: sheet.errorStyle ? Colors.errorContainer : Colors.surfaceContainerLow
            paddingBottom: sheet.panelPaddingBottom
        }
    }
}
