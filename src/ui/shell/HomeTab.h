#pragma once

#include <QString>

#include <array>
#include <memory>
#include <optional>

#include "state/Container.h"
#include "state/Notifier.h"

namespace calvane {

// The tabs of the home page; the index is the page's position in the home page view.
enum class HomeTab { capture, gallery, devices, settings, about };

inline constexpr std::array<HomeTab, 5> kAllHomeTabs = {HomeTab::capture, HomeTab::gallery, HomeTab::devices,
                                                        HomeTab::settings, HomeTab::about};

constexpr int homeTabIndex(HomeTab tab) { return static_cast<int>(tab); }
std::optional<HomeTab> homeTabFromIndex(int index);
QString homeTabName(HomeTab tab);      // "capture"
QString toString(HomeTab tab);         // "HomeTab.capture"
QString homeTabLabelKey(HomeTab tab);  // the catalog key of the tab's label
QString homeTabLabel(HomeTab tab);     // the label in the current language
QString homeTabIcon(HomeTab tab);      // icon meanings (MaterialIcons)
QString homeTabSelectedIcon(HomeTab tab);

struct SetHomeTabAction {
  HomeTab tab;
};

// The current home tab; capture at first. Changed only by SetHomeTabAction.
class HomeTabNotifier : public state::Notifier<HomeTab> {
 public:
  HomeTabNotifier() : state::Notifier<HomeTab>(HomeTab::capture) {}
  void dispatch(SetHomeTabAction action) { setState(action.tab); }
};

inline void dispatchSetHomeTab(HomeTabNotifier& notifier, SetHomeTabAction action) { notifier.dispatch(action); }

inline const state::Provider<HomeTabNotifier> homeTabProvider{
    "homeTabProvider", [](state::Container&) { return std::make_shared<HomeTabNotifier>(); }};

}  // namespace calvane
