import QtQuick
import Calvane

// The page gradient: primary, surface, secondary, tilted by 15 degrees (the other way in RTL).
Rectangle {
    id: background
    property bool rightToLeft: Qt.application.layoutDirection === Qt.RightToLeft
    color: Colors.surface
    Rectangle {
        anchors.centerIn: parent
        width: Math.hypot(parent.width, parent.height)
        height: width
        rotation: background.rightToLeft ? 15 : -15
        gradient: Gradient {
            GradientStop { position: 0.0; color: Colors.withAlpha(Colors.primary, Colors.gradientOpacities[0]) }
            GradientStop { position: 0.32; color: Colors.withAlpha(Colors.surface, Colors.gradientOpacities[1]) }
            GradientStop { position: 1.0; color: Colors.withAlpha(Colors.secondary, Colors.gradientOpacities[2]) }
        }
    }
    clip: true
}
