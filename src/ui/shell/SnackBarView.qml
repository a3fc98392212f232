import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// Draws the snack bar the presenter holds. A new bar replaces the old one at once (no exit
// animation). Fixed bars sit on the bottom edge and swipe away downwards; floating ones (with a
// margin) swipe up or down.
Item {
    id: view
    property var presenter: SnackBars
    readonly property bool shown: presenter.visible
    // The window's own view tells the presenter how tall a fixed bar is, so the floating button rises.
    property bool reportsHeight: false
    anchors.fill: parent
    // The window's own view steps aside while a viewer shows: the viewer draws the bars on its veil.
    visible: !(reportsHeight && Viewer.showing)

    function colorFor(role, fallback) {
        const c = Colors.role(role)
        return c === undefined ? fallback : c
    }

    Binding {
        target: view.presenter
        property: "barHeight"
        when: view.reportsHeight
        value: bar.visible && !bar.floating ? bar.height : 0
    }

    Rectangle {
        id: bar
        objectName: "snackBar"
        visible: view.presenter.visible
        readonly property bool floating: view.presenter.floating
        readonly property color contentColor: view.colorFor(view.presenter.contentRole, Colors.contentOnInverseSurface)
        x: floating ? view.presenter.marginLeft : 0
        width: view.width - (floating ? view.presenter.marginLeft + view.presenter.marginRight : 0)
        height: row.implicitHeight + 28
        // A fixed bar stands on what the page keeps free below it (the compact home's bottom bar).
        property real restY: view.height - height - (floating ? view.presenter.marginBottom
                                                              : view.reportsHeight ? view.presenter.bottomInset : 0)
        y: restY
        radius: floating ? 4 : 0
        color: view.colorFor(view.presenter.backgroundRole, Colors.inverseSurface)
        clip: true

        Connections {
            target: view.presenter
            function onSerialChanged() { bar.y = Qt.binding(function() { return bar.restY }) }
        }

        // Resting the pointer on the bar holds its time, so its action can be reached and read.
        HoverHandler {
            id: hover
            onHoveredChanged: view.presenter.held = hovered
        }
        onVisibleChanged: if (!visible && hover.hovered) view.presenter.held = false

        DragHandler {
            id: swipe
            target: bar
            xAxis.enabled: false
            yAxis.enabled: true
            yAxis.minimum: bar.floating ? bar.restY - bar.height * 2 : bar.restY
            yAxis.maximum: bar.restY + bar.height * 2
            onActiveChanged: {
                if (active) return
                if (Math.abs(bar.y - bar.restY) > bar.height / 2) view.presenter.dismiss(view.presenter.serial)
                else bar.y = Qt.binding(function() { return bar.restY })
            }
        }

        RowLayout {
            id: row
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 0
            Text {
                objectName: "snackBarIcon"
                text: view.presenter.iconGlyph
                font.family: Icons.family
                font.pixelSize: 24
                color: bar.contentColor
            }
            Item { Layout.preferredWidth: 10 }
            Label {
                objectName: "snackBarMessage"
                Layout.fillWidth: true
                text: view.presenter.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: view.presenter.contentRole === "default" ? Colors.contentOnInverseSurface : bar.contentColor
            }
            Button {
                objectName: "snackBarAction"
                visible: view.presenter.hasAction
                Accessible.name: text
                // On the inverse surface: the ring in the colour of the bar's own action.
                FocusRing { cornerRadius: height / 2; border.color: Colors.inversePrimary }
                text: view.presenter.actionLabel
                flat: true
                // The flat button's own text colour is dark on the dark bar; the scheme's inverse
                // primary is the colour meant for actions on an inverse surface.
                contentItem: Label {
                    text: view.presenter.actionLabel
                    font.capitalization: Font.MixedCase
                    font.weight: Font.Medium
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: view.presenter.contentRole === "default" ? Colors.inversePrimary : bar.contentColor
                }
                onClicked: view.presenter.triggerAction()
            }
            ToolButton {
                objectName: "snackBarClose"
                visible: view.presenter.showCloseIcon
                Accessible.name: Tr.text("close", Tr.revision)
                FocusRing { cornerRadius: height / 2; border.color: Colors.inversePrimary }
                contentItem: Icon { name: "close"; color: bar.contentColor }
                onClicked: view.presenter.dismiss(view.presenter.serial)
            }
        }
    }
}
