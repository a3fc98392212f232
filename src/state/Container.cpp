#include "state/Container.h"

namespace calvane::state {

Container::Container(std::vector<Override> overrides) {
  for (auto& ov : overrides) m_overrides[ov.key] = std::move(ov.create);
}

Container::~Container() {
  m_values.clear();
  // Later values may depend on earlier ones: release them newest first.
  while (!m_order.empty()) m_order.pop_back();
}

}  // namespace calvane::state
