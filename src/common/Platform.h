#pragma once

#include <initializer_list>

// GNU dialects (and moc, which runs with the compiler's GNU predefines) define `linux` as a macro,
// which would swallow the enumerator below.
#ifdef linux
#undef linux
#endif

namespace calvane {

enum class TargetPlatform { android, iOS, linux, macOS, windows };

constexpr TargetPlatform currentPlatform() {
#if defined(_WIN32)
  return TargetPlatform::windows;
#elif defined(__APPLE__)
  return TargetPlatform::macOS;
#else
  return TargetPlatform::linux;
#endif
}

constexpr bool checkPlatform(std::initializer_list<TargetPlatform> platforms) {
  for (auto p : platforms)
    if (p == currentPlatform()) return true;
  return false;
}

constexpr bool isDesktop() {
  return checkPlatform({TargetPlatform::linux, TargetPlatform::windows, TargetPlatform::macOS});
}
constexpr bool isDesktopPlatform() { return isDesktop(); }
constexpr bool isMobile() { return checkPlatform({TargetPlatform::android, TargetPlatform::iOS}); }

}  // namespace calvane
