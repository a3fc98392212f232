import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// The gallery tab: the filter row (senders, trash, select), the trash header, the empty states, the grid
// of pictures and the selection bar. Its state and flows are the GalleryPageController's.
Item {
    id: page
    objectName: "galleryPage"
    // The home shell's controller: it hides its zoom button while the page is selecting.
    property var home
    readonly property GalleryPageController controller: ownController
    readonly property bool wideWindow: Window.window ? !Ui.isCompact(Window.window.width) : !Ui.isCompact(width)
    readonly property bool desktop: true
    readonly property bool phoneLayout: !desktop && !wideWindow
    readonly property int sideMargin: phoneLayout ? 0 : 10
    readonly property int columns: ownController.columnsFor(width, phoneLayout, ownController.galleryZoom)
    property bool wasSelecting: false

    GalleryPageController { id: ownController; objectName: "galleryController" }

    // A control that goes while it has the keyboard (Select as selecting starts, the selection bar as
    // it ends, a picture moved to the Trash) leaves it nowhere: it goes to the grid's current picture.
    property bool keyboardInside: false
    Connections {
        target: page.visible ? page.Window.window : null
        function onActiveFocusItemChanged() {
            const item = page.Window.activeFocusItem
            // (The keyboard falls back to the scope around what went: the grid or the bar itself.)
            if (page.keyboardInside && (item === grid || item === selectionBar)) {
                Qt.callLater(grid.focusCurrent)
            } else if (item && item !== page.Window.contentItem) {
                let inside = item
                while (inside && inside !== page) inside = inside.parent
                page.keyboardInside = !!inside
            } else if (page.keyboardInside) {
                Qt.callLater(page.keepKeyboard)
            }
        }
    }
    function keepKeyboard() {
        const item = page.Window.activeFocusItem
        if (item && item !== page.Window.contentItem) return
        grid.focusCurrent()
    }

    Connections {
        target: ownController
        function onSelectionChanged() {
            if (ownController.selecting === page.wasSelecting) return
            page.wasSelecting = ownController.selecting
            if (page.home) page.home.gallerySelecting = ownController.selecting
            if (ownController.selecting) SnackBars.dismiss(SnackBars.serial)
        }
    }
    Component.onDestruction: if (page.wasSelecting && page.home) page.home.gallerySelecting = false

    // Scripted runs find the page's controls through these log lines, once the layout has settled.
    function reportPlaces() {
        if (!page.visible || !page.Window.window) return
        const names = ["allChip", "trashChip", "selectButton", "emptyNowButton", "selectionClose", "selectionShare",
                       "selectionTrash", "selectionRestore", "selectionDelete", "selectionMenu"]
        for (let i = 0; i < ownController.senders.length; ++i) names.push("senderChip" + i)
        for (const name of names) {
            try {
                const item = findNamed(page, name)
                if (!item || !item.visible || item.width <= 0 || !item.mapToItem) continue
                const p = item.mapToItem(null, item.width / 2, item.height / 2)
                ownController.placeShown(name, p.x, p.y)
            } catch (error) {
                // A control outside the item tree (a closed menu) has no place to report.
            }
        }
    }
    function findNamed(item, name) {
        if (!item) return null
        if (item.objectName === name) return item
        const kids = item.children
        if (kids) {
            for (let i = 0; i < kids.length; ++i) {
                const found = findNamed(kids[i], name)
                if (found) return found
            }
        }
        if (item.contentItem && item.contentItem !== item && item.contentItem.parent === item) return findNamed(item.contentItem, name)
        return null
    }
    Timer { id: placesTimer; interval: 450; onTriggered: page.reportPlaces() }
    onWidthChanged: placesTimer.restart()
    onVisibleChanged: placesTimer.restart()
    Connections {
        target: ownController
        function onViewChanged() { placesTimer.restart() }
        function onSelectionChanged() { placesTimer.restart() }
    }

    GridView {
        id: grid
        objectName: "galleryGrid"
        anchors.fill: parent
        leftMargin: page.sideMargin
        rightMargin: page.sideMargin
        bottomMargin: ownController.selecting ? 88 : (page.wideWindow ? 16 : 4)
        clip: true
        cellWidth: Math.floor((width - 2 * page.sideMargin) / page.columns)
        cellHeight: cellWidth
        model: ownController.items
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: 0
        reuseItems: true
        ScrollBar.vertical: ScrollBar { objectName: "galleryScrollBar" }
        // The header's height changes with the filter (trash header, empty state); a view still at its top
        // keeps the filter row in sight.
        readonly property real headerHeight: headerItem ? headerItem.height : 0
        // Pictures arrive as inserted rows, after which the view keeps no current picture: one must be
        // current for Tab to reach the grid.
        onCountChanged: if (count > 0 && currentIndex < 0) currentIndex = 0
        onHeaderHeightChanged: if (!moving && contentY - originY < headerHeight + cellHeight) positionViewAtBeginning()

        header: Column {
            id: header
            // The grid's content starts after its side margin; the header spans the page.
            x: -page.sideMargin
            width: grid.width
            spacing: 0

            Flickable {
                id: filterRow
                objectName: "galleryFilterRow"
                width: parent.width
                height: chips.implicitHeight + 8
                contentWidth: chips.implicitWidth + chips.x + 10
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                // A vertical wheel over the row scrolls it sideways; the grid stays where it was.
                WheelHandler {
                    target: null
                    orientation: Qt.Vertical
                    onWheel: (event) => {
                        const delta = event.angleDelta.y !== 0 ? -event.angleDelta.y : -event.angleDelta.x
                        filterRow.contentX = Math.max(0, Math.min(filterRow.contentWidth - filterRow.width,
                                                                  filterRow.contentX + delta / 2))
                        event.accepted = true
                    }
                }
                RowLayout {
                    id: chips
                    x: page.phoneLayout ? 6 : 16
                    y: 8
                    spacing: 8
                    SenderFilterChip {
                        objectName: "allChip"
                        visible: ownController.showAllChip
                        label: ownController.allChipLabel
                        selected: ownController.filter === -1
                        onClicked: ownController.chooseFilter(-1)
                    }
                    Repeater {
                        model: ownController.senders
                        delegate: SenderFilterChip {
                            required property var modelData
                            required property int index
                            objectName: "senderChip" + index
                            label: modelData.label
                            iconCodePoint: modelData.iconCodePoint
                            selected: modelData.selected
                            onClicked: ownController.chooseFilter(index)
                        }
                    }
                    Rectangle { width: 1; height: 32; color: Colors.outlineVariant }
                    Item { width: 6 - chips.spacing; height: 1 }
                    SenderFilterChip {
                        objectName: "trashChip"
                        label: Tr.text("trash", Tr.revision)
                        iconName: "delete"
                        selected: ownController.trashShown
                        onClicked: ownController.chooseFilter(-2)
                    }
                    Button {
                        objectName: "selectButton"
                        flat: true
                        text: Tr.text("select", Tr.revision)
                        Accessible.name: text
                        FocusRing { cornerRadius: 18 }
                        enabled: !ownController.selecting && ownController.visibleCount > 0
                        opacity: enabled ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 350 } }
                        onClicked: ownController.startSelecting()
                    }
                }
            }

            Item {
                objectName: "trashHeader"
                visible: ownController.trashShown
                width: parent.width
                height: visible ? trashColumn.implicitHeight : 0
                readonly property var box: Ui.centeredLayout(width)
                readonly property bool centred: page.wideWindow || width >= 500
                Column {
                    id: trashColumn
                    x: parent.centred ? Math.max(16, (parent.width - width) / 2) : 16
                    width: parent.centred ? Math.min(500, parent.width - 32) : parent.width - 32
                    Flow {
                        width: parent.width
                        spacing: 10
                        topPadding: 8
                        bottomPadding: 8
                        Label {
                            objectName: "trashHint"
                            width: Math.min(implicitWidth, parent.width)
                            text: Tr.text("trashAutoDeleteHint", Tr.revision)
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                        }
                        FilledButton {
                            objectName: "emptyNowButton"
                            visible: ownController.visibleCount > 0
                            text: Tr.text("emptyNow", Tr.revision)
                            onClicked: ownController.emptyTrash()
                        }
                    }
                    Item { width: 1; height: 16 }
                    Rectangle { width: parent.width; height: 1; color: Colors.outlineVariant }
                    Item { width: 1; height: 16 }
                }
            }

            Item {
                objectName: "galleryEmptyState"
                visible: ownController.visibleCount === 0
                width: parent.width
                height: visible ? Math.max(200, grid.height - filterRow.height - (ownController.trashShown ? trashColumn.implicitHeight : 0)) : 0
                ColumnLayout {
                    anchors.centerIn: parent
                    spacing: 12
                    visible: ownController.visibleCount === 0
                    Icon {
                        Layout.alignment: Qt.AlignHCenter
                        visible: !ownController.trashShown
                        name: "image"
                        size: 128
                        color: Colors.withAlpha(Colors.contentOnSurface, 0.38)
                    }
                    Label {
                        objectName: "emptyStateText"
                        Layout.alignment: Qt.AlignHCenter
                        text: ownController.trashShown ? Tr.text("empty", Tr.revision) : Tr.text("galleryEmptyHint", Tr.revision)
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        color: Colors.contentOnSurfaceVariant
                    }
                }
            }
            Item { width: 1; height: ownController.visibleCount > 0 ? 8 : 0 }
        }

        delegate: GalleryCell {
            objectName: "galleryCell"
            width: grid.cellWidth
            height: grid.cellHeight
            controller: ownController
            selecting: ownController.selecting
            desktop: page.desktop
            // One picture is the grid's stop for Tab: the current one; the arrow keys move it.
            // (The one that has the keyboard stays a stop until the keyboard moves on.)
            activeFocusOnTab: GridView.isCurrentItem || activeFocus
            onMoveRequested: (key) => grid.step(key)
            onDeleteRequested: {
                if (!ownController.selecting) ownController.longPressCell(index)
                if (ownController.trashShown) ownController.deleteSelected()
                else ownController.moveToTrash()
            }
        }
        // Moves the current picture with an arrow key, the way the grid runs (mirrored right to left),
        // and takes the keyboard there.
        function step(key) {
            const before = currentIndex
            if (key === Qt.Key_Left) moveCurrentIndexLeft()
            else if (key === Qt.Key_Right) moveCurrentIndexRight()
            else if (key === Qt.Key_Up) moveCurrentIndexUp()
            else if (key === Qt.Key_Down) moveCurrentIndexDown()
            else if (key === Qt.Key_Home) currentIndex = 0
            else if (key === Qt.Key_End) currentIndex = count - 1
            if (currentIndex === before) return
            positionViewAtIndex(currentIndex, GridView.Contain)
            if (currentItem) currentItem.forceActiveFocus(Qt.TabFocusReason)
        }
        function focusCurrent() {
            if (currentItem) currentItem.forceActiveFocus(Qt.TabFocusReason)
            else findNamed(page, "trashChip").forceActiveFocus(Qt.TabFocusReason)
        }
    }

    GallerySelectionBar {
        id: selectionBar
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(500, parent.width - 32)
        selecting: ownController.selecting
        selectedCount: ownController.selectedCount
        visibleCount: ownController.visibleCount
        isTrash: ownController.trashShown
        onCloseRequested: ownController.exitSelection()
        onSelectAllRequested: ownController.selectAll()
        onInvertRequested: ownController.invertSelection()
        onShareRequested: (origin) => ownController.share(origin)
        onTrashRequested: ownController.moveToTrash()
        onRestoreRequested: ownController.restore()
        onDeleteRequested: ownController.deleteSelected()
    }
}
