#pragma once

#include <QtQml/qqmlregistration.h>
#include <QMarginsF>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>

#include "model/DeviceType.h"

namespace calvane {

inline constexpr double kCompactBreakpoint = 700;  // narrower windows get the compact layout
inline constexpr double kMaxContentWidth = 500;

// Content centred in the free width, never wider than 500, with the system insets on their sides.
struct CenteredContentLayout {
  double width = 0;
  double leftInset = 0;
  double rightInset = 0;
  bool operator==(const CenteredContentLayout&) const = default;
};

CenteredContentLayout centeredContentLayout(double availableWidth, QMarginsF viewPadding = {});
// left = max(leftInset, minSide) + extra, right likewise; top and bottom as given.
QMarginsF centeredContentPadding(const CenteredContentLayout& layout, double extra, double minSide = 0,
                                 double top = 0, double bottom = 0);
// A width that is not a number is not compact.
bool isCompactWidth(double width);
// 33 characters or more: the first 29 and "...".
QString truncateWithEllipsis(const QString& text);
// The type's name in the current language.
QString deviceTypeLabel(DeviceType type);
// Gives `item` the keyboard for `reason`, and tells a control that already had it the new reason, so
// that its focus ring shows (or hides) as that reason says.
void giveFocus(QQuickItem* item, Qt::FocusReason reason);

// The same helpers for QML (the "Ui" singleton).
class UiHelpers : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Ui)
  QML_SINGLETON
  Q_PROPERTY(double compactBreakpoint READ compactBreakpoint CONSTANT)

 public:
  using QObject::QObject;
  double compactBreakpoint() const { return kCompactBreakpoint; }
  Q_INVOKABLE bool isCompact(double width) const { return isCompactWidth(width); }
  // {width, leftInset, rightInset}
  Q_INVOKABLE QVariantMap centeredLayout(double availableWidth, double leftPadding = 0, double rightPadding = 0) const;
  Q_INVOKABLE QString truncate(const QString& text) const { return truncateWithEllipsis(text); }
  Q_INVOKABLE QString deviceTypeName(int index) const;
  Q_INVOKABLE void giveFocus(QQuickItem* item, int reason) const {
    calvane::giveFocus(item, static_cast<Qt::FocusReason>(reason));
  }
  // Puts `item` just before its sibling among their parent's children, where Tab meets it first.
  Q_INVOKABLE void putBefore(QQuickItem* item, QQuickItem* sibling) const {
    if (item && sibling && item != sibling && item->parentItem() == sibling->parentItem()) item->stackBefore(sibling);
  }
  // Gives the keyboard, as an arrow key does, to the next (or previous) item of Tab's chain that
  // carries the property `marker` set true: the neighbouring entry of a list whose entries hold
  // buttons of their own. Nothing moves past the first or last such item.
  Q_INVOKABLE void focusNeighbour(QQuickItem* item, bool forward, const QString& marker) const;
};

}  // namespace calvane
