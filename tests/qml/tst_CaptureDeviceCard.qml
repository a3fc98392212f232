import QtQuick
import QtTest
import Calvane

// A device card with long peer texts: every line ends in an ellipsis inside the card instead of
// running past its edge.
Item {
    id: root
    width: 500
    height: 300

    Component {
        id: cardComponent
        CaptureDeviceCard {
            width: 360
            title: "A computer with a very long name that no card is wide enough to show"
            modelText: "Linux 6.1.0-13-amd64 (Debian GNU/Linux 12 bookworm) on a long machine model"
            address: "192.168.100.200"
        }
    }

    TestCase {
        name: "CaptureDeviceCard"
        when: windowShown

        function withText(item, text) {
            if (item.text === text) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = withText(item.children[i], text)
                if (found) return found
            }
            return null
        }

        function test_long_texts_end_inside_the_card_data() {
            return [
                { tag: "long model", model: "Linux 6.1.0-13-amd64 (Debian GNU/Linux 12 bookworm) on a long machine model", address: "192.168.100.200" },
                { tag: "long model and address", model: "Windows 11 Pro for Workstations on a very long model name", address: "fd00:1234:5678:9abc:def0:1234:5678:9abc" },
                { tag: "short texts", model: "Linux", address: "10.0.0.2" }
            ]
        }

        function test_long_texts_end_inside_the_card(data) {
            const card = createTemporaryObject(cardComponent, root, { modelText: data.model, address: data.address })
            verify(card)
            waitForRendering(card)
            for (const text of [card.title, data.model, data.address]) {
                const label = withText(card, text)
                verify(label, text)
                const right = label.mapToItem(card, label.width, 0).x
                verify(right <= card.width - 16, text + " ends at " + right + " inside " + card.width)
                verify(label.visible && label.width > 0, text + " is shown")
            }
            if (data.tag === "short texts") {
                verify(!withText(card, data.model).truncated, "a short model is shown whole")
                verify(!withText(card, data.address).truncated, "a short address is shown whole")
            } else {
                verify(withText(card, data.model).truncated, "the long model ends in an ellipsis")
            }
        }
    }
}
