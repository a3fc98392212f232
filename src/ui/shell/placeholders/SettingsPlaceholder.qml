import QtQuick
import Calvane

TabPlaceholder {
    objectName: "settingsPlaceholder"
    screenName: { Tr.revision; return Tr.text("settings") }
}
