#pragma once

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include "state/Container.h"

namespace calvane {

class SettingsNotifier;
class Theme;

// "#RRGGBB" of a colour (alpha dropped, upper-case digits).
QString colorCodeText(const QColor& color);
// A typed or pasted colour code: six hexadecimal digits, with or without a leading "#", blanks around
// them ignored; anything else gives nothing. The colour is opaque.
std::optional<QColor> parseColorCode(const QString& text);
// The colour the dialog shows: the stored one, else the system's accent, else the default seed.
QColor shownAccentColor(const std::optional<QColor>& stored, const std::optional<QColor>& system);

// What the dialog asks of the world around it; tests replace them.
struct AccentColorSeams {
  std::function<void(QString)> copyText;
  std::function<QString()> pasteText;
};

// The accent-colour dialog. Every pick recolours the whole window at once. A swatch, a typed code or
// the dynamic-colour switch is stored at once; a drag over the colour wheel only previews (the theme
// shows the colour without the store) and stores once, where the drag ends. Cancel stores the colour
// the dialog was opened with again; every other way of closing (OK, Escape, a tap outside) keeps the
// colour chosen so far.
class AccentColorController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  // The window's Theme, recoloured while the wheel is dragged.
  Q_PROPERTY(QObject* theme READ themeObject WRITE setThemeObject NOTIFY themeChanged)
  Q_PROPERTY(QColor color READ color NOTIFY colorChanged)
  Q_PROPERTY(QString colorCode READ colorCode NOTIFY colorChanged)
  // No colour is stored: the theme follows the system's accent.
  Q_PROPERTY(bool dynamicColor READ dynamicColor NOTIFY colorChanged)
  // The palette: {name, shades: [{color, code}]} per Material colour, in the usual order.
  Q_PROPERTY(QVariantList palette READ palette CONSTANT)
  // The palette colour whose shades hold the shown colour, or -1 when it is none of them (the default
  // seed colour, a wheel colour).
  Q_PROPERTY(int paletteIndex READ paletteIndex NOTIFY colorChanged)

 public:
  explicit AccentColorController(QObject* parent = nullptr);
  ~AccentColorController() override;

  void classBegin() override {}
  void componentComplete() override;
  // Reads the settings; the colour stored now is the one Cancel restores.
  void attach(state::Container& container);

  AccentColorSeams& seams() { return m_seams; }
  QObject* themeObject() const;
  void setThemeObject(QObject* theme);
  void setTheme(Theme* theme);

  QColor color() const;
  QString colorCode() const { return colorCodeText(color()); }
  bool dynamicColor() const;
  QVariantList palette() const;
  int paletteIndex() const;
  std::optional<QColor> restoreColor() const { return m_restoreColor; }

  // A swatch or a typed code: stored (and so shown) at once.
  Q_INVOKABLE void pick(const QColor& color) { pickFlow(color); }
  // The wheel moves: shown at once, not stored.
  Q_INVOKABLE void preview(const QColor& color);
  // The wheel is let go: the colour last previewed is stored.
  Q_INVOKABLE void commitPreview() { commitPreviewFlow(); }
  // The code field's Enter or a paste: false (nothing changes) for text that is no colour code.
  Q_INVOKABLE bool applyCode(const QString& text);
  Q_INVOKABLE void copyCode();
  Q_INVOKABLE bool pasteCode();
  Q_INVOKABLE void toggleDynamicColor() { toggleDynamicColorFlow(); }
  // OK keeps the colour (a wheel colour not yet stored is stored first).
  Q_INVOKABLE void accept() { acceptFlow(); }
  // Cancel: the colour before the dialog comes back. (Escape and a tap outside keep the colour, as OK.)
  Q_INVOKABLE void cancel() { cancelFlow(); }

  QCoro::Task<> pickFlow(QColor color);
  QCoro::Task<> commitPreviewFlow();
  QCoro::Task<> toggleDynamicColorFlow();
  QCoro::Task<> acceptFlow();
  QCoro::Task<> cancelFlow();

 Q_SIGNALS:
  void themeChanged();
  void colorChanged();

 private:
  QCoro::Task<> store(std::optional<QColor> color);

  std::shared_ptr<SettingsNotifier> m_settings;
  std::optional<QColor> m_systemColor;
  std::optional<QColor> m_restoreColor;
  std::optional<QColor> m_previewColor;
  QPointer<Theme> m_theme;
  AccentColorSeams m_seams;
  bool m_closed = false;
};

}  // namespace calvane
