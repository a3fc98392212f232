import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// The full-screen picture viewer over the page that opened it, which stays visible behind a dark
// veil. Its state and actions are the ImageViewerController's; this is layout, keys and gestures.
Popup {
    id: viewer
    objectName: "imageViewer"
    property int routeId: 0
    property var controller
    readonly property bool controlsVisible: hover.hovered
    readonly property color veil: Qt.rgba(0, 0, 0, Colors.dark ? 0x73 / 255 : 0x8A / 255)
    // Right-to-left: close and title swap sides, and the next picture lies to the left.
    property bool rightToLeft: Tr.rightToLeft

    // White icons with a dark rim, so they read over a white picture as well as a dark one.
    component ShadedIcon: Icon { color: "white"; style: Text.Outline; styleColor: "#8A000000" }
    // The focus ring in the primary colour's light tone, which reads on the dark veil in both themes.
    component ViewerRing: FocusRing {
        cornerRadius: height / 2
        border.color: Colors.dark ? Colors.primary : Colors.inversePrimary
        border.width: 3
    }

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 800
    height: parent ? parent.height : 600
    padding: 0
    modal: true
    dim: false
    focus: true
    // Keys and the swipe close it; Escape also reaches the navigator, which closes the top route.
    closePolicy: Popup.NoAutoClose
    background: Rectangle { color: viewer.veil; opacity: 1 - Math.min(0.6, Math.abs(pager.y) / Math.max(1, viewer.height)) }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 } }

    Component.onCompleted: {
        // Shown from its creation on: the window may be hidden for a capture while it opens, and
        // the opening transition then waits for it.
        Viewer.setShown(viewer, true)
        if (!controller) return
        controller.adoptBy(viewer)
        controller.routeId = routeId
    }
    onOpened: {
        body.forceActiveFocus()
        if (controller) controller.onShown()
    }
    onClosed: Viewer.setShown(viewer, false)

    Connections {
        target: viewer.controller
        function onPageAnimationRequested(page, durationMs) {
            pager.highlightMoveDuration = durationMs
            pager.currentIndex = page
        }
        function onPageJumpRequested(page) {
            pager.highlightMoveDuration = 0
            pager.currentIndex = page
            pager.placeAt(page)
        }
    }

    contentItem: FocusScope {
        id: body
        objectName: "imageViewerBody"
        focus: true
        LayoutMirroring.enabled: viewer.rightToLeft
        LayoutMirroring.childrenInherit: true

        HoverHandler { id: hover }

        Keys.onPressed: (event) => {
            const c = viewer.controller
            if (!c) return
            // Ctrl (Meta on a Mac keyboard) with C, S or I, whatever the Trash state.
            if (event.modifiers & (Qt.ControlModifier | Qt.MetaModifier)) {
                switch (event.key) {
                case Qt.Key_C: c.copy(); break
                case Qt.Key_S: c.saveAs(); break
                case Qt.Key_I: c.fileInfo(); break
                default: return
                }
                event.accepted = true
                return
            }
            switch (event.key) {
            case Qt.Key_Delete: c.deleteKey(); break
            case Qt.Key_Right: viewer.rightToLeft ? c.previous() : c.next(); break
            case Qt.Key_Left: viewer.rightToLeft ? c.next() : c.previous(); break
            case Qt.Key_Backspace:
            case Qt.Key_Escape:
            case Qt.Key_Exit: c.close(""); break
            default: return
            }
            event.accepted = true
        }

        ListView {
            id: pager
            objectName: "viewerPager"
            // The viewer's own size, known from the start (its content item is sized later): the first
            // page is placed on it.
            width: viewer.width
            height: viewer.height
            orientation: ListView.Horizontal
            // The direction is the pager's own from the start: one inherited later left the view on
            // the wrong page when it opened in a right-to-left language.
            LayoutMirroring.enabled: false
            layoutDirection: viewer.rightToLeft ? Qt.RightToLeft : Qt.LeftToRight
            snapMode: ListView.SnapOneItem
            highlightRangeMode: ListView.StrictlyEnforceRange
            highlightMoveDuration: 0
            highlightMoveVelocity: -1
            boundsBehavior: Flickable.StopAtBounds
            interactive: viewer.controller && !viewer.controller.zoomedIn
            cacheBuffer: width
            model: viewer.controller ? viewer.controller.pages : null
            currentIndex: viewer.controller ? viewer.controller.currentIndex : 0
            // Places page i at once. A right-to-left view already stands on its current page (the
            // highlight range keeps it there), and placing it by index there lands half a page off.
            function placeAt(i) {
                if (layoutDirection === Qt.RightToLeft) currentIndex = i
                else positionViewAtIndex(i, ListView.Beginning)
            }
            Component.onCompleted: placeAt(currentIndex)
            // A new width moves every page; the shown one is brought back once they have moved.
            onWidthChanged: if (viewer.controller && !moving) Qt.callLater(bringBack, viewer.controller.currentIndex)
            function bringBack(i) {
                const page = itemAtIndex(i)
                if (layoutDirection === Qt.RightToLeft && page) contentX = page.x
                else placeAt(i)
            }
            onCurrentIndexChanged: if (viewer.controller) viewer.controller.onPageChanged(currentIndex)
            Behavior on y { enabled: !dismiss.active; NumberAnimation { duration: 200 } }

            delegate: ZoomableImage {
                required property int index
                required property string source
                imageSource: source
                width: pager.width
                height: pager.height
                onPictureShown: if (viewer.controller) viewer.controller.onPictureShown(index, source)
                onScaleReported: (scale) => {
                    if (index === pager.currentIndex && viewer.controller) viewer.controller.onScaleChanged(scale)
                }
                ListView.onIsCurrentItemChanged: {
                    if (!ListView.isCurrentItem && zoom !== 1) resetZoom()
                    // A neighbour decoded ahead is on screen the moment it becomes the current page.
                    // (After the pager has told the controller about the new page.)
                    if (ListView.isCurrentItem && ready) Qt.callLater(reportShown)
                }
                function reportShown() { if (viewer.controller) viewer.controller.onPictureShown(index, source) }
            }
        }

        // Swiping up or down past a tenth of the height closes the viewer; not while zoomed in.
        DragHandler {
            id: dismiss
            target: null
            xAxis.enabled: false
            enabled: viewer.controller && !viewer.controller.zoomedIn
            onTranslationChanged: if (active) pager.y = translation.y
            onActiveChanged: {
                if (active) return
                if (Math.abs(pager.y) > viewer.height * 0.1) {
                    pager.y = pager.y > 0 ? viewer.height : -viewer.height
                    viewer.controller.close("")
                } else {
                    pager.y = 0
                }
            }
        }

        // Top bar, the paging row and the bottom bar over the pages, each on its own scrim so that
        // neither the page behind the veil nor a light picture swallows them.
        Item {
            anchors.fill: parent

            // The title row's own scrim: dark enough that the title and the date reach 4.5:1 over a
            // white page behind the veil, or a white picture, and fading out below the row.
            Rectangle {
                objectName: "viewerTopScrim"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: topBar.height
                color: Qt.rgba(0, 0, 0, 0.72)
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                y: topBar.height
                height: 16
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.72) }
                    GradientStop { position: 1; color: "transparent" }
                }
            }
            Rectangle {
                objectName: "viewerBottomScrim"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: (viewer.controller && viewer.controller.inTrash ? trashBar.height : bottomBar.height) + 16
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 0.4; color: Qt.rgba(0, 0, 0, 0.5) }
                    GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.8) }
                }
            }

            RowLayout {
                id: topBar
                objectName: "viewerTopBar"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                spacing: 0
                ToolButton {
                    objectName: "viewerClose"
                    Accessible.name: ToolTip.text
                    ViewerRing {}
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 56
                    ToolTip.visible: hovered && visible
                    ToolTip.text: Tr.text("close", Tr.revision)
                    contentItem: ShadedIcon { name: "close" }
                    onClicked: viewer.controller.close("")
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.rightMargin: 16
                    spacing: 0
                    Label {
                        objectName: "viewerTitle"
                        Layout.fillWidth: true
                        text: viewer.controller ? viewer.controller.title : ""
                        textFormat: Text.PlainText
                        // Beside the close button, whichever way the name itself runs (mirrored).
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: 22
                        color: "white"
                        style: Text.Raised
                        styleColor: "#8A000000"
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Label {
                        objectName: "viewerSubtitle"
                        text: viewer.controller ? viewer.controller.subtitle : ""
                        textFormat: Text.PlainText
                        color: "#bdbdbd"
                    }
                }
                ToolButton {
                    id: menuButton
                    objectName: "viewerMenu"
                    Accessible.name: ToolTip.text
                    ViewerRing {}
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 56
                    ToolTip.visible: hovered && !menu.visible
                    ToolTip.text: Tr.text("menu", Tr.revision)
                    contentItem: ShadedIcon { name: "moreVert" }
                    onClicked: menu.open()
                    Menu {
                        id: menu
                        objectName: "viewerMenuPopup"
                        y: menuButton.height
                        // Copy and Save as for pictures outside the Trash; File Info always.
                        MenuItem {
                            objectName: "viewerMenuCopy"
                            text: Tr.text("copy", Tr.revision)
                            visible: viewer.controller && !viewer.controller.inTrash
                            height: visible ? implicitHeight : 0
                            onTriggered: viewer.controller.copy()
                        }
                        MenuItem {
                            objectName: "viewerMenuSaveAs"
                            text: Tr.text("saveAs", Tr.revision)
                            visible: viewer.controller && !viewer.controller.inTrash
                            height: visible ? implicitHeight : 0
                            onTriggered: viewer.controller.saveAs()
                        }
                        MenuItem {
                            objectName: "viewerMenuFileInfo"
                            text: Tr.text("fileInfo", Tr.revision)
                            onTriggered: viewer.controller.fileInfo()
                        }
                    }
                }
            }

            RowLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                ToolButton {
                    objectName: "viewerPrevious"
                    // The arrow keys turn the pages; Tab passes these by.
                    focusPolicy: Qt.NoFocus
                    readonly property bool shown: viewer.controller && viewer.controller.canPrevious && viewer.controlsVisible
                    padding: 20
                    enabled: viewer.controller && viewer.controller.canPrevious
                    opacity: shown ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: 500 } }
                    contentItem: ShadedIcon { name: viewer.rightToLeft ? "chevronRight" : "chevronLeft"; size: 40; color: parent.enabled ? "white" : "grey" }
                    onClicked: viewer.controller.previous()
                }
                Item { Layout.fillWidth: true }
                BusyIndicator {
                    objectName: "viewerEditing"
                    visible: viewer.controller && viewer.controller.editingIndex === viewer.controller.currentIndex
                    running: visible
                }
                Item { Layout.fillWidth: true }
                ToolButton {
                    objectName: "viewerNext"
                    // The arrow keys turn the pages; Tab passes these by.
                    focusPolicy: Qt.NoFocus
                    readonly property bool shown: viewer.controller && viewer.controller.canNext && viewer.controlsVisible
                    padding: 20
                    enabled: viewer.controller && viewer.controller.canNext
                    opacity: shown ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: 500 } }
                    contentItem: ShadedIcon { name: viewer.rightToLeft ? "chevronLeft" : "chevronRight"; size: 40; color: parent.enabled ? "white" : "grey" }
                    onClicked: viewer.controller.next()
                }
            }

            // Outside the Trash: share, edit, move to the Trash.
            RowLayout {
                id: bottomBar
                objectName: "viewerBottomBar"
                visible: viewer.controller && !viewer.controller.inTrash
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                ToolButton {
                    objectName: "viewerShare"
                    Accessible.name: ToolTip.text
                    ViewerRing {}
                    padding: 20
                    ToolTip.visible: hovered && visible
                    ToolTip.text: Tr.text("share", Tr.revision)
                    contentItem: ShadedIcon { codePoint: 0xE80D; size: 40 }  // share
                    onClicked: viewer.controller.share()
                }
                ToolButton {
                    objectName: "viewerEdit"
                    Accessible.name: ToolTip.text
                    ViewerRing {}
                    padding: 20
                    // One edit is saved at a time.
                    enabled: viewer.controller && viewer.controller.canEdit && !viewer.controller.busy
                    ToolTip.visible: hovered && visible
                    ToolTip.text: Tr.text("edit", Tr.revision)
                    contentItem: ShadedIcon { name: "edit"; size: 40; color: parent.enabled ? "white" : "grey" }
                    onClicked: viewer.controller.edit()
                }
                ToolButton {
                    objectName: "viewerMoveToTrash"
                    Accessible.name: ToolTip.text
                    ViewerRing {}
                    padding: 20
                    enabled: viewer.controller && !viewer.controller.busy
                    ToolTip.visible: hovered && visible
                    ToolTip.text: Tr.text("moveToTrash", Tr.revision)
                    contentItem: ShadedIcon { name: "delete"; size: 40 }
                    onClicked: viewer.controller.moveToTrash()
                }
            }

            // In the Trash: the days left, then delete for good or restore.
            ColumnLayout {
                id: trashBar
                objectName: "viewerTrashBar"
                visible: viewer.controller && viewer.controller.inTrash
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                spacing: 0
                Label {
                    objectName: "viewerDaysLeft"
                    Layout.alignment: Qt.AlignHCenter
                    text: viewer.controller ? viewer.controller.daysLeftText : ""
                    textFormat: Text.PlainText
                    color: "#bdbdbd"
                }
                Flickable {
                    Layout.fillWidth: true
                    Layout.preferredHeight: trashButtons.implicitHeight + 32
                    contentWidth: Math.max(width, trashButtons.implicitWidth + 20)
                    flickableDirection: Flickable.HorizontalFlick
                    clip: true
                    RowLayout {
                        id: trashButtons
                        x: Math.max(10, (parent.width - implicitWidth) / 2)
                        y: 16
                        spacing: 10
                        Repeater {
                            model: [
                                { name: "viewerDeletePermanently", icon: "deleteForever", key: "deletePermanentlyShort" },
                                { name: "viewerRestore", icon: "restoreFromTrash", key: "restore" }
                            ]
                            delegate: Button {
                                required property var modelData
                                objectName: modelData.name
                                enabled: viewer.controller && !viewer.controller.busy
                                implicitWidth: Math.max(150, implicitContentWidth + leftPadding + rightPadding)
                                implicitHeight: 50
                                flat: true
                                Accessible.name: Tr.text(modelData.key, Tr.revision)
                                background: Rectangle {
                                    radius: 25
                                    color: "#8A000000"
                                    ViewerRing { target: parent.parent; cornerRadius: 25 }
                                }
                                contentItem: RowLayout {
                                    spacing: 8
                                    Icon { name: modelData.icon; color: "white" }
                                    Label { text: Tr.text(modelData.key, Tr.revision); textFormat: Text.PlainText; color: "white" }
                                }
                                onClicked: modelData.name === "viewerRestore" ? viewer.controller.restore()
                                                                             : viewer.controller.deletePermanently()
                            }
                        }
                    }
                }
            }
        }

        // The viewer's own notice area: above the veil, clear of the bottom bar.
        SnackBarView { presenter: SnackBars }
    }
}
