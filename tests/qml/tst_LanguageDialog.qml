import QtQuick
import QtQuick.Controls
import QtTest
import Calvane

// The language dialog: the system entry and the 22 languages, the stored one checked; a choice closes it.
Item {
    id: root
    width: 800
    height: 700

    NavigatorHost {
        id: host
        anchors.fill: parent
        home: Component { Item {} }
    }

    TestCase {
        name: "LanguageDialog"
        when: windowShown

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
            const id = Navigator.showDialog("qrc:/qt/qml/Calvane/LanguageDialog.qml", {})
            const view = host.viewOf(id)
            verify(view, "language dialog")
            tryCompare(view, "opened", true)
            return view
        }

        function test_entries_and_a_choice() {
            let dialog = open()
            const system = inBody(dialog, "language_system")
            verify(system)
            compare(system.text, "System")
            verify(system.checked)
            verify(inBody(dialog, "editTranslationButton").visible)
            // Every language carries a name: its own, or its tag while its table loads.
            const tags = ["en", "ar", "cs", "de", "el", "es", "fi", "fr", "id", "it", "ja", "ko", "nl", "pl",
                          "pt", "ro", "ru", "sv", "tr", "uk", "zh-Hans", "zh-Hant"]
            for (let i = 0; i < tags.length; ++i) {
                const entry = inBody(dialog, "language_" + tags[i])
                verify(entry, tags[i])
                verify(entry.text.length > 0, tags[i])
            }
            tryCompare(inBody(dialog, "language_de"), "text", "Deutsch")
            tryCompare(inBody(dialog, "language_ar"), "text", "العربية")

            mouseClick(inBody(dialog, "language_de"))
            tryCompare(Navigator, "depth", 0)

            dialog = open()
            tryVerify(function() { return inBody(dialog, "language_de").checked })
            verify(!inBody(dialog, "language_system").checked)
            mouseClick(inBody(dialog, "language_system"))
            tryCompare(Navigator, "depth", 0)
        }

        function test_cancel_changes_nothing() {
            const dialog = open()
            mouseClick(inBody(dialog, "languageCancel"))
            tryCompare(Navigator, "depth", 0)
            const again = open()
            verify(inBody(again, "language_system").checked)
        }
    }
}
