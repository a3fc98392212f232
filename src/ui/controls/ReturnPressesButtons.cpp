#include "ReturnPressesButtons.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include "common/Log.h"

namespace calvane {

void ReturnPressesButtons::install() {
  QCoreApplication* app = QCoreApplication::instance();
  static QPointer<QObject> installed;
  if (!app || installed) return;
  installed = new ReturnPressesButtons(app);
  app->installEventFilter(installed);
}

bool ReturnPressesButtons::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  // Shift+Enter and the like keep their own meaning.
  if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  auto* item = qobject_cast<QQuickItem*>(watched);
  // Only the item the window hands the key to first: a button that sees the key after a child left it
  // does not have the keyboard itself.
  if (!item || !item->window() || item->window()->activeFocusItem() != item || !item->isEnabled() ||
      !item->inherits("QQuickAbstractButton"))
    return false;
  // Only a button that shows its focus ring: one that took the keyboard from a click leaves Return to
  // what is around it (the editor's Done, a dialog's default answer), as before the click.
  if (!item->property("visualFocus").toBool()) return false;
  QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
  QCoreApplication::sendEvent(item, &space);
  return true;
}

void KeyboardFocusLog::install() {
  QCoreApplication* app = QCoreApplication::instance();
  static QPointer<QObject> installed;
  if (!app || installed) return;
  installed = new KeyboardFocusLog(app);
  app->installEventFilter(installed);
}

bool KeyboardFocusLog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::FocusIn) return false;
  auto* item = qobject_cast<QQuickItem*>(watched);
  if (!item || !item->window() || item->window()->activeFocusItem() != item) return false;
  QString name;
  for (QQuickItem* at = item; at && name.isEmpty(); at = at->parentItem()) name = at->objectName();
  if (name.isEmpty()) name = QString::fromLatin1(item->metaObject()->className());
  Logger(QStringLiteral("Keyboard")).fine(QStringLiteral("Keyboard at: ") + name);
  return false;
}

}  // namespace calvane
