#include "ui/settings/AccentColorController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

#include <array>
#include <exception>

#include "ui/controls/QmlScope.h"
#include "common/Log.h"
#include "common/SnackBar.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsNotifier.h"
#include "ui/theme/DynamicColors.h"
#include "ui/theme/Theme.h"

namespace calvane {

namespace {
const QString kLogger = QStringLiteral("AccentColor");

struct PaletteColor {
  const char* name;
  std::array<QRgb, 10> shades;  // 50, 100, 200 ... 900
  std::array<QRgb, 4> accents;  // A100, A200, A400, A700; 0 where the colour has none
};

// The Material design palette: ten shades of each colour and the four accents where it has them.
const std::array<PaletteColor, 19>& materialPalette() {
  static const std::array<PaletteColor, 19> colors = {{
      {"red", {0xFFEBEE, 0xFFCDD2, 0xEF9A9A, 0xE57373, 0xEF5350, 0xF44336, 0xE53935, 0xD32F2F, 0xC62828, 0xB71C1C},
       {0xFF8A80, 0xFF5252, 0xFF1744, 0xD50000}},
      {"pink", {0xFCE4EC, 0xF8BBD0, 0xF48FB1, 0xF06292, 0xEC407A, 0xE91E63, 0xD81B60, 0xC2185B, 0xAD1457, 0x880E4F},
       {0xFF80AB, 0xFF4081, 0xF50057, 0xC51162}},
      {"purple", {0xF3E5F5, 0xE1BEE7, 0xCE93D8, 0xBA68C8, 0xAB47BC, 0x9C27B0, 0x8E24AA, 0x7B1FA2, 0x6A1B9A, 0x4A148C},
       {0xEA80FC, 0xE040FB, 0xD500F9, 0xAA00FF}},
      {"deepPurple", {0xEDE7F6, 0xD1C4E9, 0xB39DDB, 0x9575CD, 0x7E57C2, 0x673AB7, 0x5E35B1, 0x512DA8, 0x4527A0, 0x311B92},
       {0xB388FF, 0x7C4DFF, 0x651FFF, 0x6200EA}},
      {"indigo", {0xE8EAF6, 0xC5CAE9, 0x9FA8DA, 0x7986CB, 0x5C6BC0, 0x3F51B5, 0x3949AB, 0x303F9F, 0x283593, 0x1A237E},
       {0x8C9EFF, 0x536DFE, 0x3D5AFE, 0x304FFE}},
      {"blue", {0xE3F2FD, 0xBBDEFB, 0x90CAF9, 0x64B5F6, 0x42A5F5, 0x2196F3, 0x1E88E5, 0x1976D2, 0x1565C0, 0x0D47A1},
       {0x82B1FF, 0x448AFF, 0x2979FF, 0x2962FF}},
      {"lightBlue", {0xE1F5FE, 0xB3E5FC, 0x81D4FA, 0x4FC3F7, 0x29B6F6, 0x03A9F4, 0x039BE5, 0x0288D1, 0x0277BD, 0x01579B},
       {0x80D8FF, 0x40C4FF, 0x00B0FF, 0x0091EA}},
      {"cyan", {0xE0F7FA, 0xB2EBF2, 0x80DEEA, 0x4DD0E1, 0x26C6DA, 0x00BCD4, 0x00ACC1, 0x0097A7, 0x00838F, 0x006064},
       {0x84FFFF, 0x18FFFF, 0x00E5FF, 0x00B8D4}},
      {"teal", {0xE0F2F1, 0xB2DFDB, 0x80CBC4, 0x4DB6AC, 0x26A69A, 0x009688, 0x00897B, 0x00796B, 0x00695C, 0x004D40},
       {0xA7FFEB, 0x64FFDA, 0x1DE9B6, 0x00BFA5}},
      {"green", {0xE8F5E9, 0xC8E6C9, 0xA5D6A7, 0x81C784, 0x66BB6A, 0x4CAF50, 0x43A047, 0x388E3C, 0x2E7D32, 0x1B5E20},
       {0xB9F6CA, 0x69F0AE, 0x00E676, 0x00C853}},
      {"lightGreen", {0xF1F8E9, 0xDCEDC8, 0xC5E1A5, 0xAED581, 0x9CCC65, 0x8BC34A, 0x7CB342, 0x689F38, 0x558B2F, 0x33691E},
       {0xCCFF90, 0xB2FF59, 0x76FF03, 0x64DD17}},
      {"lime", {0xF9FBE7, 0xF0F4C3, 0xE6EE9C, 0xDCE775, 0xD4E157, 0xCDDC39, 0xC0CA33, 0xAFB42B, 0x9E9D24, 0x827717},
       {0xF4FF81, 0xEEFF41, 0xC6FF00, 0xAEEA00}},
      {"yellow", {0xFFFDE7, 0xFFF9C4, 0xFFF59D, 0xFFF176, 0xFFEE58, 0xFFEB3B, 0xFDD835, 0xFBC02D, 0xF9A825, 0xF57F17},
       {0xFFFF8D, 0xFFFF00, 0xFFEA00, 0xFFD600}},
      {"amber", {0xFFF8E1, 0xFFECB3, 0xFFE082, 0xFFD54F, 0xFFCA28, 0xFFC107, 0xFFB300, 0xFFA000, 0xFF8F00, 0xFF6F00},
       {0xFFE57F, 0xFFD740, 0xFFC400, 0xFFAB00}},
      {"orange", {0xFFF3E0, 0xFFE0B2, 0xFFCC80, 0xFFB74D, 0xFFA726, 0xFF9800, 0xFB8C00, 0xF57C00, 0xEF6C00, 0xE65100},
       {0xFFD180, 0xFFAB40, 0xFF9100, 0xFF6D00}},
      {"deepOrange", {0xFBE9E7, 0xFFCCBC, 0xFFAB91, 0xFF8A65, 0xFF7043, 0xFF5722, 0xF4511E, 0xE64A19, 0xD84315, 0xBF360C},
       {0xFF9E80, 0xFF6E40, 0xFF3D00, 0xDD2C00}},
      {"brown", {0xEFEBE9, 0xD7CCC8, 0xBCAAA4, 0xA1887F, 0x8D6E63, 0x795548, 0x6D4C41, 0x5D4037, 0x4E342E, 0x3E2723},
       {0, 0, 0, 0}},
      {"grey", {0xFAFAFA, 0xF5F5F5, 0xEEEEEE, 0xE0E0E0, 0xBDBDBD, 0x9E9E9E, 0x757575, 0x616161, 0x424242, 0x212121},
       {0, 0, 0, 0}},
      {"blueGrey", {0xECEFF1, 0xCFD8DC, 0xB0BEC5, 0x90A4AE, 0x78909C, 0x607D8B, 0x546E7A, 0x455A64, 0x37474F, 0x263238},
       {0, 0, 0, 0}},
  }};
  return colors;
}

QVariantMap swatch(QRgb rgb) {
  const QColor color = QColor::fromRgb(rgb);
  return {{QStringLiteral("color"), color}, {QStringLiteral("code"), colorCodeText(color)}};
}

std::optional<QColor> systemAccent(state::Container& container) {
  try {
    const auto& colors = container.read(dynamicColorsProvider);
    if (colors) return QColor::fromRgba(colors->lightScheme.primary);
  } catch (const std::exception&) {
    // No system colours were read at start-up (tests, phones without them): there is no accent.
  }
  return std::nullopt;
}
}  // namespace

QString colorCodeText(const QColor& color) {
  return QStringLiteral("#%1").arg(color.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

std::optional<QColor> parseColorCode(const QString& text) {
  static const QRegularExpression code(QStringLiteral("^#?([0-9A-Fa-f]{6})$"));
  const auto match = code.match(text.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  return QColor::fromRgb(0xFF000000u | match.captured(1).toUInt(nullptr, 16));
}

QColor shownAccentColor(const std::optional<QColor>& stored, const std::optional<QColor>& system) {
  if (stored) return *stored;
  if (system) return *system;
  return QColor::fromRgba(kDefaultPrimaryColor);
}

AccentColorController::AccentColorController(QObject* parent) : QObject(parent) {
  m_seams.copyText = [](QString text) { QGuiApplication::clipboard()->setText(text); };
  m_seams.pasteText = [] { return QGuiApplication::clipboard()->text(); };
}

AccentColorController::~AccentColorController() {
  // A view torn down while a wheel colour is only previewed must not leave the window in that colour.
  if (m_theme) m_theme->endPreview();
}

void AccentColorController::componentComplete() {
  if (m_settings) return;
  if (auto* container = containerOf(*this)) attach(*container);
}

void AccentColorController::attach(state::Container& container) {
  m_settings = container.readShared(settingsProvider);
  m_systemColor = systemAccent(container);
  m_restoreColor = m_settings->state().primaryColor;
  connect(m_settings.get(), &state::NotifierBase::changed, this, &AccentColorController::colorChanged);
  Q_EMIT colorChanged();
}

QObject* AccentColorController::themeObject() const { return m_theme.data(); }

void AccentColorController::setThemeObject(QObject* theme) { setTheme(qobject_cast<Theme*>(theme)); }

void AccentColorController::setTheme(Theme* theme) {
  if (m_theme == theme) return;
  m_theme = theme;
  Q_EMIT themeChanged();
}

QColor AccentColorController::color() const {
  if (m_previewColor) return *m_previewColor;
  return shownAccentColor(m_settings ? m_settings->state().primaryColor : std::nullopt, m_systemColor);
}

bool AccentColorController::dynamicColor() const { return !m_settings || !m_settings->state().primaryColor; }

QVariantList AccentColorController::palette() const {
  QVariantList out;
  for (const auto& entry : materialPalette()) {
    QVariantList shades;
    for (const QRgb rgb : entry.shades) shades.append(swatch(rgb));
    for (const QRgb rgb : entry.accents) {
      if (rgb != 0) shades.append(swatch(rgb));
    }
    out.append(QVariantMap{{QStringLiteral("name"), QString::fromLatin1(entry.name)},
                           {QStringLiteral("main"), QColor::fromRgb(entry.shades[5])},
                           {QStringLiteral("shades"), shades}});
  }
  return out;
}

int AccentColorController::paletteIndex() const {
  const QRgb shown = color().rgb() & 0xFFFFFF;
  const auto& colors = materialPalette();
  for (std::size_t i = 0; i < colors.size(); ++i) {
    for (const QRgb rgb : colors[i].shades)
      if (rgb == shown) return static_cast<int>(i);
    for (const QRgb rgb : colors[i].accents)
      if (rgb != 0 && rgb == shown) return static_cast<int>(i);
  }
  return -1;
}

QCoro::Task<> AccentColorController::store(std::optional<QColor> color) {
  if (!m_settings) co_return;
  QPointer self = this;
  auto settings = m_settings;
  try {
    co_await settings->setPrimaryColor(color);
  } catch (const std::exception& e) {
    Logger(kLogger).warning(QStringLiteral("Failed to store the accent colour"), QString::fromUtf8(e.what()));
    showErrorSnackBar(QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  Q_EMIT colorChanged();
}

QCoro::Task<> AccentColorController::pickFlow(QColor color) {
  if (m_closed || !color.isValid()) co_return;
  QPointer self = this;
  m_previewColor.reset();
  // Shown before the store's file write completes: the window follows within the frame.
  if (m_theme) m_theme->previewPrimaryColor(color.toRgb());
  co_await store(color.toRgb());
  if (self && m_theme) m_theme->endPreview();
}

void AccentColorController::preview(const QColor& color) {
  if (m_closed || !color.isValid()) return;
  m_previewColor = color.toRgb();
  if (m_theme) m_theme->previewPrimaryColor(m_previewColor);
  Q_EMIT colorChanged();
}

QCoro::Task<> AccentColorController::commitPreviewFlow() {
  if (!m_previewColor) co_return;
  co_await pickFlow(*m_previewColor);
}

bool AccentColorController::applyCode(const QString& text) {
  const auto color = parseColorCode(text);
  if (!color) return false;
  pick(*color);
  return true;
}

void AccentColorController::copyCode() {
  if (m_seams.copyText) m_seams.copyText(colorCode());
}

bool AccentColorController::pasteCode() { return m_seams.pasteText && applyCode(m_seams.pasteText()); }

QCoro::Task<> AccentColorController::toggleDynamicColorFlow() {
  if (m_closed) co_return;
  m_previewColor.reset();
  if (m_theme) m_theme->endPreview();
  // Off again goes to the default seed, not back to the custom colour the user had.
  co_await store(dynamicColor() ? std::optional<QColor>(QColor::fromRgba(kDefaultPrimaryColor)) : std::nullopt);
}

QCoro::Task<> AccentColorController::acceptFlow() {
  if (m_closed) co_return;
  QPointer self = this;
  co_await commitPreviewFlow();
  if (self) m_closed = true;
}

QCoro::Task<> AccentColorController::cancelFlow() {
  if (m_closed) co_return;
  m_closed = true;
  QPointer self = this;
  m_previewColor.reset();
  co_await store(m_restoreColor);
  if (self && m_theme) m_theme->endPreview();
}

}  // namespace calvane
