import QtQuick
import QtQuick.Controls
import QtTest
import Calvane

// The accent-colour dialog recolours the window on every pick; only Cancel puts the old colour back.
Item {
    id: root
    width: 800
    height: 700

    NavigatorHost {
        id: host
        anchors.fill: parent
        home: Component { Item {} }
    }

    SignalSpy { id: easing; target: Colors; signalName: "primaryChanged" }

    TestCase {
        name: "AccentColorDialog"
        when: windowShown
        property color before

        function init() { before = Theme.primary }
        function cleanup() {
            Navigator.popToFirst()
            wait(400)
        }

        // The body sits in the dialog's scroll view, which findChild does not walk into.
        function inBody(dialog, name) {
            const found = findChild(dialog.contentItem.contentChildren[0], name)
            return found ? found : findChild(dialog, name)
        }

        function open() {
            const id = Navigator.showDialog("qrc:/qt/qml/Calvane/AccentColorDialog.qml", {})
            const view = host.viewOf(id)
            verify(view, "accent dialog")
            tryCompare(view, "opened", true)
            return view
        }

        function pickRed(dialog) {
            mouseClick(inBody(dialog, "swatch_red"))
            tryVerify(function() { return !Qt.colorEqual(Theme.primary, before) }, 2000, "recoloured at once")
        }

        // From the keyboard: Tab reaches a swatch with its ring, the arrow keys walk the palette and
        // Space picks the colour, as a click does.
        function test_swatches_take_the_keyboard() {
            const dialog = open()
            const first = inBody(dialog, "swatch_red")
            verify(first, "the first swatch")
            first.forceActiveFocus(Qt.TabFocusReason)
            verify(findChild(first, "focusRing").visible, "ring on the swatch")
            compare(first.Accessible.name, "red")
            keyClick(Qt.Key_Right)
            const second = first.Window.window.activeFocusItem
            verify(second !== first && second.objectName.indexOf("swatch_") === 0, "the next swatch: " + second.objectName)
            keyClick(Qt.Key_Space)
            tryVerify(function() { return !Qt.colorEqual(Theme.primary, before) }, 2000, "picked from the keyboard")
            mouseClick(inBody(dialog, "accentCancel"))
            tryVerify(function() { return Qt.colorEqual(Theme.primary, before) }, 2000, "colour back")
        }

        // The views' colours ease over the theme's transition instead of jumping: many steps, then
        // the new scheme's colour.
        function test_the_views_colours_ease_to_the_new_scheme() {
            const dialog = open()
            easing.clear()
            pickRed(dialog)
            tryVerify(function() { return Qt.colorEqual(Colors.primary, Theme.primary) }, 1000)
            verify(easing.count > 2, "eased in " + easing.count + " steps")
            mouseClick(inBody(dialog, "accentCancel"))
            tryVerify(function() { return Qt.colorEqual(Theme.primary, before) }, 2000, "colour back")
        }

        function test_only_cancel_restores_the_colour_data() {
            return [ { tag: "Cancel", kept: false }, { tag: "Escape", kept: true }, { tag: "tap outside", kept: true } ]
        }
        function test_only_cancel_restores_the_colour(data) {
            // A second dialog over a first one: the first one's Cancel puts the colour back afterwards.
            const outer = open()
            const dialog = open()
            verify(inBody(dialog, "dynamicColorBox").text.length > 0)
            pickRed(dialog)
            const picked = Theme.primary.toString()
            if (data.tag === "Cancel") mouseClick(inBody(dialog, "accentCancel"))
            else if (data.tag === "Escape") keyClick(Qt.Key_Escape)
            else mouseClick(root, 5, 5)
            tryCompare(Navigator, "depth", 1)
            if (data.kept) {
                wait(300)
                verify(Qt.colorEqual(Theme.primary, picked), "the picked colour stays")
            } else {
                tryVerify(function() { return Qt.colorEqual(Theme.primary, before) }, 2000, "colour back")
            }
            wait(400)  // the closed dialog's overlay fades first
            mouseClick(inBody(outer, "accentCancel"))
            tryCompare(Navigator, "depth", 0)
            tryVerify(function() { return Qt.colorEqual(Theme.primary, before) }, 2000, "colour back")
        }

        // The default seed colour is no palette colour: no swatch is marked and no shades show, until a
        // swatch is picked.
        function test_the_marked_swatch_is_the_shown_colours() {
            const dialog = open()
            tryCompare(inBody(dialog, "colorCodeField"), "text", "#B8AA2E")
            compare(inBody(dialog, "swatch_red").border.width, 0)
            verify(!inBody(dialog, "shade_0"), "no shades of another colour")
            mouseClick(inBody(dialog, "swatch_indigo"))
            tryVerify(function() { return inBody(dialog, "swatch_indigo").border.width === 3 }, 2000, "indigo marked")
            compare(inBody(dialog, "swatch_red").border.width, 0)
            tryVerify(function() { return inBody(dialog, "shade_0") && Qt.colorEqual(inBody(dialog, "shade_0").color, "#E8EAF6") })
            mouseClick(inBody(dialog, "accentCancel"))
            tryCompare(Navigator, "depth", 0)
        }

        function test_ok_keeps_the_colour_and_dynamic_color_removes_it() {
            let dialog = open()
            const code = inBody(dialog, "colorCodeField")
            code.text = "#00897B"
            code.accepted()
            tryVerify(function() { return !Qt.colorEqual(Theme.primary, before) })
            compare(code.text, "#00897B")
            const picked = Theme.primary.toString()  // a copy, not a live reference to the property
            mouseClick(inBody(dialog, "accentOk"))
            tryCompare(Navigator, "depth", 0)
            wait(50)
            verify(Qt.colorEqual(Theme.primary, picked))

            dialog = open()
            // The store's file write may still be under way: the dialog follows the store once it is done.
            tryCompare(inBody(dialog, "colorCodeField"), "text", "#00897B")
            // Below the picker, out of the scroll view's first screen: pressed as the keyboard would.
            inBody(dialog, "dynamicColorButton").clicked()
            tryVerify(function() { return !Qt.colorEqual(Theme.primary, picked) })
            mouseClick(inBody(dialog, "accentOk"))
            tryCompare(Navigator, "depth", 0)

            // Leaves the store as a first start made it (the default seed colour stored), for the
            // pages that later test files look at.
            dialog = open()
            tryCompare(inBody(dialog, "dynamicColorBox"), "codePoint", 0xE834)  // dynamic colour on
            inBody(dialog, "dynamicColorButton").clicked()
            tryCompare(inBody(dialog, "colorCodeField"), "text", "#B8AA2E")
            mouseClick(inBody(dialog, "accentOk"))
            tryCompare(Navigator, "depth", 0)
        }

        function test_a_wheel_drag_previews_the_window() {
            const dialog = open()
            mouseClick(inBody(dialog, "customTab"))
            const wheel = inBody(dialog, "colorWheel")
            tryVerify(function() { return wheel.visible && wheel.width > 0 })
            mousePress(wheel, wheel.width - 10, wheel.height / 2)
            mouseMove(wheel, wheel.width / 2, 12)
            tryVerify(function() { return !Qt.colorEqual(Theme.primary, before) })
            mouseRelease(wheel, wheel.width / 2, 12)
            mouseClick(inBody(dialog, "accentCancel"))
            tryCompare(Navigator, "depth", 0)
            tryVerify(function() { return Qt.colorEqual(Theme.primary, before) })
        }
    }
}
