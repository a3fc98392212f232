import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// The devices discovery found that are no favourites yet; a tap sends a pairing request at once. The
// last entry looks up an address instead.
DialogFrame {
    id: dialog
    objectName: "nearbyDevicesDialog"
    readonly property NearbyDevicesController controller: ownController
    topMargin: parent && parent.height > 500 ? 80 : 24
    bottomMargin: topMargin
    leftMargin: 40
    rightMargin: 40

    NearbyDevicesController { id: ownController; routeId: dialog.routeId }
    // No field here: the keyboard starts on the first device found, else on the address look-up.
    firstFocus: candidates.count > 0 ? candidates.itemAt(0) : lookUpEntry

    // A row of the list: Tab reaches it (a delegate takes no focus of its own), Enter or Space taps it.
    component DialogRow: ItemDelegate {
        id: row
        Layout.fillWidth: true
        focusPolicy: Qt.StrongFocus
        Keys.onReturnPressed: row.clicked()
        Keys.onEnterPressed: row.clicked()
        FocusRing { cornerRadius: 4; gap: -2 }
    }

    header: RowLayout {
        spacing: 4
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.topMargin: 24
            text: Tr.text("nearbyDevices", Tr.revision)
            textFormat: Text.PlainText
            font.pixelSize: 24
            font.weight: Font.Bold
            elide: Text.ElideRight
        }
        RefreshScanButton {
            objectName: "nearbyRefresh"
            Layout.topMargin: 24
            Layout.rightMargin: 16
            scanning: dialog.controller.scanning
            onRefresh: dialog.controller.refresh()
        }
    }

    Label {
        objectName: "noUnpairedDevices"
        visible: dialog.controller.candidates.count === 0
        Layout.fillWidth: true
        Layout.topMargin: 14
        Layout.bottomMargin: 14
        horizontalAlignment: Text.AlignHCenter
        text: Tr.text("noUnpairedDevices", Tr.revision)
        textFormat: Text.PlainText
        color: Colors.contentOnSurfaceVariant
    }
    Repeater {
        id: candidates
        model: dialog.controller.candidates
        delegate: DialogRow {
            objectName: "candidate_" + model.ip
            Accessible.name: model.alias
            contentItem: Row {
                id: candidateRow
                spacing: 16
                Icon {
                    id: candidateIcon
                    anchors.verticalCenter: parent.verticalCenter
                    codePoint: model.icon
                    color: Colors.contentOnSurface
                }
                Label {
                    objectName: "candidateAlias"
                    anchors.verticalCenter: parent.verticalCenter
                    // A long name ends in an ellipsis inside the row.
                    width: Math.max(0, Math.min(implicitWidth,
                                                candidateRow.width - candidateIcon.width - candidateRow.spacing))
                    text: model.alias
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            onClicked: dialog.controller.pairWith(model.ip)
        }
    }
    Divider { Layout.fillWidth: true }
    DialogRow {
        id: lookUpEntry
        objectName: "lookUpAddress"
        Accessible.name: Tr.text("lookUpIpAddress", Tr.revision)
        contentItem: Row {
            spacing: 16
            Icon { anchors.verticalCenter: parent.verticalCenter; codePoint: 0xE8B6; color: Colors.contentOnSurface }  // search
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: Tr.text("lookUpIpAddress", Tr.revision)
                textFormat: Text.PlainText
            }
        }
        onClicked: dialog.controller.lookUpAddress()
    }

    actions: [
        TextButton {
            objectName: "nearbyCancel"
            text: Tr.text("cancel", Tr.revision)
            onClicked: dialog.finish(undefined)
        }
    ]

    onOpened: dialog.controller.firstFrame()
}
