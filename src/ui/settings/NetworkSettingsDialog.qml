import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// "Port": the TCP port, multicast discovery with its group, DNS-SD, the network scan with its IP
// range, and the firewall link. OK or Enter in a field saves through the controller, which closes
// the dialog with the stored port; Cancel stores nothing.
DialogFrame {
    id: dialog
    objectName: "networkSettingsDialog"
    titleText: t("networkSettingsTitle")

    function t(key) { return Tr.text(key, Tr.revision) }
    function save() {
        if (!visible) return
        const byKeys = !okButton.pressed
        network.save(portField.text, multicastField.text, rangeField.text)
        // The keyboard stays in the dialog: on the first field that keeps it open, else where it was.
        // (A switched-off field takes no keyboard; OK keeps it then.)
        const wrong = [[network.portError, portField], [network.multicastError, multicastField],
                       [network.ipRangeError, rangeField]].find((pair) => pair[0] !== "" && pair[1].enabled)
        if (wrong) Ui.giveFocus(wrong[1], byKeys ? Qt.TabFocusReason : Qt.OtherFocusReason)
    }
    function recheck() { network.recheck(portField.text, multicastField.text, rangeField.text) }

    NetworkSettingsController { id: network; routeId: dialog.routeId }

    firstFocus: portField

    // The first frame that shows the dialog.
    property bool drawn: false
    Connections {
        target: dialog.visible && !dialog.drawn && dialog.parent ? dialog.parent.Window.window : null
        function onFrameSwapped() {
            dialog.drawn = true
            network.reportShown()
        }
    }

    component FieldInfoButton: ToolButton {
        id: info
        property string hint
        width: 36
        height: 36
        focusPolicy: Qt.NoFocus
        contentItem: Icon { name: "infoOutline"; size: 20; color: Colors.contentOnSurfaceVariant }
        background: Item {}
        ToolTip {
            id: tip
            visible: info.hovered || info.pressed
            // Wrapped to at most 300 px.
            contentWidth: Math.min(300, metrics.advanceWidth + 1)
            TextMetrics { id: metrics; text: info.hint; font: tip.font }
            contentItem: Label {
                text: info.hint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: tip.font
                color: Colors.contentOnInverseSurface
            }
            background: Rectangle { color: Colors.inverseSurface; radius: 4 }
        }
    }

    component SettingsField: TextField {
        id: field
        property string hint
        property string error
        Layout.fillWidth: true
        // The info button stands at the field's end, the left when mirrored: the text keeps clear of
        // it and starts at the other side.
        leftPadding: mirrored ? 40 : 0
        rightPadding: mirrored ? 0 : 40
        horizontalAlignment: TextInput.AlignLeft
        selectByMouse: true
        Accessible.name: placeholderText
        onAccepted: dialog.save()
        onTextEdited: dialog.recheck()
        FocusRing { cornerRadius: 4 }
        FieldInfoButton {
            hint: field.hint
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    component FieldError: Label {
        Layout.fillWidth: true
        visible: text !== ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: Colors.error
    }

    header: RowLayout {
        spacing: 12
        Label {
            objectName: "dialogTitle"
            Layout.leftMargin: 24
            Layout.topMargin: 24
            text: dialog.titleText
            textFormat: Text.PlainText
            font.pixelSize: 24
            font.weight: Font.Bold
            color: Colors.contentOnSurface
        }
        Label {
            objectName: "firewallLink"
            Layout.fillWidth: true
            Layout.rightMargin: 24
            Layout.topMargin: 24
            horizontalAlignment: Text.AlignRight
            text: dialog.t("updateFirewallRules")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.underline: true
            color: Colors.primary
            // A link for the keyboard too: Tab reaches it, Enter, Return or Space follow it.
            activeFocusOnTab: true
            Accessible.role: Accessible.Link
            Accessible.name: text
            Keys.onPressed: (event) => {
                if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space) return
                event.accepted = true
                network.updateFirewallRules(portField.text, multicastField.text)
            }
            FocusRing { cornerRadius: 4 }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: network.updateFirewallRules(portField.text, multicastField.text)
            }
        }
    }

    SettingsField {
        id: portField
        objectName: "portField"
        text: network.initialPort
        placeholderText: dialog.t("portPlaceholder")
        hint: dialog.t("portHint")
        inputMethodHints: Qt.ImhDigitsOnly
        validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
    }
    FieldError { objectName: "portError"; text: network.portError }

    Item { Layout.preferredHeight: 16 }

    Switch {
        objectName: "multicastSwitch"
        Layout.fillWidth: true
        Accessible.name: text
        FocusRing { cornerRadius: 8 }
        text: dialog.t("multicastDiscovery")
        checked: network.multicastScan
        onToggled: network.multicastScan = checked
    }
    SettingsField {
        id: multicastField
        objectName: "multicastField"
        enabled: network.multicastScan
        text: network.initialMulticast
        placeholderText: dialog.t("multicastGroupPlaceholder")
        hint: dialog.t("multicastGroupHint")
    }
    FieldError { objectName: "multicastError"; text: network.multicastError }

    Item { Layout.preferredHeight: 16 }

    Switch {
        id: mdnsSwitch
        objectName: "mdnsSwitch"
        Layout.fillWidth: true
        Accessible.name: text
        FocusRing { cornerRadius: 8 }
        text: dialog.t("bonjourMdnsDiscovery")
        checked: network.mdnsScan
        onToggled: network.mdnsScan = checked
    }
    Label {
        Layout.fillWidth: true
        Layout.leftMargin: mdnsSwitch.indicator.width + mdnsSwitch.spacing + mdnsSwitch.leftPadding
        Layout.topMargin: -8
        text: dialog.t("mdnsDiscoveryHint")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: Colors.contentOnSurfaceVariant
    }

    Item { Layout.preferredHeight: 4 }

    Switch {
        objectName: "networkScanSwitch"
        Layout.fillWidth: true
        Accessible.name: text
        FocusRing { cornerRadius: 8 }
        text: dialog.t("networkScan")
        checked: network.fullNetScan
        onToggled: network.fullNetScan = checked
    }
    SettingsField {
        id: rangeField
        objectName: "ipRangeField"
        enabled: network.fullNetScan
        text: network.initialIpRange
        placeholderText: dialog.t("ipRangePlaceholder")
        hint: dialog.t("ipRangeHint")
    }
    FieldError { objectName: "ipRangeError"; text: network.ipRangeError }

    Item { Layout.preferredHeight: 4 }

    actions: [
        TextButton { objectName: "networkSettingsCancel"; text: dialog.t("cancel"); onClicked: dialog.finish(undefined) },
        FilledButton {
            id: okButton
            objectName: "networkSettingsOk"
            text: dialog.t("ok")
            enabled: !network.saving
            onClicked: dialog.save()
        }
    ]
}
