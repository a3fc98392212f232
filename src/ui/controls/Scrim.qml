import QtQuick

// The veil behind every modal dialog, sheet and drawer: the style's own is a light grey that washes a
// dark page out; this one darkens the page behind in both themes.
Rectangle {
    objectName: "scrim"
    color: Qt.rgba(0, 0, 0, 0.32)
}
