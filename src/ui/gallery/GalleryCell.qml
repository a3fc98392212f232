import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Calvane

// One picture of the grid: the selection tint behind it, the picture decoded at 500 x the device pixel
// ratio (keyed by its version), the broken-picture icon when it cannot be read, the badge in selection
// mode. Taps and long presses go to the controller; a drag carries the file out of the window.
Item {
    id: cell
    required property int index
    required property string itemId
    required property string source
    required property url fileUrl
    required property bool selected
    property var controller
    property bool selecting: false
    property bool desktop: true
    property bool dragging: false
    readonly property bool ready: picture.status === Image.Ready
    readonly property bool broken: picture.status === Image.Error || source.length === 0
    // The key that tells our own drags from files of the system (the home page refuses them).
    readonly property string ownKey: "application/x-calvane-gallery-item"

    signal moveRequested(int key)
    signal deleteRequested()

    // The keyboard: Enter, Return or Space open the picture (or choose it while selecting), the arrow
    // keys go to its neighbours, Delete moves it (or the selection) to the Trash.
    Accessible.role: Accessible.Button
    Accessible.name: decodeURIComponent(fileUrl.toString().replace(/^.*\//, ""))
    Accessible.checkable: selecting
    Accessible.checked: selected
    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space:
            cell.controller.tapCell(cell.index)
            break
        case Qt.Key_Delete:
            cell.deleteRequested()
            break
        case Qt.Key_Left:
        case Qt.Key_Right:
        case Qt.Key_Up:
        case Qt.Key_Down:
        case Qt.Key_Home:
        case Qt.Key_End:
            if (event.modifiers !== Qt.NoModifier) return
            cell.moveRequested(event.key)
            break
        default:
            return
        }
        event.accepted = true
    }

    opacity: dragging ? 0.5 : 1
    Behavior on opacity { NumberAnimation { duration: 250 } }

    Rectangle {
        objectName: "selectionTint"
        anchors.fill: parent
        radius: 16
        color: Colors.withAlpha(Colors.primary, Colors.dark ? 0.24 : 0.16)
        border.width: 1
        border.color: Colors.withAlpha(Colors.primary, Colors.dark ? 0.30 : 0.40)
        opacity: cell.selected ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 250 } }
    }

    Item {
        id: frame
        anchors.fill: parent
        anchors.margins: 12
        opacity: cell.ready ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: cell.desktop ? 350 : 500 } }
        // A soft shadow, 4 down.
        Rectangle {
            x: 0; y: 4; width: parent.width; height: parent.height
            radius: 2
            color: Qt.rgba(0, 0, 0, Colors.dark ? 0.87 : 0.26)
            opacity: 0.5
        }
        Rectangle { anchors.fill: parent; color: Colors.surface }
        Image {
            id: picture
            objectName: "cellPicture"
            anchors.fill: parent
            source: cell.source
            sourceSize.width: 500 * Screen.devicePixelRatio
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            // The picture cache keeps the decoded thumbnails; a second copy here would double them.
            cache: false
            clip: true
            smooth: cell.desktop
            onStatusChanged: {
                if (status === Image.Ready) cell.controller.thumbnailShown(cell.index, true, Qt.size(implicitWidth, implicitHeight))
                else if (status === Image.Error) cell.controller.thumbnailShown(cell.index, false)
            }
        }
    }

    Icon {
        objectName: "brokenPicture"
        anchors.centerIn: parent
        visible: cell.broken
        name: "brokenImage"
        size: 80
        color: Colors.error
    }

    // On the picture's own corner: a pale disc that stood out past the picture was lost against the
    // page, and read as a circle cut at the edge.
    Rectangle {
        objectName: "selectionBadge"
        width: 48; height: 48; radius: 24
        anchors.top: frame.top
        anchors.right: frame.right
        anchors.topMargin: 4
        anchors.rightMargin: 4
        color: Colors.withAlpha(Colors.surface, 0.7)
        opacity: cell.selecting ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 350 } }
        Icon {
            anchors.centerIn: parent
            name: cell.selected ? "checkCircle" : "circleOutline"
            size: 24
            color: cell.selected ? Colors.primary : Colors.contentOnSurfaceVariant
        }
    }

    FocusRing { cornerRadius: 16; gap: -2 }

    // What a drag carries; its image is grabbed from the picture when the drag starts.
    Item {
        id: dragSource
        anchors.fill: parent
        property string uris
        Drag.dragType: Drag.Automatic
        Drag.supportedActions: Qt.CopyAction
        Drag.proposedAction: Qt.CopyAction
        Drag.mimeData: ({ "text/uri-list": dragSource.uris, "application/x-calvane-gallery-item": cell.itemId })
        Drag.onDragFinished: cell.dragging = false
    }

    function startDrag() {
        // Built in C++: a QML url's text keeps spaces and accents raw, where a uri-list wants them encoded.
        const uris = cell.controller.dragUriList(cell.index)
        if (uris === "") return
        dragSource.uris = uris
        cell.dragging = true
        const start = () => { dragSource.Drag.active = true }
        if (picture.status === Image.Ready) {
            picture.grabToImage((result) => { dragSource.Drag.imageSource = result.url; start() }, Qt.size(128, 128))
        } else {
            start()
        }
    }

    MouseArea {
        id: area
        objectName: "cellArea"
        anchors.fill: parent
        // A press on a picture drags it out rather than scrolling the grid (the wheel scrolls).
        preventStealing: cell.desktop
        property point pressedAt
        property bool dragStarted: false
        onPressed: (mouse) => { pressedAt = Qt.point(mouse.x, mouse.y); dragStarted = false }
        onPositionChanged: (mouse) => {
            if (!cell.desktop || dragStarted || !pressed) return
            if (Math.abs(mouse.x - pressedAt.x) + Math.abs(mouse.y - pressedAt.y) < Qt.styleHints.startDragDistance) return
            dragStarted = true
            cell.startDrag()
        }
        onClicked: if (!dragStarted) cell.controller.tapCell(cell.index)
        onPressAndHold: if (!dragStarted) cell.controller.longPressCell(cell.index)
    }
}
