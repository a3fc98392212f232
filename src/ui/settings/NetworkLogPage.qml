import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// Diagnostics: the discovery log with Copy and Clear, and the facts about this installation with Copy
// and Reset. Two icon tabs under the app bar; the body swipes between them.
PageScaffold {
    id: page
    objectName: "networkLogPage"
    showAppBar: true
    pageTitle: Tr.text("networkLogAndInfoTitle", Tr.revision)

    NetworkLogController {
        id: controller
        routeId: page.routeId
    }

    header: ColumnLayout {
        spacing: 0
        ToolBar {
            Layout.fillWidth: true
            background: Item {}
            RowLayout {
                anchors.fill: parent
                ToolButton {
                    objectName: "backButton"
                    ToolTip.visible: hovered && visible
                    ToolTip.text: Tr.text("back", Tr.revision)
                    Accessible.name: ToolTip.text
                    FocusRing { cornerRadius: height / 2 }
                    contentItem: Icon { name: "arrowBack"; color: Colors.contentOnSurface }
                    onClicked: Navigator.popRoute(page.routeId)
                }
                Label {
                    text: page.pageTitle
                    color: Colors.contentOnSurface
                    font.pixelSize: 22
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                }
            }
        }
        TabBar {
            id: tabs
            objectName: "networkLogTabs"
            Layout.fillWidth: true
            background: null
            currentIndex: body.currentIndex
            TabButton {
                objectName: "logTab"
                FocusRing { cornerRadius: height / 2 }
                contentItem: Icon { codePoint: 0xE896; color: tabs.currentIndex === 0 ? Colors.primary : Colors.contentOnSurface }
            }
            TabButton {
                objectName: "infoTab"
                FocusRing { cornerRadius: height / 2 }
                contentItem: Icon { name: "infoOutline"; color: tabs.currentIndex === 1 ? Colors.primary : Colors.contentOnSurface }
            }
        }
    }

    component ScrollColumn: Flickable {
        id: scroller
        default property alias content: column.data
        clip: true
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 32)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: column
            x: (scroller.width - width) / 2
            y: 16
            width: Math.min(540, scroller.width - 32)
            spacing: 0
        }
    }

    component LogLine: Label {
        property string prefix
        property string line
        Layout.fillWidth: true
        textFormat: Text.StyledText
        wrapMode: Text.Wrap
        text: (prefix.length > 0 ? "<b>" + escaped(prefix) + "</b>" : "") + escaped(line).replace(/\n/g, "<br>")
        function escaped(s) { return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") }
    }

    // Scripted runs find the buttons through these log lines, once the layout has settled.
    function reportPlaces() {
        if (!page.visible || !page.Window.window) return
        const shown = body.currentIndex === 0 ? [copyLogButton, clearLogButton] : [copyInfoButton, resetButton]
        for (const button of shown) {
            if (!button.visible || button.width <= 0) continue
            const p = button.mapToItem(null, button.width / 2, button.height / 2)
            controller.placeShown(button.objectName, p.x, p.y)
        }
    }
    Timer { id: placesSettled; interval: 400; onTriggered: page.reportPlaces() }
    Connections {
        target: controller
        function onLogChanged() { placesSettled.restart() }
        function onInfoChanged() { placesSettled.restart() }
    }
    Component.onCompleted: placesSettled.restart()

    SwipeView {
        id: body
        objectName: "networkLogBody"
        anchors.fill: parent
        currentIndex: tabs.currentIndex
        onCurrentIndexChanged: placesSettled.restart()

        ScrollColumn {
            objectName: "logColumn"
            onContentYChanged: placesSettled.restart()
            Item { Layout.preferredHeight: 20 }
            Repeater {
                model: controller.logLines
                LogLine { prefix: modelData.prefix; line: modelData.text }
            }
            Label {
                objectName: "logEmpty"
                visible: controller.logEmpty
                Layout.topMargin: 20
                Layout.bottomMargin: 20
                text: Tr.text("emptyAlt", Tr.revision)
                textFormat: Text.PlainText
            }
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: 20
                Layout.bottomMargin: 10
                spacing: 10
                Button {
                    id: copyLogButton
                    objectName: "copyLogButton"
                    FocusRing { cornerRadius: height / 2 }
                    flat: true
                    enabled: !controller.logEmpty
                    text: Tr.text("copy", Tr.revision)
                    onClicked: controller.copyLog()
                }
                Button {
                    id: clearLogButton
                    objectName: "clearLogButton"
                    FocusRing { cornerRadius: height / 2 }
                    flat: true
                    enabled: !controller.logEmpty
                    text: Tr.text("clear", Tr.revision)
                    onClicked: controller.clearLog()
                }
            }
        }

        ScrollColumn {
            objectName: "infoColumn"
            onContentYChanged: placesSettled.restart()
            Repeater {
                model: controller.infoBlocks
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 20
                    spacing: 2
                    Label {
                        text: modelData.heading
                        textFormat: Text.PlainText
                        font.weight: Font.Bold
                    }
                    LogLine { objectName: "infoValue" + index; line: modelData.value }
                }
            }
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: 20
                Layout.bottomMargin: 10
                spacing: 10
                Button {
                    id: copyInfoButton
                    objectName: "copyInfoButton"
                    FocusRing { cornerRadius: height / 2 }
                    flat: true
                    text: Tr.text("copy", Tr.revision)
                    onClicked: controller.copyInfo()
                }
                Button {
                    id: resetButton
                    objectName: "resetButton"
                    FocusRing { cornerRadius: height / 2 }
                    flat: true
                    text: Tr.text("resetAlt", Tr.revision)
                    onClicked: controller.resetApp()
                }
            }
        }
    }
}
