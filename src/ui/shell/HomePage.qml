import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// The main page: five tabs in one page view, laid out narrow (top bar, drawer, bottom bar) below
// 700 logical pixels and wide (side panel) from 700 on; one floating button per tab; the server
// error; the drop overlay. Its state and flows are the HomeController's.
Item {
    id: home
    objectName: "homePage"
    property var controller
    readonly property bool compact: Ui.isCompact(width)
    readonly property bool rtl: Qt.application.layoutDirection === Qt.RightToLeft
    readonly property var pageSources: [Screens.capturePage, Screens.galleryPage, Screens.devicesPage,
                                        Screens.settingsPage, Screens.aboutPage]
    // The tabs not on screen are being built (HomePage's StackLayout).
    property bool warm: false
    // The tabs built ahead: the capture tab alone, where the road of a capture starts. The others are
    // built at their first visit (gallery and devices in about 10 ms, settings in a few tens) and hold
    // no memory until then: megabytes, and more with a full gallery.
    readonly property int tabsBuiltAhead: 1

    onWarmChanged: noteTabBuilt()

    function noteTabBuilt() {
        if (!warm || !controller) return
        for (let i = 0; i < tabsBuiltAhead; ++i) {
            const tab = tabs.itemAt(i)
            if (!tab || tab.status !== Loader.Ready) return
        }
        controller.notifyTabsBuiltAhead()
    }

    onCompactChanged: if (controller) controller.onLayoutChanged(compact)

    function select(index) {
        if (compact) drawer.close()
        controller.onHomeDestinationSelected(index, compact)
    }

    PageBackground { anchors.fill: parent }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        // The window's mirroring already puts the side panel on the right in right-to-left
        // languages; a direction of its own here would turn it back.

        Item {
            id: sidePanel
            objectName: "homeSidePanel"
            visible: !home.compact
            Layout.preferredWidth: 220
            Layout.fillHeight: true
            GradientBackdrop {
                anchors.fill: parent
                pageSize: Qt.size(home.width, home.height)
                horizontalOffset: 0
            }
            Rectangle {
                width: 1
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                color: Colors.withAlpha(Colors.outline, 0.5)
            }
            // Each layout builds only its own way between the tabs, and builds it when it is shown.
            Loader {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                active: !home.compact
                sourceComponent: HomeNavigationDrawer {
                    controller: home.controller
                    asDrawer: false
                    showServerError: home.controller && home.controller.serverError
                    onSelected: (index) => home.select(index)
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ToolBar {
                id: topBar
                objectName: "homeTopBar"
                visible: home.compact
                z: 2
                anchors.left: parent.left
                anchors.right: parent.right
                height: 56
                background: Item {}
                RowLayout {
                    anchors.fill: parent
                    ToolButton {
                        id: menuButton
                        objectName: "menuButton"
                        // Not over the drawer it opened: the pointer that rested here is on the drawer's scrim now.
                        ToolTip.visible: hovered && visible && !drawer.visible
                        ToolTip.text: Tr.text("menu", Tr.revision)
                        Accessible.name: ToolTip.text
                        FocusRing { cornerRadius: 20 }
                        contentItem: Icon { name: "menu"; color: Colors.contentOnSurface }
                        onClicked: drawer.open()
                    }
                    Label {
                        objectName: "homeTitle"
                        Layout.fillWidth: true
                        text: home.controller ? home.controller.currentTabLabel : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 22
                        elide: Text.ElideRight
                    }
                    ToolButton {
                        objectName: home.controller && home.controller.serverError ? "serverErrorButton" : "settingsButton"
                        ToolTip.visible: hovered && visible
                        ToolTip.text: home.controller && home.controller.serverError ? Tr.text("error", Tr.revision) : Tr.text("settings", Tr.revision)
                        Accessible.name: ToolTip.text
                        FocusRing { cornerRadius: 20 }
                        contentItem: Icon {
                            name: home.controller && home.controller.serverError ? "error" : "settings"
                            color: home.controller && home.controller.serverError ? Colors.error : Colors.contentOnSurface
                        }
                        onClicked: home.controller.serverError ? home.controller.confirmRestartServer()
                                                               : home.controller.openSettingsPage()
                    }
                }
            }

            StackLayout {
                id: pages
                objectName: "homePages"
                anchors.fill: parent
                anchors.topMargin: home.compact ? 56 : 0
                anchors.bottomMargin: home.compact ? bottomBar.height : 0
                currentIndex: home.controller ? home.controller.currentTab : 0
                // Only the tab on screen is built at start; those built ahead follow in the background
                // once the window has drawn its first frames (so a later switch finds them ready), and
                // any tab is built at once when the user opens it before that.
                Repeater {
                    id: tabs
                    model: 5
                    delegate: Loader {
                        id: tabLoader
                        required property int index
                        readonly property bool shown: index === pages.currentIndex
                        property bool opened: false
                        onShownChanged: if (shown) opened = true
                        Component.onCompleted: opened = shown
                        active: opened || (home.warm && index < home.tabsBuiltAhead)
                        asynchronous: !tabLoader.shown
                        source: home.pageSources[index]
                        onLoaded: {
                            if (item.showAppBar !== undefined) item.showAppBar = false
                            if ("home" in item) item.home = Qt.binding(() => home.controller)
                            home.noteTabBuilt()
                        }
                    }
                }
            }

            // Notices stand above the compact layout's bottom bar while the home page is on top.
            Binding {
                target: SnackBars
                property: "bottomInset"
                value: home.compact && Navigator.depth === 0 ? bottomBar.height : 0
            }

            Loader {
                id: bottomBar
                objectName: "homeBottomBar"
                active: home.compact
                visible: home.compact
                height: visible ? 80 : 0
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                sourceComponent: HomeBottomBar {
                    controller: home.controller
                    onSelected: (index) => home.controller.switchHomeTab(index)
                }
            }

            RoundButton {
                id: fab
                objectName: "floatingButton"
                readonly property int tab: home.controller ? home.controller.currentTab : 0
                readonly property bool zoomed: home.controller && home.controller.galleryZoom !== 0
                // Never over a viewer, whose veil lets the page show through.
                visible: !Viewer.showing
                         && (tab === 0 || tab === 2 || (tab === 1 && !(home.controller && home.controller.gallerySelecting)))
                width: 56
                height: 56
                radius: 28
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 16
                // Above the bottom bar, and above a notice standing on it (or on the window's edge).
                anchors.bottomMargin: 16 + (home.compact ? bottomBar.height : 0) + SnackBars.barHeight
                Behavior on anchors.bottomMargin { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
                highlighted: true
                ToolTip.visible: hovered && visible
                ToolTip.text: tab === 0 ? Tr.text("quickOptions", Tr.revision)
                            : tab === 1 ? (zoomed ? Tr.text("zoomOut", Tr.revision) : Tr.text("zoomIn", Tr.revision))
                            : Tr.text("add", Tr.revision)
                Accessible.name: ToolTip.text
                FocusRing { cornerRadius: 28 }
                contentItem: Icon {
                    name: fab.tab === 0 ? "quickOptions" : fab.tab === 1 ? (fab.zoomed ? "zoomOut" : "zoomIn") : "add"
                    color: Colors.dark ? Colors.contentOnPrimaryContainer : Colors.contentOnPrimary
                }
                background: Rectangle {
                    radius: 28
                    color: Colors.dark ? Colors.primaryContainer : Colors.primary
                }
                onClicked: {
                    if (tab === 0) home.controller.openQuickOptions()
                    else if (tab === 1) home.controller.toggleGalleryZoom()
                    else home.controller.openNearbyDevices()
                }
            }

            // Shown while files are dragged over the window, and while a long import copies them (with
            // its count and a cancel that keeps what has been copied).
            Rectangle {
                id: dropOverlay
                objectName: "dropOverlay"
                anchors.fill: pages
                visible: (home.controller && home.controller.isDragging) || Shell.importing
                color: Colors.surface
                // Taps and wheels stay on the overlay while it shows.
                MouseArea { anchors.fill: parent; enabled: Shell.importing; onWheel: (wheel) => wheel.accepted = true }
                ColumnLayout {
                    anchors.centerIn: parent
                    spacing: 30
                    Icon { Layout.alignment: Qt.AlignHCenter; name: "dropImages"; size: 128; color: Colors.primary }
                    Label {
                        objectName: "dropOverlayText"
                        Layout.alignment: Qt.AlignHCenter
                        text: Tr.text("addImagesToGallery", Tr.revision)
                        textFormat: Text.PlainText
                        font.pixelSize: 22
                    }
                    ColumnLayout {
                        objectName: "importProgress"
                        visible: Shell.importing && !(home.controller && home.controller.isDragging)
                        Layout.alignment: Qt.AlignHCenter
                        spacing: 12
                        RoundedProgressBar {
                            Layout.alignment: Qt.AlignHCenter
                            implicitWidth: 240
                            value: Shell.importTotal > 0 ? Shell.importDone / Shell.importTotal : 0
                        }
                        Label {
                            objectName: "importCount"
                            Layout.alignment: Qt.AlignHCenter
                            text: Shell.importDone.toLocaleString(Tr.locale, "f", 0) + " / "
                                  + Shell.importTotal.toLocaleString(Tr.locale, "f", 0)
                            textFormat: Text.PlainText
                        }
                        TextButton {
                            objectName: "importCancel"
                            Layout.alignment: Qt.AlignHCenter
                            text: Tr.text("cancel", Tr.revision)
                            onClicked: Shell.cancelImport()
                        }
                    }
                }
            }
        }
    }

    Drawer {
        id: drawer
        objectName: "homeDrawer"
        edge: home.rtl ? Qt.RightEdge : Qt.LeftEdge
        interactive: home.compact
        width: Math.min(304, home.width * 0.85)
        height: home.height
        background: Rectangle { color: Colors.surfaceContainerLow }
        Overlay.modal: Scrim {}
        focus: true
        // Opened from the keyboard, the drawer starts on the tab shown, with its ring.
        property bool byKeys: false
        onAboutToShow: byKeys = menuButton.visualFocus
        onOpened: if (drawerList.item) drawerList.item.focusEntry(home.controller ? home.controller.currentTab : 0,
                                                                  byKeys ? Qt.TabFocusReason : Qt.OtherFocusReason)
        Loader {
            id: drawerList
            // A drawer lives on the overlay, outside the window's mirrored tree.
            LayoutMirroring.enabled: Tr.rightToLeft
            LayoutMirroring.childrenInherit: true
            width: parent.width
            active: home.compact
            sourceComponent: HomeNavigationDrawer {
                controller: home.controller
                asDrawer: true
                showServerError: false
                onSelected: (index) => home.select(index)
            }
        }
    }

    DropArea {
        anchors.fill: parent
        // A picture dragged out of our own gallery carries this key: it is no import.
        readonly property string ownKey: "application/x-calvane-gallery-item"
        onEntered: (drag) => {
            if (!drag.hasUrls || drag.keys.indexOf(ownKey) >= 0) { drag.accepted = false; return }
            drag.accept(Qt.CopyAction)
            home.controller.isDragging = true
        }
        onExited: home.controller.isDragging = false
        onDropped: (drop) => {
            home.controller.isDragging = false
            if (drop.hasUrls && drop.keys.indexOf(ownKey) < 0) {
                drop.accept(Qt.CopyAction)
                home.controller.filesDropped(drop.urls)
            }
        }
    }

    // The first-frame work starts once this page has been drawn.
    Connections {
        target: home.Window.window
        enabled: home.controller && !home.controller.firstFrameDone
        function onFrameSwapped() { if (home.visible && home.controller) home.controller.notifyFirstFrame() }
    }
    Connections {
        target: home.Window.window
        enabled: !home.warm && !warmUp.running
        function onFrameSwapped() { if (home.visible) warmUp.start() }
    }
    Timer {
        id: warmUp
        interval: 300
        onTriggered: home.warm = true
    }
}
