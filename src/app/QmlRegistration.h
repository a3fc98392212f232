#pragma once

class QQmlEngine;

namespace calvane {

// Readies `engine` for the views: the resource import path (the module "Calvane" at
// qrc:/qt/qml/Calvane), the picture provider and the icon font. Every engine that loads views goes
// through here; it also keeps the module's type registration in the binary (see the .cpp). The maker
// of the engine then gives it its scope (ui/controls/QmlScope.h).
void prepareEngine(QQmlEngine& engine);

}  // namespace calvane
