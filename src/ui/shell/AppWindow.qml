import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The main window, made before the views so the start-up can place it. Its content comes later.
ApplicationWindow {
    id: window
    visible: false
    title: "Calvane"
    property bool darkTheme: false
    property color primaryColor: "#686000"
    property color surfaceColor: darkTheme ? "#131313" : "#f9f9f9"
    property color surfaceTextColor: darkTheme ? "#e2e2e2" : "#1b1b1b"
    property alias contentSource: content.source
    property alias rootView: content.item

    // Controls take their colours from these; they ease over the theme's transition like the views'.
    Behavior on primaryColor { ColorAnimation { duration: 200; easing.type: Easing.Linear } }
    Behavior on surfaceColor { ColorAnimation { duration: 200; easing.type: Easing.Linear } }
    Behavior on surfaceTextColor { ColorAnimation { duration: 200; easing.type: Easing.Linear } }
    // Sentence case on every button and tab: the style would capitalise their labels.
    font.capitalization: Font.MixedCase

    Material.theme: darkTheme ? Material.Dark : Material.Light
    Material.primary: primaryColor
    Material.accent: primaryColor
    Material.background: surfaceColor
    Material.foreground: surfaceTextColor
    color: surfaceColor

    Loader {
        id: content
        anchors.fill: parent
        asynchronous: false
    }
}
