import QtQuick
import Calvane
import Calvane.Native

TabPlaceholder {
    objectName: "settingsPlaceholder"
    screenName: { Tr.revision; return Tr.text("settings") }
}
