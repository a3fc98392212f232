import QtQuick
import QtQuick.Controls
import QtTest
import Calvane

// The capture page built inside another view, as the home page builds it: the page's controller finds
// its container only once the page is complete, after this computer's card has read its texts.
Item {
    id: root
    width: 556
    height: 680

    CapturePage { id: page; anchors.fill: parent }

    TestCase {
        name: "CapturePage"
        when: windowShown

        function withText(item, text) {
            if (item.text === text) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = withText(item.children[i], text)
                if (found) return found
            }
            return null
        }

        function test_this_device_card_shows_its_model_and_name_inside_the_card() {
            const card = findChild(page, "thisDeviceCard")
            verify(card)
            verify(card.address.length > 0, "the device name")
            verify(card.modelText.length > 0, "the model")
            const shape = card.children[0]
            for (const text of [card.modelText, card.address]) {
                const label = withText(card, text)
                verify(label, text)
                const top = label.mapToItem(shape, 0, 0).y
                verify(top >= 0 && top + label.height <= shape.height, text + " lies inside the card")
            }
        }
    }
}
