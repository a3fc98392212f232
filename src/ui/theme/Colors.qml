pragma Singleton
import QtQuick
import Calvane

// The colour roles of the current scheme, as the views name them: the Theme built from the seed
// colour, for the theme mode and brightness on show. The scheme's on-roles are named contentOn...:
// QML reads a member called onSomething as a signal handler.
// Every role eases from the old scheme to the new one over the theme's transition, so a change of
// theme or seed moves every view's colours together with the window's background. (Set only by the
// bindings below; the views read them.)
QtObject {
    id: colors
    readonly property bool dark: Theme.dark
    readonly property int transition: Theme.transitionDuration
    property color primary: Theme.primary
    Behavior on primary { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color contentOnPrimary: Theme.onPrimary
    Behavior on contentOnPrimary { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color primaryContainer: Theme.primaryContainer
    Behavior on primaryContainer { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color contentOnPrimaryContainer: Theme.onPrimaryContainer
    Behavior on contentOnPrimaryContainer { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color inversePrimary: Theme.inversePrimary
    Behavior on inversePrimary { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color secondary: Theme.secondary
    Behavior on secondary { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color secondaryContainer: Theme.secondaryContainer
    Behavior on secondaryContainer { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color contentOnSecondaryContainer: Theme.onSecondaryContainer
    Behavior on contentOnSecondaryContainer { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color surface: Theme.surface
    Behavior on surface { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color contentOnSurface: Theme.onSurface
    Behavior on contentOnSurface { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color contentOnSurfaceVariant: Theme.onSurfaceVariant
    Behavior on contentOnSurfaceVariant { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color surfaceContainerLow: Theme.surfaceContainerLow
    Behavior on surfaceContainerLow { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color surfaceContainer: Theme.surfaceContainer
    Behavior on surfaceContainer { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color surfaceContainerHigh: Theme.surfaceContainerHigh
    Behavior on surfaceContainerHigh { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color surfaceContainerHighest: Theme.surfaceContainerHighest
    Behavior on surfaceContainerHighest { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color outline: Theme.outline
    Behavior on outline { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color outlineVariant: Theme.outlineVariant
    Behavior on outlineVariant { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color inverseSurface: Theme.inverseSurface
    Behavior on inverseSurface { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color contentOnInverseSurface: Theme.onInverseSurface
    Behavior on contentOnInverseSurface { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color error: Theme.error
    Behavior on error { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color contentOnError: Theme.onError
    Behavior on contentOnError { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color errorContainer: Theme.errorContainer
    Behavior on errorContainer { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color contentOnErrorContainer: Theme.onErrorContainer
    Behavior on contentOnErrorContainer { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color approve: Theme.approveBackground
    Behavior on approve { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color contentOnApprove: Theme.approveForeground
    Behavior on contentOnApprove { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color decline: Theme.declineBackground
    Behavior on decline { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }
    property color contentOnDecline: Theme.declineForeground
    Behavior on contentOnDecline { ColorAnimation { duration: colors.transition; easing.type: Easing.Linear } }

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
