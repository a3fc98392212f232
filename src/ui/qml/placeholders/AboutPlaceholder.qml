import QtQuick
import Calvane
import Calvane.Native

TabPlaceholder {
    objectName: "aboutPlaceholder"
    screenName: { Tr.revision; return Tr.text("about") }
}
