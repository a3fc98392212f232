/*
 * Lets tests drive code that needs a WindowManager without a real window. Commands pass through
 * record(), which throws for a name in `failing` before it logs, so a failed call leaves neither a
 * log entry nor a state change. Tests may also set the public fields directly, which bypasses both
 * the log and the signals.
 */
#pragma once

#include <QStringList>

#include "platform/WindowManager.h"

namespace calvane::test {

// A window that only remembers: every call is recorded in `calls`, states change as a real window's
// would, and `failing` names calls that throw WindowManagerError. Emit the signals to play the user.
class FakeWindowManager : public WindowManager {
 public:
  explicit FakeWindowManager(QList<DisplayInfo> screens = {{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), true}})
      : screens(std::move(screens)) {}

  void setMinimumSize(QSize size) override {
    record("setMinimumSize");
    minimumSize = size;
  }
  QRect bounds() const override {
    // Can fail on request like the commands, but is not logged, so reading the frame does not
    // disturb an expected call list.
    check("bounds");
    return frame;
  }
  void setSize(QSize size) override {
    record("setSize");
    frame.setSize(size);
  }
  void setPosition(QPoint position) override {
    record("setPosition");
    frame.moveTopLeft(position);
  }
  void show() override {
    record("show");
    visible = true;
    minimized = false;
    focused = true;
  }
  void hide() override {
    record("hide");
    visible = false;
    focused = false;
  }
  void focus() override {
    record("focus");
    focused = true;
  }
  void minimize() override {
    record("minimize");
    // A minimized window still counts as visible, even if it was hidden before; check
    // isMinimized() as well.
    visible = true;
    minimized = true;
    focused = false;
  }
  bool isVisible() const override { return visible; }
  bool isMinimized() const override { return minimized; }
  bool isFocused() const override { return focused; }
  std::optional<bool> isOnTop() const override { return onTop; }
  void setPreventClose(bool prevent) override {
    record("setPreventClose");
    preventClose = prevent;
  }
  bool isPreventClose() const override { return preventClose; }
  // Only logged: the state fields stay as they were and the object lives on.
  void destroy() override { record("destroy"); }
  void setFrameDark(bool dark) override {
    record("setFrameDark");
    frameDark = dark;
  }
  QList<DisplayInfo> displays() const override { return screens; }

  // The user dragged the window to `position` (or resized it to `size`).
  void userMoves(QPoint position) {
    // The frame changes before the signal, so a slot that calls bounds() sees the new position.
    frame.moveTopLeft(position);
    Q_EMIT moved();
  }
  void userResizes(QSize size) {
    frame.setSize(size);
    Q_EMIT resized();
  }

  QList<DisplayInfo> screens;
  QRect frame{0, 0, 640, 480};
  QSize minimumSize;
  bool visible = true;
  bool minimized = false;
  bool focused = true;
  std::optional<bool> onTop;
  bool preventClose = false;
  bool frameDark = false;
  // Entries must match the method name exactly, such as "setSize". Getters that skip check(), such
  // as isVisible(), cannot be made to fail.
  QStringList failing;
  QStringList calls;

 private:
  void check(const char* name) const {
    if (failing.contains(QLatin1String(name))) throw WindowManagerError(std::string(name) + " failed");
  }
  void record(const char* name) {
    check(name);
    calls << QLatin1String(name);
  }
};

}  // namespace calvane::test
