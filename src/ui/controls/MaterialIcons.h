#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace calvane {

// Icons by meaning on the Material Icons font (Debian's fonts-material-design-icons-iconfont, built
// into the resources). Screens name what an icon means ("error", "gallery"); this table picks the
// glyph. Code points that callers carry from elsewhere (the snack bars' error and information icons,
// the refresh button) are mapped by their meaning too, since that font numbers its glyphs its own way.
class MaterialIcons : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Icons)
  QML_SINGLETON
  Q_PROPERTY(QString family READ family CONSTANT)

 public:
  using QObject::QObject;

  // Registers the font with the application once; false when it cannot be loaded (icons then show as
  // boxes, nothing else breaks).
  static bool loadFont();
  static QString family();

  // The glyph for a meaning; an unknown meaning gives the "help" glyph so a gap is visible.
  Q_INVOKABLE static QString glyph(const QString& meaning);
  // The glyph for a code point of the callers' icon numbering (0xF02A0 error, 0xF128 information,
  // 0xE514 refresh, ...); a code point this font has itself passes through; 0 gives no glyph.
  Q_INVOKABLE static QString glyphForCodePoint(int codePoint);
  // Whether the table knows the meaning (tests and checks of the screens).
  Q_INVOKABLE static bool has(const QString& meaning);
};

}  // namespace calvane
