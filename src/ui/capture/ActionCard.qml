import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// A card with an icon, a title and a subtitle; tappable (raised, outlined) when it has a handler.
Item {
    id: card
    property string icon
    property int iconCodePoint: 0  // in place of `icon`
    property alias title: titleLoader.sourceComponent
    property alias subtitle: subtitleLoader.sourceComponent
    property color cardColor: Colors.surfaceContainerLow
    property color iconColor: Colors.primary
    property Component trailing
    property string backgroundIcon
    property bool tappable: false
    // What a screen reader says for the card: its title.
    property string accessibleName
    signal tapped()

    // A tappable card is a button for the keyboard too: Tab reaches it, Enter or Space taps it.
    activeFocusOnTab: tappable
    Keys.onReturnPressed: (event) => { if (tappable) card.tapped(); else event.accepted = false }
    Keys.onEnterPressed: (event) => { if (tappable) card.tapped(); else event.accepted = false }
    Keys.onSpacePressed: (event) => { if (tappable) card.tapped(); else event.accepted = false }
    // Up and Down step through the list the card stands in, as Shift+Tab and Tab do.
    Keys.onUpPressed: (event) => card.stepFocus(false, event)
    Keys.onDownPressed: (event) => card.stepFocus(true, event)
    function stepFocus(forward, event) {
        const next = tappable ? card.nextItemInFocusChain(forward) : null
        if (next && next !== card) next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        else event.accepted = false
    }
    Accessible.role: tappable ? Accessible.Button : Accessible.Pane
    Accessible.name: accessibleName
    Accessible.focusable: tappable
    Accessible.onPressAction: if (tappable) card.tapped()

    implicitHeight: Math.max(60, contentRow.implicitHeight + 10)
    implicitWidth: 300

    Rectangle {
        id: shape
        anchors.fill: parent
        radius: 16
        color: card.cardColor
        border.width: card.tappable ? 1 : 0
        border.color: Colors.withAlpha(Colors.primary, Colors.dark ? 0.22 : 0.14)
        clip: true
        Icon {
            visible: card.backgroundIcon.length > 0
            name: card.backgroundIcon
            size: 200
            color: Colors.withAlpha(Colors.primary, Colors.dark ? 0.08 : 0.045)
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: -5
            anchors.rightMargin: -5
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Colors.withAlpha(Colors.primary, 0.07)
            visible: tapArea.pressed || tapArea.containsMouse
        }
    }

    RowLayout {
        id: contentRow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.rightMargin: 10
        anchors.topMargin: 10
        spacing: 10
        Icon {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 10
            name: card.icon
            codePoint: card.iconCodePoint
            size: 40
            color: card.iconColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumHeight: 60
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 10
                Loader { id: titleLoader; Layout.fillWidth: true }
                Loader { sourceComponent: card.trailing; visible: card.trailing !== null }
            }
            Loader { id: subtitleLoader; Layout.fillWidth: true }
        }
    }

    FocusRing { target: card; cornerRadius: 16 }

    // Below the content, so that a trailing control takes its own presses.
    MouseArea {
        id: tapArea
        z: -1
        anchors.fill: parent
        enabled: card.tappable
        hoverEnabled: card.tappable
        onClicked: card.tapped()
    }
}
