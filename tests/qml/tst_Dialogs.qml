import QtQuick
import QtQuick.Controls
import QtTest
import Calvane

// Dialogs and sheets answer through the result they close with; dismissing gives none.
Item {
    id: root
    width: 800
    height: 600

    NavigatorHost {
        id: host
        anchors.fill: parent
        home: Component { Item {} }
    }

    TestCase {
        name: "Dialogs"
        when: windowShown
        property var result: "unset"
        property int answered: 0

        function init() { result = "unset"; answered = 0 }
        function cleanup() {
            Navigator.popToFirst()
            // Closing popups keep their modal layer until their exit transition ends.
            wait(400)
        }

        function open(kind, file, props) {
            const url = "qrc:/qt/qml/Calvane/" + file
            const cb = function(r) { result = r; answered += 1 }
            const id = kind === "sheet" ? Navigator.showSheet(url, props, cb) : Navigator.showDialog(url, props, cb)
            const view = host.viewOf(id)
            verify(view, "view of " + file)
            tryCompare(view, "opened", true)
            return view
        }

        function test_confirm_dialog_data() {
            return [ { tag: "OK", button: "confirmOk", expected: true },
                     { tag: "Cancel", button: "confirmCancel", expected: false } ]
        }
        function test_confirm_dialog(data) {
            const dialog = open("dialog", "ConfirmDialog.qml", { titleText: "Delete?", message: "file.png" })
            mouseClick(findChild(dialog, data.button))
            compare(answered, 1)
            compare(result, data.expected)
            compare(Navigator.depth, 0)
            // The dialog closed its route: its view goes too.
            tryCompare(dialog, "visible", false)
        }

        // The answers share one look: sentence case, fully rounded, the label in the fill's own
        // on-colour; a destructive confirmation reads "Delete" on the error colour.
        function test_answers_draw_their_label_in_the_fills_on_colour_data() {
            return [
                { tag: "confirm", file: "ConfirmDialog.qml", props: { message: "x" }, button: "confirmOk",
                  text: "OK", fill: "primary", content: "contentOnPrimary" },
                { tag: "destructive", file: "ConfirmDialog.qml", props: { message: "x", destructive: true },
                  button: "confirmOk", text: "Delete", fill: "error", content: "contentOnError" },
                { tag: "text input", file: "TextInputDialog.qml", props: { initialText: "" }, button: "textInputOk",
                  text: "OK", fill: "primary", content: "contentOnPrimary" },
                { tag: "error sheet", file: "MessageSheet.qml", kind: "sheet",
                  props: { buttonLabel: "Restart Server", errorStyle: true }, button: "messageSheetButton",
                  text: "Restart Server", fill: "error", content: "contentOnError" },
            ]
        }
        function test_answers_draw_their_label_in_the_fills_on_colour(data) {
            const view = open(data.kind || "dialog", data.file, data.props)
            const button = findChild(view, data.button)
            compare(button.text, data.text)
            compare(button.font.capitalization, Font.MixedCase)
            verify(Qt.colorEqual(button.background.color, Colors[data.fill]), "fill " + button.background.color)
            verify(Qt.colorEqual(button.contentItem.color, Colors[data.content]), "label " + button.contentItem.color)
            compare(button.background.radius, button.background.height / 2)
        }

        function test_sheets_darken_the_page_behind() {
            const sheet = open("sheet", "MessageSheet.qml", { buttonLabel: "Restart Server" })
            const scrim = sheet.Overlay.modal
            verify(scrim, "a scrim of the sheet's own")
            tryVerify(function() { const c = sheet.parent.children; for (let i = 0; i < c.length; ++i)
                                       if (c[i].objectName === "scrim" && c[i].visible
                                           && Qt.colorEqual(c[i].color, Qt.rgba(0, 0, 0, 0.32))) return true
                                   return false }, 1000, "the dark scrim lies over the page")
        }

        function test_confirm_dialog_dismissed_gives_no_result() {
            const dialog = open("dialog", "ConfirmDialog.qml", { titleText: "Delete?", message: "x" })
            mouseClick(root, 5, 5)  // outside
            tryCompare(root.children[0], "visible", true)
            tryVerify(function() { return answered === 1 })
            compare(result, undefined)
            compare(Navigator.depth, 0)
        }

        function test_escape_closes_the_topmost_route_without_a_result() {
            open("dialog", "ConfirmDialog.qml", { titleText: "Q", message: "x" })
            verify(Navigator.maybePop())
            compare(answered, 1)
            compare(result, undefined)
            verify(!Navigator.maybePop())  // home stays
        }

        function test_text_input_dialog_trims_data() {
            return [ { tag: "name", text: "  Office PC  ", expected: "Office PC" },
                     { tag: "spaces only", text: "   ", expected: "" } ]
        }
        function test_text_input_dialog_trims(data) {
            const dialog = open("dialog", "TextInputDialog.qml", { titleText: "Name", initialText: data.text })
            mouseClick(findChild(dialog, "textInputOk"))
            compare(result, data.expected)
        }

        function test_text_input_dialog_cancel_and_enter() {
            let dialog = open("dialog", "TextInputDialog.qml", { titleText: "Name", initialText: "a" })
            mouseClick(findChild(dialog, "textInputCancel"))
            compare(result, undefined)
            dialog = open("dialog", "TextInputDialog.qml", { titleText: "Name", initialText: "b " })
            const field = findChild(dialog, "textInputField")
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(result, "b")
        }

        function test_message_sheet_button_answers_true() {
            const sheet = open("sheet", "MessageSheet.qml",
                               { title: "Server Error", subtitle: "Other devices cannot connect.",
                                 buttonLabel: "Restart Server", errorStyle: true })
            // At the bottom, at most 440 wide, centred.
            compare(sheet.width, 440)
            compare(sheet.x, (root.width - 440) / 2)
            mouseClick(findChild(sheet, "messageSheetButton"))
            compare(result, true)
        }

        function test_message_sheet_dismissed_gives_no_result() {
            const sheet = open("sheet", "MessageSheet.qml", { title: "T", subtitle: "S", buttonLabel: "B" })
            sheet.close()
            tryVerify(function() { return answered === 1 })
            compare(result, undefined)
        }

        function test_pushed_pages_stack_and_pop() {
            const id = Navigator.pushPage("qrc:/qt/qml/Calvane/AboutPage.qml", { showAppBar: true },
                                          function(r) { result = r; answered += 1 })
            compare(host.stack.depth, 2)
            const page = host.viewOf(id)
            tryCompare(host.stack, "busy", false)
            findChild(page, "backButton").clicked()
            compare(answered, 1)
            tryCompare(host.stack, "depth", 1)
        }

        function test_a_page_asked_to_fade_fades_in_and_out_without_moving() {
            const id = Navigator.pushPage("qrc:/qt/qml/Calvane/AboutPage.qml",
                                          { showAppBar: true, pageTransition: "fade" })
            const page = host.viewOf(id)
            verify(page, "the page opens although it has no property of that name")
            // Half-way through the 300 ms fade it stands in place, partly transparent.
            wait(150)
            verify(host.stack.busy)
            compare(page.x, 0)
            verify(page.opacity > 0 && page.opacity < 1, "opacity " + page.opacity)
            tryCompare(host.stack, "busy", false)
            compare(page.opacity, 1)
            Navigator.popRoute(id)
            wait(150)
            compare(page.x, 0)
            verify(page.opacity < 1, "opacity " + page.opacity)
            tryCompare(host.stack, "depth", 1)
        }
    }
}
