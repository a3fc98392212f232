import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// The devices tab: this computer's card, then the favourites in the user's order. Rows are dragged
// by their handle to reorder, tapped to edit and deleted after a confirmation; the flows are the
// DevicesPageController's.
Item {
    id: page
    objectName: "devicesPage"
    property var controller: DevicesPageController {}

    readonly property bool wide: !Ui.isCompact(Window.window ? Window.window.width : width)
    readonly property var layout: Ui.centeredLayout(width)
    readonly property bool centred: wide || layout.width >= 500
    readonly property real padLeft: centred ? Math.max(layout.leftInset, 16) : 0
    readonly property real padRight: centred ? Math.max(layout.rightInset, 16) : 0
    readonly property real padTop: centred ? (wide ? 16 : 8) : 0
    readonly property real rowRadius: centred ? 16 : 0
    readonly property real rowHeight: 56

    Component {
        id: cardComponent
        Item {
            width: list.width
            height: card.implicitHeight
            ThisDeviceCard {
                id: card
                x: page.padLeft
                width: parent.width - page.padLeft - page.padRight
                alias: page.controller.thisDeviceAlias
                centred: page.centred
                onRename: page.controller.renameThisDevice()
            }
        }
    }

    // Without favourites: the card and the empty note fill the page.
    Flickable {
        id: emptyView
        objectName: "devicesEmptyView"
        anchors.fill: parent
        visible: page.controller.favoriteCount === 0
        contentHeight: Math.max(height, emptyColumn.implicitHeight)
        Column {
            id: emptyColumn
            width: emptyView.width
            topPadding: page.padTop
            Loader { sourceComponent: cardComponent }
            Item {
                width: parent.width
                height: Math.max(48, emptyView.height - y)
                Label {
                    objectName: "noPairedDevices"
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: 4
                    text: Tr.text("noPairedDevices", Tr.revision)
                    textFormat: Text.PlainText
                    color: Colors.withAlpha(Colors.contentOnSurface, 0.5)
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "favoritesList"
        anchors.fill: parent
        visible: !emptyView.visible
        clip: true
        topMargin: page.padTop
        bottomMargin: page.padTop
        model: page.controller.favorites
        header: cardComponent
        // The row being dragged and where it would land; the rows between make room for it.
        property int dragFrom: -1
        property int dragTo: -1
        // Set while a drop lands: the model has moved the rows, so nothing animates back.
        property bool settling: false
        function focusRow(index) {
            if (index < 0 || index >= count) return
            positionViewAtIndex(index, ListView.Contain)
            const slot = itemAtIndex(index)
            const row = slot ? findRow(slot) : null
            if (row) row.forceActiveFocus(Qt.TabFocusReason)
        }
        function findRow(slot) {
            for (let i = 0; i < slot.children.length; ++i)
                if (slot.children[i].objectName === "favoriteRow") return slot.children[i]
            return null
        }

        delegate: Item {
            id: slot
            required property int index
            required property string title
            required property int iconCodePoint
            readonly property bool dragged: list.dragFrom === index
            width: list.width
            height: page.rowHeight
            z: dragged ? 10 : 0

            readonly property real shift: {
                if (list.dragFrom < 0 || dragged) return 0
                if (list.dragFrom < list.dragTo && index > list.dragFrom && index <= list.dragTo) return -height
                if (list.dragFrom > list.dragTo && index >= list.dragTo && index < list.dragFrom) return height
                return 0
            }

            Rectangle {
                id: row
                objectName: "favoriteRow"
                x: page.padLeft
                y: slot.shift
                width: slot.width - page.padLeft - page.padRight
                height: slot.height
                radius: page.rowRadius
                color: slot.dragged ? Colors.secondaryContainer
                                    : tap.containsMouse ? Colors.withAlpha(Colors.contentOnSurface, 0.06) : "transparent"
                Behavior on y { enabled: !slot.dragged && !list.settling; NumberAnimation { duration: 200; easing.type: Easing.InOutCubic } }
                Behavior on color { ColorAnimation { duration: 200 } }

                // For the keyboard a row is a button that edits the favourite; Up and Down move
                // between the rows, Delete asks to delete it.
                activeFocusOnTab: true
                Keys.onReturnPressed: page.controller.editFavorite(slot.index)
                Keys.onEnterPressed: page.controller.editFavorite(slot.index)
                Keys.onSpacePressed: page.controller.editFavorite(slot.index)
                Keys.onDeletePressed: page.controller.deleteFavorite(slot.index)
                Keys.onUpPressed: list.focusRow(slot.index - 1)
                Keys.onDownPressed: list.focusRow(slot.index + 1)
                Accessible.role: Accessible.Button
                Accessible.name: slot.title
                Accessible.focusable: true
                Accessible.onPressAction: page.controller.editFavorite(slot.index)
                FocusRing { cornerRadius: row.radius; gap: -2 }

                MouseArea {
                    id: tap
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: page.controller.editFavorite(slot.index)
                }

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    spacing: 16
                    Icon {
                        codePoint: slot.iconCodePoint
                        size: 40
                        color: Colors.contentOnSurfaceVariant
                    }
                    Label {
                        objectName: "favoriteTitle"
                        // Next to its icon in either direction, whatever script the name is in.
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        text: slot.title
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    ToolButton {
                        objectName: "deleteFavorite"
                        // A click leaves the keyboard where it was (Enter in a dialog must not press it
                        // again); Tab still reaches it.
                        focusPolicy: Qt.TabFocus
                        ToolTip.visible: hovered || visualFocus
                        ToolTip.text: Tr.text("delete", Tr.revision)
                        Accessible.name: ToolTip.text + " " + slot.title
                        FocusRing { cornerRadius: 24 }
                        contentItem: Icon { name: "delete"; color: Colors.error }
                        onClicked: page.controller.deleteFavorite(slot.index)
                    }
                    // The drag handle: pressing and moving it drags the row at once.
                    Item {
                        objectName: "reorderHandle"
                        Layout.preferredWidth: 48
                        Layout.preferredHeight: 48
                        Layout.rightMargin: 8
                        Icon { anchors.centerIn: parent; name: "dragHandle"; size: 28; color: Colors.contentOnSurfaceVariant }
                        MouseArea {
                            id: handle
                            anchors.fill: parent
                            cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                            preventStealing: true
                            property real pressY: 0
                            onPressed: (mouse) => {
                                pressY = mapToItem(slot, mouse.x, mouse.y).y
                                list.dragFrom = slot.index
                                list.dragTo = slot.index
                                list.interactive = false
                            }
                            onPositionChanged: (mouse) => {
                                if (list.dragFrom !== slot.index) return
                                const y = mapToItem(slot, mouse.x, mouse.y).y - pressY
                                row.y = y
                                const target = slot.index + Math.round(y / slot.height)
                                list.dragTo = Math.max(0, Math.min(list.count - 1, target))
                            }
                            onReleased: finish()
                            onCanceled: finish()
                            function finish() {
                                if (list.dragFrom !== slot.index) return
                                const from = list.dragFrom, to = list.dragTo
                                list.settling = true
                                if (from !== to) page.controller.reorderFavorites(from, to)
                                list.dragFrom = -1
                                list.dragTo = -1
                                list.interactive = true
                                row.y = Qt.binding(function() { return slot.shift })
                                Qt.callLater(function() { list.settling = false })
                            }
                        }
                    }
                }
            }
        }
    }
}
