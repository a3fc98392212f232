import QtQuick
import QtQuick.Controls
import Calvane

// Mirrors the navigator's route stack: pages in a StackView over the home view, dialogs and sheets
// as popups above it. The navigator decides; this only builds and removes views.
Item {
    id: host
    property Component home
    property var views: ({})
    // Routes shown as popups. A popup may put itself under the window's overlay, so its parent does
    // not tell it from a page.
    property var popups: ({})
    readonly property alias stack: stack
    readonly property bool slide: Navigator.defaultPageTransition === 1
    // A page opened with the property "pageTransition": "fade" cross-fades in and out (300 ms) in
    // place of the default transition; the host keeps the key to itself.
    property bool fading: false
    property var fadingRoutes: ({})

    function viewOf(routeId) { return views[routeId] }
    // The item under the window's overlay that shows one of the routes' popups.
    function ownsPopupItem(item) {
        for (const routeId in popups) {
            const view = views[routeId]
            if (view && view.contentItem && view.contentItem.parent === item) return true
            if (view && view.background && view.background.parent === item) return true
        }
        return false
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: host.home

        pushEnter: host.fading ? fadeIn : host.slide ? slideIn : stack.pushEnter
        pushExit: host.fading ? fadeHold : host.slide ? slideOutLeft : stack.pushExit
        popEnter: host.fading ? fadeHold : host.slide ? slideBackIn : stack.popEnter
        popExit: host.fading ? fadeOut : host.slide ? slideOutRight : stack.popExit

        Transition {
            id: fadeIn
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 300; easing.type: Easing.InOutQuad }
        }
        Transition {
            id: fadeOut
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 300; easing.type: Easing.InOutQuad }
        }
        // The page below stays as it is while the other one fades over it.
        Transition {
            id: fadeHold
            PauseAnimation { duration: 300 }
        }

        Transition {
            id: slideIn
            XAnimator { from: stack.width; to: 0; duration: 300; easing.type: Easing.OutCubic }
        }
        Transition {
            id: slideOutLeft
            XAnimator { from: 0; to: -stack.width / 3; duration: 300; easing.type: Easing.OutCubic }
        }
        Transition {
            id: slideBackIn
            XAnimator { from: -stack.width / 3; to: 0; duration: 300; easing.type: Easing.OutCubic }
        }
        Transition {
            id: slideOutRight
            XAnimator { from: 0; to: stack.width; duration: 300; easing.type: Easing.OutCubic }
        }
    }

    function openPopup(routeId, source, properties) {
        const component = Qt.createComponent(source)
        if (component.status !== Component.Ready) {
            console.warn("Cannot open " + source + ": " + component.errorString())
            Navigator.dismissed(routeId)
            return
        }
        const popup = component.createObject(host, properties)
        if (!popup) {
            Navigator.dismissed(routeId)
            return
        }
        views[routeId] = popup
        popups[routeId] = true
        // Closed by itself (outside tap, Escape): the route ends without a result.
        popup.closed.connect(function() {
            if (host && host.views[routeId] === popup) Navigator.dismissed(routeId)
        })
        popup.open()
    }

    function closeView(routeId) {
        const view = views[routeId]
        if (!view) return
        delete views[routeId]
        const popup = popups[routeId] === true
        delete popups[routeId]
        if (popup) {
            view.close()
            view.destroy(400)
            return
        }
        if (stack.currentItem === view) {
            host.fading = host.fadingRoutes[routeId] === true
            stack.pop()
            host.fading = false
            delete host.fadingRoutes[routeId]
            return
        }
        delete host.fadingRoutes[routeId]
        // A page below the top: take the ones above off, drop it, put them back.
        const above = []
        while (stack.depth > 1 && stack.currentItem !== view) above.push(stack.pop(StackView.Immediate))
        if (stack.currentItem === view) stack.pop(StackView.Immediate)
        while (above.length > 0) stack.push(above.pop(), {}, StackView.Immediate)
    }

    Connections {
        target: Navigator
        function onRouteOpened(routeId, kind, source, properties) {
            if (kind === 0) {
                let own = properties
                const fade = properties !== undefined && properties !== null && properties.pageTransition === "fade"
                if (fade) {
                    own = Object.assign({}, properties)
                    delete own.pageTransition
                    host.fadingRoutes[routeId] = true
                }
                host.fading = fade
                const page = stack.push(source, own)
                host.fading = false
                if (page) host.views[routeId] = page
                else Navigator.dismissed(routeId)
            } else {
                host.openPopup(routeId, source, properties)
            }
        }
        function onRouteClosed(routeId) { host.closeView(routeId) }
    }

    Component.onCompleted: Navigator.attachHost()
    Component.onDestruction: Navigator.detachHost()
}
