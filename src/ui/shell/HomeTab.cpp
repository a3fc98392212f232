/*
 * Converts between tab positions, tabs and the strings made from them. The name from homeTabName
 * is the root of the catalog key, both icon names and the log text, so renaming a tab there
 * changes them all.
 */
#include "ui/shell/HomeTab.h"

#include "i18n/LocaleSettings.h"

namespace calvane {

std::optional<HomeTab> homeTabFromIndex(int index) {
  // Checked before the cast, since a negative index would turn into a huge unsigned one.
  if (index < 0 || index >= static_cast<int>(kAllHomeTabs.size())) return std::nullopt;
  return kAllHomeTabs[static_cast<std::size_t>(index)];
}

QString homeTabName(HomeTab tab) {
  switch (tab) {
    case HomeTab::capture:
      return QStringLiteral("capture");
    case HomeTab::gallery:
      return QStringLiteral("gallery");
    case HomeTab::devices:
      return QStringLiteral("devices");
    case HomeTab::settings:
      return QStringLiteral("settings");
    case HomeTab::about:
      return QStringLiteral("about");
  }
  // Reached only by a value outside the enumerators.
  return {};
}

QString toString(HomeTab tab) { return QStringLiteral("HomeTab.") + homeTabName(tab); }

// The catalog's keys carry the tabs' names.
QString homeTabLabelKey(HomeTab tab) { return homeTabName(tab); }

QString homeTabLabel(HomeTab tab) {
  return LocaleSettings::instance().currentTranslations()->text(homeTabLabelKey(tab));
}

QString homeTabIcon(HomeTab tab) { return homeTabName(tab); }
// For the gallery tab this gives "gallerySelected".
QString homeTabSelectedIcon(HomeTab tab) { return homeTabName(tab) + QStringLiteral("Selected"); }

}  // namespace calvane
