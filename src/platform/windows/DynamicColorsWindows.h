#pragma once

#include <cstdint>
#include <optional>

namespace calvane::win {

// The user's accent colour as 0xFFRRGGBB: the personalisation setting when Windows has stored one,
// else the window-frame colorization colour. Absent when neither exists; throws std::runtime_error
// when the system refuses to answer.
std::optional<std::uint32_t> readSystemAccentColor();

// 0xAABBGGRR (how the registry stores the accent) to opaque 0xFFRRGGBB.
constexpr std::uint32_t argbFromAbgr(std::uint32_t abgr) {
  return 0xff000000u | ((abgr & 0xffu) << 16) | (abgr & 0xff00u) | ((abgr >> 16) & 0xffu);
}

}  // namespace calvane::win
