import QtQuick
import Calvane

// The home page, with the welcome pages over it until the user has finished them once (their finish
// action is the shell's, which stores that and clears `showWelcome`). The home page is built from the
// start, so its first-frame work runs while the welcome pages show; meanwhile it takes no keys, so
// that Tab walks the welcome pages alone.
Item {
    id: gate
    objectName: "welcomeGate"
    property var controller
    property bool showWelcome: false
    clip: true

    HomePage {
        anchors.fill: parent
        controller: gate.controller
        enabled: !gate.showWelcome
    }

    Loader {
        id: welcome
        objectName: "welcomeLayer"
        anchors.fill: parent
        active: gate.showWelcome || opacity > 0
        opacity: gate.showWelcome ? 1 : 0
        visible: opacity > 0
        source: Screens.welcomePage
        Behavior on opacity {
            NumberAnimation {
                duration: 500
                // Fading out follows the ease-in-out cubic (0.42, 0, 0.58, 1); fading in is linear.
                easing.type: gate.showWelcome ? Easing.Linear : Easing.Bezier
                easing.bezierCurve: [0.42, 0.0, 0.58, 1.0, 1.0, 1.0]
            }
        }
    }
}
