#include "state/Container.h"

namespace calvane::state {

namespace {
Container* g_global = nullptr;
}

Container::Container(std::vector<Override> overrides) {
  for (auto& ov : overrides) m_overrides[ov.key] = std::move(ov.create);
}

Container::~Container() {
  if (g_global == this) g_global = nullptr;
  m_values.clear();
  // Later values may depend on earlier ones: release them newest first.
  while (!m_order.empty()) m_order.pop_back();
}

Container* Container::global() { return g_global; }

void Container::setGlobal(Container* container) { g_global = container; }

}  // namespace calvane::state
