/*
 * Layout arithmetic, text shortening and keyboard focus for the screens, as free functions that
 * C++ calls directly and UiHelpers passes on to QML. Widths go in as plain numbers and come out as
 * a column width with its side insets; only the focus functions change the items they are given.
 */
#include "ui/controls/SharedControls.h"

#include <algorithm>
#include <cmath>

#include "i18n/LocaleSettings.h"

namespace calvane {

CenteredContentLayout centeredContentLayout(double availableWidth, QMarginsF viewPadding) {
  double content = kMaxContentWidth;
  // An infinite or NaN width leaves the content at 500, so the insets are then just the view's
  // padding.
  if (std::isfinite(availableWidth)) {
    content = std::max(0.0, availableWidth - viewPadding.left() - viewPadding.right());
  }
  CenteredContentLayout layout;
  layout.width = std::min(content, kMaxContentWidth);
  // Splits the spare width evenly. With 800 available and a left padding of 20, content is 780,
  // width 500 and half 140, so the insets are 160 and 140 and the three add up to 800 again.
  const double half = std::max(0.0, (content - layout.width) / 2);
  layout.leftInset = viewPadding.left() + half;
  layout.rightInset = viewPadding.right() + half;
  return layout;
}

QMarginsF centeredContentPadding(const CenteredContentLayout& layout, double extra, double minSide, double top,
                                 double bottom) {
  // The minimum replaces a smaller inset, while the extra is added after it: inset 0, minimum 16
  // and extra 8 give 24.
  return QMarginsF(std::max(layout.leftInset, minSide) + extra, top, std::max(layout.rightInset, minSide) + extra,
                   bottom);
}

bool isCompactWidth(double width) { return !std::isnan(width) && width < kCompactBreakpoint; }

QString truncateWithEllipsis(const QString& text) {
  if (text.size() < 33) return text;
  // 29 characters and three dots make 32, the longest length that is returned unshortened.
  return text.left(29) + QStringLiteral("...");
}

QString deviceTypeLabel(DeviceType type) {
  const QStringList names = LocaleSettings::instance().currentTranslations()->deviceTypeNames();
  const int index = deviceTypeIndex(type);
  // A translation that lists fewer names than there are types falls back to the type's own name.
  return index < names.size() ? names.at(index) : deviceTypeName(type);
}

void giveFocus(QQuickItem* item, Qt::FocusReason reason) {
  if (!item) return;
  item->forceActiveFocus(reason);
  // An item that had the focus already keeps the reason it got it for (Qt sends no second focus-in):
  // controls and text fields take the new one as their property.
  if (item->hasActiveFocus() && item->metaObject()->indexOfProperty("focusReason") >= 0)
    item->setProperty("focusReason", QVariant::fromValue(reason));
}

void UiHelpers::focusNeighbour(QQuickItem* item, bool forward, const QString& marker) const {
  if (!item) return;
  const QByteArray name = marker.toUtf8();
  const auto marked = [&](QQuickItem* candidate) {
    return candidate->isVisible() && candidate->isEnabled() && candidate->property(name.constData()).toBool();
  };
  // The chain wraps round: a marked item met there comes from the other end of the list.
  const auto before = [&](QQuickItem* a, QQuickItem* b) {
    // Scene coordinates make items with different parents comparable; the order is by row, then by
    // column within a row.
    const QPointF pa = a->mapToScene(QPointF(0, 0)), pb = b->mapToScene(QPointF(0, 0));
    return pa.y() < pb.y() || (pa.y() == pb.y() && pa.x() < pb.x());
  };
  QQuickItem* at = item;
  // The bound ends the walk even if the chain never leads back to the item; a marked item further
  // than 200 steps away is not reached.
  for (int step = 0; step < 200; ++step) {
    at = at->nextItemInFocusChain(forward);
    if (!at || at == item) return;
    if (!marked(at)) continue;
    // Going forward from an entry at y 300, a marked item at y 0 can only come from wrapping, so
    // the focus stays.
    if (forward ? before(at, item) : before(item, at)) return;
    giveFocus(at, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return;
  }
}

QVariantMap UiHelpers::centeredLayout(double availableWidth, double leftPadding, double rightPadding) const {
  const auto layout = centeredContentLayout(availableWidth, QMarginsF(leftPadding, 0, rightPadding, 0));
  return {{QStringLiteral("width"), layout.width},
          {QStringLiteral("leftInset"), layout.leftInset},
          {QStringLiteral("rightInset"), layout.rightInset}};
}

QString UiHelpers::deviceTypeName(int index) const {
  const auto type = deviceTypeFromIndex(index);
  return type ? deviceTypeLabel(*type) : QString();
}

}  // namespace calvane
