import QtQuick
import Calvane

TabPlaceholder {
    objectName: "galleryPlaceholder"
    screenName: { Tr.revision; return Tr.text("gallery") }
}
