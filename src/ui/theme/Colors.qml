pragma Singleton
import QtQuick
import Calvane

// The colour roles of the current scheme, as the views name them: the Theme built from the seed
// colour, for the theme mode and brightness on show. The scheme's on-roles are named contentOn...:
// QML reads a member called onSomething as a signal handler.
QtObject {
    id: colors
    readonly property bool dark: Theme.dark
    readonly property color primary: Theme.primary
    readonly property color contentOnPrimary: Theme.onPrimary
    readonly property color primaryContainer: Theme.primaryContainer
    readonly property color contentOnPrimaryContainer: Theme.onPrimaryContainer
    readonly property color secondary: Theme.secondary
    readonly property color secondaryContainer: Theme.secondaryContainer
    readonly property color contentOnSecondaryContainer: Theme.onSecondaryContainer
    readonly property color surface: Theme.surface
    readonly property color contentOnSurface: Theme.onSurface
    readonly property color contentOnSurfaceVariant: Theme.onSurfaceVariant
    readonly property color surfaceContainerLow: Theme.surfaceContainerLow
    readonly property color surfaceContainer: Theme.surfaceContainer
    readonly property color surfaceContainerHigh: Theme.surfaceContainerHigh
    readonly property color surfaceContainerHighest: Theme.surfaceContainerHighest
    readonly property color outline: Theme.outline
    readonly property color outlineVariant: Theme.outlineVariant
    readonly property color inverseSurface: Theme.inverseSurface
    readonly property color contentOnInverseSurface: Theme.onInverseSurface
    readonly property color error: Theme.error
    readonly property color contentOnError: Theme.onError
    readonly property color errorContainer: Theme.errorContainer
    readonly property color contentOnErrorContainer: Theme.onErrorContainer

    // Page background gradient opacities: primary, surface, secondary.
    readonly property var gradientOpacities: dark ? [0.1, 0.06, 0.03] : [0.1, 0.04, 0.02]

    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }
    function role(name) {
        switch (name) {
        case "error": return colors.error
        case "onError": return colors.contentOnError
        default: return undefined
        }
    }
}
