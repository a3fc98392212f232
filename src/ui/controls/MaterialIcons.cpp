#include "ui/controls/MaterialIcons.h"

#include <QFontDatabase>
#include <QHash>
#include <QResource>

namespace calvane {

namespace {

// Meaning -> code point in the Material Icons font (names as in the font's own code-point list).
const QHash<QString, char32_t>& meanings() {
  static const QHash<QString, char32_t> table = {
      {QStringLiteral("error"), 0xE000},            // error
      {QStringLiteral("errorOutline"), 0xE001},     // error_outline
      {QStringLiteral("info"), 0xE88E},             // info
      {QStringLiteral("infoOutline"), 0xE88F},      // info_outline
      {QStringLiteral("menu"), 0xE5D2},             // menu
      {QStringLiteral("settings"), 0xE8B8},         // settings
      {QStringLiteral("close"), 0xE5CD},            // close
      {QStringLiteral("add"), 0xE145},              // add
      {QStringLiteral("zoomIn"), 0xE8FF},           // zoom_in
      {QStringLiteral("zoomOut"), 0xE900},          // zoom_out
      {QStringLiteral("refresh"), 0xE5D5},          // refresh
      {QStringLiteral("capture"), 0xEC08},          // screenshot_monitor
      {QStringLiteral("captureSelected"), 0xEC08},  // screenshot_monitor
      {QStringLiteral("gallery"), 0xE3B6},          // collections
      {QStringLiteral("gallerySelected"), 0xE413},  // photo_library
      {QStringLiteral("devices"), 0xE337},          // devices_other
      {QStringLiteral("devicesSelected"), 0xE1B1},  // devices
      {QStringLiteral("settingsSelected"), 0xE8B8}, // settings
      {QStringLiteral("about"), 0xE88F},            // info_outline
      {QStringLiteral("aboutSelected"), 0xE88E},    // info
      {QStringLiteral("quickOptions"), 0xE429},     // tune
      {QStringLiteral("dropImages"), 0xE43E},       // add_photo_alternate
      {QStringLiteral("dragHandle"), 0xE945},       // drag_indicator
      {QStringLiteral("check"), 0xE5CA},            // check
      {QStringLiteral("image"), 0xE3F4},            // image
      {QStringLiteral("computer"), 0xE30A},         // computer
      {QStringLiteral("desktopWindows"), 0xE30C},   // desktop_windows
      {QStringLiteral("laptop"), 0xE31E},           // laptop
      {QStringLiteral("phoneAndroid"), 0xE324},     // phone_android
      {QStringLiteral("phoneIphone"), 0xE325},      // phone_iphone
      {QStringLiteral("arrowBack"), 0xE5C4},        // arrow_back
      {QStringLiteral("help"), 0xE8FD},             // help_outline
      {QStringLiteral("edit"), 0xE3C9},             // edit
      {QStringLiteral("delete"), 0xE872},           // delete
      {QStringLiteral("deleteForever"), 0xE92B},    // delete_forever
      {QStringLiteral("restoreFromTrash"), 0xE938}, // restore_from_trash
      {QStringLiteral("chevronLeft"), 0xE5CB},      // chevron_left
      {QStringLiteral("chevronRight"), 0xE5CC},     // chevron_right
      {QStringLiteral("moreVert"), 0xE5D4},         // more_vert
      {QStringLiteral("brokenImage"), 0xE3AD},      // broken_image
      {QStringLiteral("share"), 0xE80D},            // share
      {QStringLiteral("checkCircle"), 0xE86C},      // check_circle
      {QStringLiteral("circleOutline"), 0xE836},    // radio_button_unchecked
      {QStringLiteral("language"), 0xE894},         // language
      {QStringLiteral("verifiedUser"), 0xE8E8},     // verified_user
  };
  return table;
}

// Code points of the callers' numbering whose glyph here has another number.
const QHash<int, QString>& codePointMeanings() {
  static const QHash<int, QString> table = {
      {0xF02A0, QStringLiteral("errorOutline")},  // the error snack bar
      {0xF128, QStringLiteral("infoOutline")},    // the information snack bar
      {0xE514, QStringLiteral("refresh")},        // the refresh button
  };
  return table;
}

QString fromCodePoint(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }

}  // namespace

bool MaterialIcons::loadFont() {
  static const bool loaded = [] {
    // The system may hold a font of the same family: Debian's icon font package installs it three
    // times, and fontconfig lists its WOFF2 first, which the font engine unpacks at every opening of a
    // face. Of two fonts of one family and style the one registered last is used, so the system's are
    // listed first (the listing would come with the first text anyway) and ours goes after them.
    QFontDatabase::families();
    // The font is stored uncompressed among the resources, so the font engine reads it where it lies
    // (the data of an uncompressed resource is not copied); reading it as a file would copy it into a
    // buffer of twice its size.
    const QByteArray data = QResource(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf")).uncompressedData();
    return !data.isEmpty() && QFontDatabase::addApplicationFontFromData(data) >= 0;
  }();
  return loaded;
}

QString MaterialIcons::family() { return QStringLiteral("Material Icons"); }

QString MaterialIcons::glyph(const QString& meaning) {
  const auto& table = meanings();
  const auto it = table.constFind(meaning);
  return fromCodePoint(it == table.cend() ? table.value(QStringLiteral("help")) : it.value());
}

QString MaterialIcons::glyphForCodePoint(int codePoint) {
  if (codePoint <= 0) return {};
  if (const auto it = codePointMeanings().constFind(codePoint); it != codePointMeanings().cend()) {
    return glyph(it.value());
  }
  return fromCodePoint(static_cast<char32_t>(codePoint));
}

bool MaterialIcons::has(const QString& meaning) { return meanings().contains(meaning); }

}  // namespace calvane
