#pragma once

#include <QObject>

namespace calvane {

// Return and Enter press the focused button as Space does, when it shows its focus ring: Qt Quick's
// buttons take Space only, while every desktop presses the focused button with Enter. The key is handed to the button as Space, so a
// button clicks on its release, shows itself pressed meanwhile, and a checkable one toggles.
class ReturnPressesButtons : public QObject {
 public:
  using QObject::QObject;
  // Once per application; later calls do nothing.
  static void install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Logs where the keyboard goes ("Keyboard at: <name>", the nearest named item), so that scripted runs
// that drive the window by keys alone can wait for each stop as a user waits to see its ring.
class KeyboardFocusLog : public QObject {
 public:
  using QObject::QObject;
  // Once per application; later calls do nothing.
  static void install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace calvane
