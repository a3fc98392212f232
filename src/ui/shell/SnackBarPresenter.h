#pragma once

#include <QtQml/qqml.h>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

#include "common/SnackBar.h"

class QJSEngine;
class QQmlEngine;

namespace calvane {

// The window's snack-bar host: holds the one bar that shows, replaces it at once when a new one
// comes, and hides it when its duration runs out (also when it carries an action). SnackBarView.qml
// draws whatever this object holds; the timing lives here so it does not depend on a view.
class SnackBarPresenter : public QObject, public SnackBarHost {
  Q_OBJECT
  Q_PROPERTY(bool visible READ visible NOTIFY changed)
  Q_PROPERTY(int serial READ serial NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(QString iconGlyph READ iconGlyph NOTIFY changed)
  Q_PROPERTY(bool hasAction READ hasAction NOTIFY changed)
  Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
  Q_PROPERTY(bool showCloseIcon READ showCloseIcon NOTIFY changed)
  Q_PROPERTY(bool floating READ floating NOTIFY changed)
  Q_PROPERTY(qreal marginLeft READ marginLeft NOTIFY changed)
  Q_PROPERTY(qreal marginTop READ marginTop NOTIFY changed)
  Q_PROPERTY(qreal marginRight READ marginRight NOTIFY changed)
  Q_PROPERTY(qreal marginBottom READ marginBottom NOTIFY changed)
  // "default", "error" or "onError": colour roles the view resolves against the current scheme.
  Q_PROPERTY(QString contentRole READ contentRole NOTIFY changed)
  Q_PROPERTY(QString backgroundRole READ backgroundRole NOTIFY changed)
  Q_PROPERTY(int durationMs READ durationMs NOTIFY changed)
  // The drawn bar's height, told by the view, so that controls on the bottom edge (the floating button)
  // can move out of its way.
  Q_PROPERTY(qreal barHeight READ barHeight WRITE setBarHeight NOTIFY barHeightChanged)
  // Room kept free below a fixed bar: the compact home page's bottom bar, which a notice must not hide.
  Q_PROPERTY(qreal bottomInset READ bottomInset WRITE setBottomInset NOTIFY bottomInsetChanged)
  // While the pointer rests on the bar its time stands still (the view tells).
  Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY heldChanged)

 public:
  explicit SnackBarPresenter(QObject* parent = nullptr);
  ~SnackBarPresenter() override;

  // Installs this presenter as the process's snack-bar host until it is destroyed.
  void install();

  void show(const SnackBarOptions& options) override;

  // The action's button: runs the callback, then hides the bar.
  Q_INVOKABLE void triggerAction();
  // Close icon or swipe: hides the bar when it is still the one with `serial`.
  Q_INVOKABLE void dismiss(int serial);
  // QML shows snack bars through the same door as C++ (info: false = error style).
  Q_INVOKABLE void showInfo(const QString& message);
  Q_INVOKABLE void showError(const QString& message);

  bool visible() const { return m_visible; }
  int serial() const { return m_serial; }
  QString message() const { return m_options.message; }
  QString iconGlyph() const;
  bool hasAction() const { return m_options.action.has_value(); }
  QString actionLabel() const { return m_options.action ? m_options.action->label : QString(); }
  bool showCloseIcon() const { return m_options.showCloseIcon; }
  bool floating() const { return m_options.margin.has_value(); }
  qreal marginLeft() const { return m_options.margin ? m_options.margin->left() : 0; }
  qreal marginTop() const { return m_options.margin ? m_options.margin->top() : 0; }
  qreal marginRight() const { return m_options.margin ? m_options.margin->right() : 0; }
  qreal marginBottom() const { return m_options.margin ? m_options.margin->bottom() : 0; }
  QString contentRole() const;
  QString backgroundRole() const;
  // How long the bar shows: its own duration, but a bar with an action stays long enough to reach it.
  int durationMs() const;
  // What is left of that time; the whole of what was left while held.
  int remainingMs() const;
  qreal barHeight() const { return m_barHeight; }
  void setBarHeight(qreal height);
  qreal bottomInset() const { return m_bottomInset; }
  void setBottomInset(qreal inset);
  bool held() const { return m_held; }
  // The shown bar's time stands still: the pointer rests on a bar with an action.
  bool holding() const { return m_held && m_options.action.has_value(); }
  void setHeld(bool held);

  static constexpr int kMinimumActionDurationMs = 10000;

 Q_SIGNALS:
  void changed();
  void barHeightChanged();
  void bottomInsetChanged();
  void heldChanged();

 private:
  void hide();

  SnackBarOptions m_options;
  bool m_visible = false;
  int m_serial = 0;
  QTimer m_timer;
  bool m_installed = false;
  qreal m_barHeight = 0;
  qreal m_bottomInset = 0;
  bool m_held = false;
  int m_remainingWhileHeld = 0;
};

// "SnackBars" in QML: the shell's presenter (the engine's scope). A wrapper, since Qt 6.4 makes a default-constructible singleton with its
// constructor and never calls the type's own create().
struct SnackBarPresenterSingleton {
  Q_GADGET
  QML_FOREIGN(calvane::SnackBarPresenter)
  QML_NAMED_ELEMENT(SnackBars)
  QML_SINGLETON

 public:
  static SnackBarPresenter* create(QQmlEngine* engine, QJSEngine* js);
};

}  // namespace calvane
