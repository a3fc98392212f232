import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// The settings tab, or the settings page pushed on its own in the narrow layout (with its app bar):
// four sections of entries, at most 500 px wide and centred. The flows are the controller's.
PageScaffold {
    id: page
    objectName: "settingsPage"
    pageTitle: t("settings")

    // Texts are read again when the language changes.
    function t(key) { return Tr.text(key, Tr.revision) }

    SettingsPageController { id: settings }

    // The expired trash goes once the page has been drawn.
    Connections {
        target: page.Window.window
        enabled: !page.firstFrameSeen
        function onFrameSwapped() {
            page.firstFrameSeen = true
            settings.firstFrame()
        }
    }
    property bool firstFrameSeen: false

    // The entry Tab or an arrow key reaches scrolls into sight.
    Connections {
        target: page.visible ? page.Window.window : null
        function onActiveFocusItemChanged() {
            const item = page.Window.activeFocusItem
            const flick = scroll.contentItem
            let inside = item
            while (inside && inside !== flick) inside = inside.parent
            if (!inside) return
            const top = item.mapToItem(flick.contentItem, 0, 0).y
            if (top < flick.contentY) flick.contentY = Math.max(0, top - 8)
            else if (top + item.height > flick.contentY + flick.height)
                flick.contentY = Math.min(flick.contentHeight - flick.height, top + item.height - flick.height + 8)
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        readonly property var layout: Ui.centeredLayout(availableWidth)

        ColumnLayout {
            width: scroll.layout.width - 24
            x: scroll.layout.leftInset + 12
            spacing: 20

            Item { Layout.preferredHeight: 4 }

            SettingsSection {
                objectName: "captureSection"
                title: page.t("captureSection")
                SettingsSwitchEntry {
                    objectName: "includeCursorEntry"
                    iconCodePoint: 0xE323  // mouse
                    title: page.t("includeCursor")
                    isOn: settings.includeCursor
                    onSwitched: (value) => settings.setIncludeCursor(value)
                }
                SettingsSwitchEntry {
                    objectName: "previewCapturesEntry"
                    iconCodePoint: 0xE8F4  // visibility
                    title: page.t("showCapturePreview")
                    isOn: settings.previewCaptures
                    onSwitched: (value) => settings.setPreviewCaptures(value)
                }
                SettingsSwitchEntry {
                    objectName: "saveRemoteCapturesEntry"
                    visible: settings.desktop
                    iconCodePoint: 0xE161  // save
                    title: page.t("saveLocalCaptures")
                    isOn: settings.saveRemoteCaptures
                    onSwitched: (value) => settings.setSaveRemoteCaptures(value)
                }
            }

            SettingsSection {
                objectName: "networkSection"
                title: page.t("network")
                SettingsEntry {
                    objectName: "deviceNameEntry"
                    iconCodePoint: 0xEA67  // badge
                    title: page.t("deviceName")
                    subtitle: settings.deviceName
                    onClicked: settings.editDeviceName()
                }
                SettingsEntry {
                    objectName: "portEntry"
                    iconCodePoint: 0xEB2F  // lan
                    title: page.t("portAndDiscovery")
                    subtitle: String(settings.port)
                    onClicked: settings.editPortAndDiscovery()
                }
                SettingsSwitchEntry {
                    objectName: "hideUnpairedEntry"
                    iconCodePoint: 0xE8F5  // visibility_off
                    title: page.t("hideUnpairedDevices")
                    isOn: settings.hideUnpaired
                    onSwitched: (value) => settings.setHideUnpaired(value)
                }
                SettingsSwitchEntry {
                    objectName: "blockUnpairedEntry"
                    iconCodePoint: 0xE14B  // block
                    title: page.t("blockPairingRequests")
                    isOn: settings.blockUnpaired
                    onSwitched: (value) => settings.setBlockUnpaired(value)
                }
                SettingsEntry {
                    objectName: "networkLogEntry"
                    iconCodePoint: 0xEF42  // article
                    title: page.t("networkLogAndInfo")
                    onClicked: settings.openNetworkLog()
                }
            }

            SettingsSection {
                objectName: "colorsSection"
                title: page.t("colorsAndUi")
                SettingsEntry {
                    objectName: "languageEntry"
                    iconCodePoint: 0xE894  // language
                    title: page.t("language")
                    subtitle: settings.languageLabel
                    onClicked: settings.openLanguageDialog()
                }
                SettingsThemeEntry {
                    objectName: "themeEntry"
                    iconCodePoint: 0xE3AB  // brightness_6
                    title: page.t("theme")
                    subtitle: settings.themeLabel
                    currentIndex: settings.themeIndex
                    onCycled: settings.cycleThemeMode()
                    onChosen: (index) => settings.chooseThemeMode(index)
                }
                SettingsEntry {
                    objectName: "accentColorEntry"
                    iconCodePoint: 0xE40A  // palette
                    title: page.t("accentColor")
                    subtitle: settings.accentLabel
                    onClicked: settings.openAccentColorDialog()
                    Rectangle {
                        objectName: "accentSwatch"
                        Layout.rightMargin: 8
                        implicitWidth: 28
                        implicitHeight: 28
                        radius: 14
                        color: settings.accentSwatch
                        border.width: 1
                        border.color: Colors.withAlpha(Colors.outline, 0.6)
                    }
                }
            }

            SettingsSection {
                objectName: "applicationSection"
                title: page.t("application")
                SettingsSwitchEntry {
                    objectName: "autostartEntry"
                    visible: settings.desktop
                    iconCodePoint: 0xE8AC  // power_settings_new
                    title: page.t("autostartOnSystemStartup")
                    isOn: settings.autostart
                    onSwitched: (value) => settings.setAutostart(value)
                }
                SettingsSwitchEntry {
                    objectName: "closeToTrayEntry"
                    visible: settings.desktop
                    iconCodePoint: 0xE863  // autorenew: it goes on once the window is closed
                    title: page.t("keepRunningInBackground")
                    isOn: settings.closeToTray
                    onSwitched: (value) => settings.setCloseToTray(value)
                }
                SettingsEntry {
                    objectName: "welcomeAgainEntry"
                    iconCodePoint: 0xE766  // waving_hand
                    title: page.t("showWelcomeAgain")
                    onClicked: settings.showWelcomeAgain()
                }
                SettingsEntry {
                    objectName: "feedbackEntry"
                    visible: settings.feedbackShown
                    iconCodePoint: 0xE87F  // feedback
                    title: page.t("sendFeedback")
                    onClicked: settings.openFeedback()
                }
                SettingsEntry {
                    objectName: "homepageEntry"
                    visible: settings.homepageShown
                    iconCodePoint: 0xE88A  // home
                    title: page.t("homepage")
                    onClicked: settings.openHomepage()
                }
            }

            Item { Layout.preferredHeight: 16 }
        }
    }
}
