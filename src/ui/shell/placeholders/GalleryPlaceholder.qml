import QtQuick
import Calvane
import Calvane.Native

TabPlaceholder {
    objectName: "galleryPlaceholder"
    screenName: { Tr.revision; return Tr.text("gallery") }
}
