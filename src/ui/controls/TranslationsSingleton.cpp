/*
 * Gives QML the translation provider from its engine's scope, with a warning if absent.
 */
#include "ui/controls/TranslationsSingleton.h"

#include "ui/controls/QmlScope.h"

namespace calvane {

TranslationProvider* TranslationsSingleton::create(QQmlEngine*, QJSEngine* js) {
  return scopeSingleton(qmlScopeOf(js).translations, "Tr");
}

}  // namespace calvane
