#include "ui/controls/SharedControls.h"

#include <algorithm>
#include <cmath>

#include "i18n/LocaleSettings.h"

namespace calvane {

CenteredContentLayout centeredContentLayout(double availableWidth, QMarginsF viewPadding) {
  double content = kMaxContentWidth;
  if (std::isfinite(availableWidth)) {
    content = std::max(0.0, availableWidth - viewPadding.left() - viewPadding.right());
  }
  CenteredContentLayout layout;
  layout.width = std::min(content, kMaxContentWidth);
  const double half = std::max(0.0, (content - layout.width) / 2);
  layout.leftInset = viewPadding.left() + half;
  layout.rightInset = viewPadding.right() + half;
  return layout;
}

QMarginsF centeredContentPadding(const CenteredContentLayout& layout, double extra, double minSide, double top,
                                 double bottom) {
  return QMarginsF(std::max(layout.leftInset, minSide) + extra, top, std::max(layout.rightInset, minSide) + extra,
                   bottom);
}

bool isCompactWidth(double width) { return !std::isnan(width) && width < kCompactBreakpoint; }

QString truncateWithEllipsis(const QString& text) {
  if (text.size() < 33) return text;
  return text.left(29) + QStringLiteral("...");
}

QString deviceTypeLabel(DeviceType type) {
  const QStringList names = LocaleSettings::instance().currentTranslations()->deviceTypeNames();
  const int index = deviceTypeIndex(type);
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
