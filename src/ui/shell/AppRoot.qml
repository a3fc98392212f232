import QtQuick
import QtQuick.Controls
import Calvane

// The application frame inside the main window: the navigator over the welcome gate, the snack bars
// and the shortcuts that work everywhere in the window.
Item {
    id: root
    objectName: "appRoot"
    anchors.fill: parent
    LayoutMirroring.enabled: Tr.rightToLeft
    LayoutMirroring.childrenInherit: true

    NavigatorHost {
        id: navigatorHost
        anchors.fill: parent
        home: Component {
            WelcomeGate {
                controller: App.home
                showWelcome: App.showWelcome
            }
        }
    }

    SnackBarView { presenter: SnackBars; reportsHeight: true }

    // Escape closes the topmost route (home stays); Ctrl+Q quits on Linux; Meta+W closes on macOS.
    BackShortcut { window: root; host: navigatorHost }
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        enabled: App.platform === "linux"
        onActivated: App.quit()
    }
    Shortcut {
        sequence: "Meta+W"
        context: Qt.ApplicationShortcut
        enabled: App.platform === "macos"
        onActivated: App.closeWindowSoon()
    }
}
