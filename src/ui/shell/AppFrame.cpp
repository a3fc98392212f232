/*
 * Gives QML the App singleton held by the asking engine's own scope, never a global one.
 */
#include "ui/shell/AppFrame.h"

#include "ui/controls/QmlScope.h"

namespace calvane {

AppFrame* AppFrame::create(QQmlEngine*, QJSEngine* js) { return scopeSingleton(qmlScopeOf(js).app, "App"); }

}  // namespace calvane
