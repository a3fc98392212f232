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
    // Where the keyboard was when each popup opened ({ popup, item, keyboard }): it goes back there when
    // the popup has closed, with its ring when it showed one.
    property var focusOrigins: []

    function viewOf(routeId) { return views[routeId] }
    function popupItemOf(popup) { return popup && popup.contentItem ? popup.contentItem.parent : null }
    function isInside(item, ancestor) {
        for (let i = item; i && ancestor; i = i.parent) if (i === ancestor) return true
        return false
    }
    // Whether the item showed where the keyboard is: a control's visual focus, or a ring of its own.
    function showsRing(item) {
        if (item.visualFocus !== undefined) return item.visualFocus
        for (let i = 0; i < item.children.length; ++i)
            if (item.children[i].objectName === "focusRing") return item.children[i].visible
        return false
    }
    // Where a popup opened now returns the keyboard to: the item that has it when that lies in an open
    // popup of ours or while none of ours is closing. A popup opened while another closes takes over
    // where that one came from (the nearby-devices dialog hands over to the add-device dialog, that one
    // to the pairing sheet): the closing one has let go of the keyboard already.
    function focusOrigin() {
        const item = host.Window.activeFocusItem
        let closing = null
        for (const origin of focusOrigins) {
            if (host.isOpen(origin.popup)) {
                if (host.isInside(item, host.popupItemOf(origin.popup))) return { item: item, keyboard: host.showsRing(item) }
            } else {
                closing = origin
            }
        }
        if (closing) return { item: closing.item, keyboard: closing.keyboard }
        return { item: item, keyboard: !!item && host.showsRing(item) }
    }
    function isOpen(popup) {
        for (const routeId in popups) if (views[routeId] === popup) return true
        return false
    }
    function returnFocus(popup) {
        const at = focusOrigins.findIndex((o) => o.popup === popup)
        if (at < 0) return
        const origin = focusOrigins[at]
        focusOrigins.splice(at, 1)
        // Another of our popups that has the keyboard now keeps it, unless the origin lies in that one.
        const current = host.Window.activeFocusItem
        for (const other of focusOrigins) {
            const inOther = host.popupItemOf(other.popup)
            if (host.isOpen(other.popup) && host.isInside(current, inOther) && !host.isInside(origin.item, inOther))
                return
        }
        if (origin.item && origin.item.visible && origin.item.enabled)
            Ui.giveFocus(origin.item, origin.keyboard ? Qt.TabFocusReason : Qt.OtherFocusReason)
    }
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
        const origin = focusOrigin()
        const popup = component.createObject(host, properties)
        if (!popup) {
            Navigator.dismissed(routeId)
            return
        }
        views[routeId] = popup
        popups[routeId] = true
        focusOrigins.push({ popup: popup, item: origin.item, keyboard: origin.keyboard })
        if (popup.openingFocusReason !== undefined && origin.keyboard) popup.openingFocusReason = Qt.TabFocusReason
        // Closed by itself (outside tap, Escape): the route ends without a result.
        popup.closed.connect(function() {
            if (!host) return
            if (host.views[routeId] === popup) Navigator.dismissed(routeId)
            host.returnFocus(popup)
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
