import QtQuick
import QtQuick.Controls
import Calvane

// Where the keyboard is: a ring in the primary colour around the control that Tab or an arrow key
// reached. Declared inside the control it rings. A control's own visualFocus leaves out focus from a
// click, as a text field's focus reason does; a plain item has only activeFocus.
Rectangle {
    id: ring
    objectName: "focusRing"
    property Item target: parent
    property real gap: 3
    property real cornerRadius: 12
    readonly property bool shown: !!target && target.enabled
                                  && (target.visualFocus !== undefined ? target.visualFocus
                                      : target.focusReason !== undefined ? target.activeFocus && fromKeys(target.focusReason)
                                      : target.activeFocus)
    function fromKeys(reason) {
        return reason === Qt.TabFocusReason || reason === Qt.BacktabFocusReason || reason === Qt.ShortcutFocusReason
    }
    x: -gap
    y: -gap
    width: target ? target.width + 2 * gap : 0
    height: target ? target.height + 2 * gap : 0
    z: 100
    radius: cornerRadius + gap
    color: "transparent"
    border.width: 2
    border.color: Colors.primary
    visible: shown
}
