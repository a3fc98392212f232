#pragma once

#include <QMarginsF>
#include <QString>

#include <functional>
#include <optional>

namespace calvane {

struct SnackBarAction {
  QString label;
  std::function<void()> onPressed;
};

// Colours are named by their role in the current colour scheme; the host resolves them.
enum class SnackBarColor { defaultColor, error, onError };

struct SnackBarOptions {
  QString message;
  std::optional<SnackBarAction> action;
  int iconCodePoint = 0;
  std::optional<QMarginsF> margin;  // given: the bar floats; absent: fixed to the bottom edge
  bool showCloseIcon = false;
  SnackBarColor contentColor = SnackBarColor::defaultColor;
  SnackBarColor backgroundColor = SnackBarColor::defaultColor;
  int durationMs = 4000;
};

constexpr int kErrorSnackBarIcon = 0xF02A0;
constexpr int kInfoSnackBarIcon = 0xF128;

// Where snack bars appear: the window's host, installed by the user interface. Until one is
// installed, notices are only logged. A new bar replaces the one showing, at once.
class SnackBarHost {
 public:
  virtual ~SnackBarHost() = default;
  virtual void show(const SnackBarOptions& options) = 0;
};

void setSnackBarHost(SnackBarHost* host);
SnackBarHost* snackBarHost();

void showSnackBar(const SnackBarOptions& options);
void showErrorSnackBar(const QString& message, std::optional<QMarginsF> margin = std::nullopt,
                       std::optional<SnackBarAction> action = std::nullopt);
void showInfoSnackBar(const QString& message, std::optional<QMarginsF> margin = std::nullopt,
                      std::optional<SnackBarAction> action = std::nullopt);

}  // namespace calvane
