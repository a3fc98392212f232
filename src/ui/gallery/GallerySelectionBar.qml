import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Calvane

// The floating bar of selection mode. It keeps showing the last counts while it fades out, and takes no
// input while selection mode is off.
Pane {
    id: bar
    objectName: "gallerySelectionBar"
    property bool selecting: false
    property int selectedCount: 0
    property int visibleCount: 0
    property bool isTrash: false
    readonly property alias shareButton: shareButton
    signal closeRequested()
    signal selectAllRequested()
    signal invertRequested()
    signal shareRequested(rect origin)
    signal trashRequested()
    signal deleteRequested()
    signal restoreRequested()

    property int shownCount: 0
    property int shownVisible: 0
    property bool shownTrash: false
    onSelectingChanged: remember()
    onSelectedCountChanged: remember()
    onVisibleCountChanged: remember()
    onIsTrashChanged: remember()
    function remember() {
        if (!selecting) return
        shownCount = selectedCount
        shownVisible = visibleCount
        shownTrash = isTrash
    }

    height: 56
    padding: 0
    enabled: selecting
    opacity: selecting ? 1 : 0
    // Slides up by two sevenths of its height as it appears.
    transform: Translate { y: bar.selecting ? 0 : 16; Behavior on y { NumberAnimation { duration: 350; easing.type: Easing.OutCubic } } }
    Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.OutCubic } }
    Material.elevation: 6
    background: Rectangle { radius: 16; color: Colors.surfaceContainerHigh }

    readonly property color iconColor: Colors.contentOnSurface

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 0
        ToolButton {
            objectName: "selectionClose"
            Accessible.name: ToolTip.text
            FocusRing { cornerRadius: height / 2 }
            ToolTip.visible: hovered && bar.selecting
            ToolTip.text: Tr.text("cancel", Tr.revision)
            contentItem: Icon { name: "close"; color: bar.iconColor; opacity: 205 / 255 }
            onClicked: bar.closeRequested()
        }
        Label {
            objectName: "selectionCount"
            Layout.fillWidth: true
            text: String(bar.shownCount)
            textFormat: Text.PlainText
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 18
        }
        ToolButton {
            id: shareButton
            objectName: "selectionShare"
            Accessible.name: ToolTip.text
            FocusRing { cornerRadius: height / 2 }
            visible: !bar.shownTrash
            enabled: bar.shownCount > 0
            ToolTip.visible: hovered && bar.selecting
            ToolTip.text: Tr.text("share", Tr.revision)
            contentItem: Icon { name: "share"; color: bar.iconColor; opacity: parent.enabled ? 205 / 255 : 80 / 255 }
            onClicked: {
                const p = shareButton.mapToGlobal(0, 0)
                bar.shareRequested(Qt.rect(p.x, p.y, shareButton.width, shareButton.height))
            }
        }
        ToolButton {
            objectName: "selectionTrash"
            Accessible.name: ToolTip.text
            FocusRing { cornerRadius: height / 2 }
            visible: !bar.shownTrash
            enabled: bar.shownCount > 0
            ToolTip.visible: hovered && bar.selecting
            ToolTip.text: Tr.text("moveToTrash", Tr.revision)
            contentItem: Icon { name: "delete"; color: bar.iconColor; opacity: parent.enabled ? 205 / 255 : 80 / 255 }
            onClicked: bar.trashRequested()
        }
        ToolButton {
            objectName: "selectionRestore"
            Accessible.name: ToolTip.text
            FocusRing { cornerRadius: height / 2 }
            visible: bar.shownTrash
            enabled: bar.shownCount > 0
            ToolTip.visible: hovered && bar.selecting
            ToolTip.text: Tr.text("restore", Tr.revision)
            contentItem: Icon { name: "restoreFromTrash"; color: bar.iconColor; opacity: parent.enabled ? 205 / 255 : 80 / 255 }
            onClicked: bar.restoreRequested()
        }
        ToolButton {
            objectName: "selectionDelete"
            Accessible.name: ToolTip.text
            FocusRing { cornerRadius: height / 2 }
            visible: bar.shownTrash
            enabled: bar.shownCount > 0
            ToolTip.visible: hovered && bar.selecting
            ToolTip.text: Tr.text("deletePermanentlyShort", Tr.revision)
            contentItem: Icon { name: "deleteForever"; color: bar.iconColor; opacity: parent.enabled ? 205 / 255 : 80 / 255 }
            onClicked: bar.deleteRequested()
        }
        ToolButton {
            id: menuButton
            objectName: "selectionMenu"
            Accessible.name: ToolTip.text
            FocusRing { cornerRadius: height / 2 }
            ToolTip.visible: hovered && bar.selecting
            ToolTip.text: Tr.text("menu", Tr.revision)
            contentItem: Icon { name: "moreVert"; color: bar.iconColor; opacity: 205 / 255 }
            // The menu is made at its first opening: its items' pictures would be the only ones the
            // start-up loads, and the first one makes Qt Quick load every image format's plugin.
            property Menu menu: null
            onClicked: {
                if (!menu) menu = menuComponent.createObject(menuButton)
                menu.open()
            }
            Component {
                id: menuComponent
                Menu {
                    objectName: "selectionMenuPopup"
                    y: -108
                    enter: null
                    exit: null
                    MenuItem {
                        objectName: "selectAllItem"
                        height: 48
                        text: Tr.text("selectAll", Tr.revision)
                        enabled: bar.shownCount < bar.shownVisible
                        onTriggered: bar.selectAllRequested()
                    }
                    MenuItem {
                        objectName: "invertSelectionItem"
                        height: 48
                        text: Tr.text("invertSelection", Tr.revision)
                        onTriggered: bar.invertRequested()
                    }
                }
            }
        }
    }
}
