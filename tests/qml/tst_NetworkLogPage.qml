import QtQuick
import QtQuick.Controls
import QtTest
import Calvane

// The network log and info page: an empty log, the info blocks and the reset's question.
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
        name: "NetworkLogPage"
        when: windowShown

        function cleanup() {
            Navigator.popToFirst()
            wait(500)
        }

        function test_log_tab_info_tab_and_reset_declined() {
            const id = Navigator.pushPage("qrc:/qt/qml/Calvane/NetworkLogPage.qml", {})
            const page = host.viewOf(id)
            verify(page, "network log page")
            // No discovery ran: "Empty", and nothing to copy or clear.
            tryCompare(findChild(page, "logEmpty"), "visible", true)
            compare(findChild(page, "logEmpty").text, "Empty")
            verify(!findChild(page, "copyLogButton").enabled)
            verify(!findChild(page, "clearLogButton").enabled)

            mouseClick(findChild(page, "infoTab"))
            tryCompare(findChild(page, "networkLogBody"), "currentIndex", 1)
            const ip = findChild(page, "infoValue1")
            verify(ip)
            compare(ip.line, "-")
            verify(findChild(page, "infoValue3").line.indexOf("Linux") === 0)
            verify(findChild(page, "infoValue2").line.length > 0)

            // Below the fold of the info tab: pressed as the keyboard would.
            findChild(page, "resetButton").clicked()
            tryCompare(Navigator, "depth", 2)
            const question = host.viewOf(Navigator.topRoute)
            tryCompare(question, "opened", true)
            compare(question.titleText, "Reset settings?")
            mouseClick(findChild(question, "confirmCancel"))
            tryCompare(Navigator, "depth", 1)
            verify(Navigator.isShown(id))
        }
    }
}
