import QtQuick
import QtTest
import Calvane

// The snack-bar host draws the presenter's one bar: error and info styles, replacement, dismissal.
Item {
    id: root
    width: 800
    height: 600

    SnackBarView { id: view; presenter: SnackBars }

    TestCase {
        name: "SnackBarHost"
        when: windowShown

        function bar() { return findChild(view, "snackBar") }

        function test_info_bar_shows_the_message_and_a_close_icon() {
            SnackBars.showInfo("Server restarted")
            const b = bar()
            verify(b.visible)
            compare(findChild(view, "snackBarMessage").text, "Server restarted")
            verify(findChild(view, "snackBarClose").visible)
            verify(!findChild(view, "snackBarAction").visible)
            // Fixed to the bottom edge, the full width.
            compare(b.width, root.width)
            tryCompare(b, "y", root.height - b.height)
            mouseClick(findChild(view, "snackBarClose"))
            verify(!b.visible)
        }

        function test_error_bar_uses_the_error_colours() {
            SnackBars.showError("Address in use")
            compare(bar().color, Colors.error)
            compare(findChild(view, "snackBarMessage").color, Colors.contentOnError)
            compare(SnackBars.durationMs, 10000)
        }

        function test_a_new_bar_replaces_the_old_one_at_once() {
            SnackBars.showInfo("first")
            const serial = SnackBars.serial
            SnackBars.showError("second")
            verify(SnackBars.serial !== serial)
            compare(findChild(view, "snackBarMessage").text, "second")
            verify(bar().visible)
        }

        function test_messages_from_peers_are_plain_text() {
            SnackBars.showInfo("<b>peer</b>")
            compare(findChild(view, "snackBarMessage").textFormat, Text.PlainText)
        }

        function test_swiping_down_dismisses_a_fixed_bar() {
            SnackBars.showInfo("swipe me")
            const b = bar()
            wait(50)
            mouseDrag(b, b.width / 2, b.height / 2, 0, b.height * 2, Qt.LeftButton, Qt.NoModifier, 50)
            tryCompare(b, "visible", false)
        }
    }
}
