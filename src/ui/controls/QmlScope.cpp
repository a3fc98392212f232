/*
 * Keeps one scope per QML engine in a named child object of that engine: setting a scope creates
 * the child or overwrites what it holds, and reading looks for it among the engine's children.
 * Controllers and singletons get their objects through that same lookup.
 */
#include "ui/controls/QmlScope.h"

#include <QQmlEngine>

#include "common/Log.h"

namespace calvane {

namespace {
const Logger kLog(QStringLiteral("Qml"));
const QString kHolderName = QStringLiteral("calvaneQmlScope");

// Lives as a child of its engine, so a scope never outlives the engine it belongs to.
class ScopeHolder : public QObject {
 public:
  explicit ScopeHolder(QObject* engine) : QObject(engine) { setObjectName(kHolderName); }
  QmlScope scope;
};

ScopeHolder* holderOf(const QObject* engine) {
  if (!engine) return nullptr;
  for (auto* child : engine->children()) {
    // ScopeHolder has no Q_OBJECT macro, so qobject_cast cannot be used; the name picks the child
    // and dynamic_cast confirms its type.
    if (child->objectName() == kHolderName) return dynamic_cast<ScopeHolder*>(child);
  }
  return nullptr;
}
}  // namespace

void setQmlScope(QQmlEngine& engine, const QmlScope& scope) {
  auto* holder = holderOf(&engine);
  if (!holder) holder = new ScopeHolder(&engine);
  holder->scope = scope;
}

QmlScope qmlScopeOf(const QJSEngine* engine) {
  const auto* holder = holderOf(engine);
  return holder ? holder->scope : QmlScope{};
}

// An object made outside QML has no engine; the null passes through the lookup and ends as an
// empty scope.
state::Container* containerOf(const QObject& object) { return qmlScopeOf(qmlEngine(&object)).container; }

QObject* scopeSingleton(QObject* object, const char* name) {
  if (!object) {
    kLog.warning(QStringLiteral("No %1 for this engine: its maker did not provide one").arg(QString::fromUtf8(name)));
    return nullptr;
  }
  QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
  return object;
}

}  // namespace calvane
