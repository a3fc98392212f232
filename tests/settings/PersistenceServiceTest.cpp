/*
 * Checks what the settings' getters make of raw stored values and what the setters write. The
 * fixture puts JSON on disk and opens a service on it without the migration of a real start. A
 * table of readers turns each getter's result into text, so settings of different types share one
 * loop. Writes are looked at three times: in the running service, in the file, and through a
 * second service opened on that file. The remaining tests cover language, window geometry, the
 * lists and clearing.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <functional>
#include <map>

#include "SettingsTestSupport.h"
#include "gallery/GalleryService.h"
#include "security/FavoritesNotifier.h"
#include "settings/PreferenceKeys.h"

using namespace calvane;
using calvane::test::StoreFixture;

namespace {

// Turns an empty optional into the text "null", so tables can name a missing value. The conversion
// is called only when there is a value.
template <class T, class F>
QString optionalText(const std::optional<T>& value, F text) {
  return value ? text(*value) : QStringLiteral("null");
}
QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Every reader of a setting, by its key, with its result as text.
const std::map<QString, std::function<QString(const PersistenceService&)>>& readers() {
  // Built on the first call and kept, so the returned reference stays valid. The tests look keys
  // up with at(), which throws for an unknown key, so a new table row needs an entry here.
  static const std::map<QString, std::function<QString(const PersistenceService&)>> map = {
      {"alias", [](const auto& p) { return p.getAlias(); }},
      {"port", [](const auto& p) { return QString::number(p.getPort()); }},
      {"multicast_scan", [](const auto& p) { return boolText(p.getMulticastScan()); }},
      {"mdns_scan", [](const auto& p) { return boolText(p.getMdnsScan()); }},
      {"multicast_group", [](const auto& p) { return p.getMulticastGroup(); }},
      {"multicast_port",
       [](const auto& p) {
         return optionalText(p.getMulticastPort(), [](int v) { return QString::number(v); });
       }},
      {"full_net_scan", [](const auto& p) { return boolText(p.getFullNetScan()); }},
      {"scan_ip_range",
       [](const auto& p) { return optionalText(p.getScanIpRange(), [](QString v) { return v; }); }},
      {"theme_mode", [](const auto& p) { return toString(p.getThemeMode()); }},
      {"primary_color",
       [](const auto& p) {
         // The hexadecimal text has the alpha byte first, so an opaque colour begins with ff.
         return optionalText(p.getPrimaryColor(), [](QColor c) { return QString::number(c.rgba(), 16); });
       }},
      {"locale", [](const auto& p) { return optionalText(p.getLocale(), appLocaleText); }},
      {"capture_mode", [](const auto& p) { return QString::number(p.getCaptureMode()); }},
      {"gallery_zoom", [](const auto& p) { return QString::number(p.getGalleryZoom()); }},
      {"autostart", [](const auto& p) { return boolText(p.getAutostart()); }},
      {"close_to_tray", [](const auto& p) { return boolText(p.getCloseToTray()); }},
      {"save_remote_captures", [](const auto& p) { return boolText(p.getSaveRemoteCaptures()); }},
      {"preview_captures", [](const auto& p) { return boolText(p.getPreviewCaptures()); }},
      {"include_cursor", [](const auto& p) { return boolText(p.getIncludeCursor()); }},
      {"hide_unpaired", [](const auto& p) { return boolText(p.getHideUnpaired()); }},
      {"block_unpaired", [](const auto& p) { return boolText(p.getBlockUnpaired()); }},
      {"hide_device_types", [](const auto& p) { return QString::number(p.getHideDeviceTypes()); }},
      {"welcome_completed", [](const auto& p) { return boolText(p.getWelcomeCompleted()); }},
  };
  return map;
}

// Several fields are derived from the id, so two favourites differ in more than the id and a
// mix-up between them shows in a comparison.
FavoriteDevice favorite(const QString& id) {
  FavoriteDevice d;
  d.id = id;
  d.fingerprint = QStringLiteral("fp-") + id;
  d.ip = QStringLiteral("192.168.1.20");
  d.port = 41283;
  d.alias = QStringLiteral("Desk ") + id;
  d.deviceType = DeviceType::windows;
  d.pairId = QStringLiteral("pair-") + id;
  return d;
}

// QJsonObject keeps its keys sorted and the compact form has no spaces, so equal objects give
// equal text and can be compared with stored strings.
QString jsonText(const QJsonObject& o) {
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

}  // namespace

TEST(PersistenceService, EveryKeyReadsItsDefaultAndAppliesItsChecks) {
  const QJsonValue absent(QJsonValue::Undefined);
  struct Case {
    const char* key;
    QJsonValue stored;
    const char* expected;
  };
  // A refused port reads as 41283, but a refused multicast port reads as null, because that
  // setting is optional. Ports are accepted from 1 to 65535 and must be whole numbers, so "50000"
  // and 50000.5 both fall back. An empty alias is kept; the default applies only when the key is
  // absent. Theme names are matched by case, and "zh" alone does not select a Chinese variant. The
  // colour 0x100000000 is one past 32 bits and is refused.
  const Case cases[] = {
      {"alias", absent, "My Device"},
      {"alias", "", ""},
      {"port", absent, "41283"},
      {"port", 0, "41283"},
      {"port", 65536, "41283"},
      {"port", -5, "41283"},
      {"port", 1, "1"},
      {"port", 65535, "65535"},
      {"port", 49283, "49283"},
      {"port", qint64(0x100000000LL) + 41000, "41283"},  // would wrap into range as a 32-bit read
      {"port", "50000", "41283"},
      {"port", 50000.5, "41283"},
      {"multicast_scan", absent, "true"},
      {"multicast_scan", false, "false"},
      {"mdns_scan", absent, "true"},
      {"multicast_group", absent, "224.0.0.192"},
      {"multicast_group", "239.1.2.3", "239.1.2.3"},
      {"multicast_port", absent, "null"},
      {"multicast_port", 0, "null"},
      {"multicast_port", 65536, "null"},
      {"multicast_port", 5000, "5000"},
      {"full_net_scan", absent, "true"},
      {"scan_ip_range", absent, "null"},
      {"scan_ip_range", "10.0.0.1-10.0.0.9", "10.0.0.1-10.0.0.9"},
      {"theme_mode", absent, "ThemeMode.system"},
      {"theme_mode", "dark", "ThemeMode.dark"},
      {"theme_mode", "light", "ThemeMode.light"},
      {"theme_mode", "Dark", "ThemeMode.system"},
      {"primary_color", absent, "null"},
      {"primary_color", qint64(4290292270LL), "ffb8aa2e"},
      {"primary_color", qint64(0x100000000LL), "null"},
      {"locale", absent, "null"},
      {"locale", "zh-Hans", "AppLocale.zhHans"},
      {"locale", "zh", "null"},
      {"locale", "de", "AppLocale.de"},
      {"capture_mode", absent, "0"},
      {"capture_mode", 1, "1"},
      {"gallery_zoom", absent, "0"},
      {"gallery_zoom", 2, "2"},
      {"autostart", absent, "true"},
      {"close_to_tray", absent, "true"},
      {"save_remote_captures", absent, "false"},
      {"preview_captures", absent, "true"},
      {"include_cursor", absent, "true"},
      {"hide_unpaired", absent, "false"},
      {"block_unpaired", absent, "false"},
      {"block_unpaired", true, "true"},
      {"hide_device_types", absent, "0"},
      {"hide_device_types", 9, "9"},
      {"welcome_completed", absent, "false"},
      {"welcome_completed", true, "true"},
  };
  for (const auto& c : cases) {
    // The value is wrapped in an array because a JSON document holds an array or an object, not a
    // bare value.
    SCOPED_TRACE(std::string(c.key) + " = " + QJsonDocument(QJsonArray{c.stored}).toJson().toStdString());
    StoreFixture f;
    QJsonObject values;
    // An absent value leaves the key out, yet the file is still written, so the getter meets a
    // readable store without that key.
    if (!c.stored.isUndefined()) values.insert(QString::fromLatin1(c.key), c.stored);
    f.writeFile(values);
    auto service = f.open();
    EXPECT_EQ(readers().at(QString::fromLatin1(c.key))(*service), QString::fromUtf8(c.expected));
  }
}

TEST(PersistenceService, WritersStoreTheirKeyAndTheReaderSeesItAtOnce) {
  struct Case {
    const char* key;
    std::function<QCoro::Task<>(PersistenceService&)> write;
    QJsonValue stored;  // Undefined: the key is removed
    const char* reads;
  };
  const QJsonValue removed(QJsonValue::Undefined);
  // In the second colour row, 0.5 of the blue channel becomes 0x80, giving ffff0080 in the store.
  // The rows passing nullopt expect the key to be gone, not to hold a JSON null.
  const Case cases[] = {
      {"alias", [](auto& p) { return p.setAlias(QStringLiteral("PC")); }, "PC", "PC"},
      {"port", [](auto& p) { return p.setPort(50000); }, 50000, "50000"},
      {"multicast_port", [](auto& p) { return p.setMulticastPort(5000); }, 5000, "5000"},
      {"multicast_port", [](auto& p) { return p.setMulticastPort(std::nullopt); }, removed, "null"},
      {"scan_ip_range", [](auto& p) { return p.setScanIpRange(std::nullopt); }, removed, "null"},
      {"theme_mode", [](auto& p) { return p.setThemeMode(ThemeMode::dark); }, "dark", "ThemeMode.dark"},
      {"primary_color", [](auto& p) { return p.setPrimaryColor(QColor::fromRgba(0xFFB8AA2E)); },
       qint64(4290292270LL), "ffb8aa2e"},
      {"primary_color", [](auto& p) { return p.setPrimaryColor(QColor::fromRgbF(1, 0, 0.5f, 1)); },
       qint64(0xFFFF0080LL), "ffff0080"},
      {"primary_color", [](auto& p) { return p.setPrimaryColor(std::nullopt); }, removed, "null"},
      {"locale", [](auto& p) { return p.setLocale(AppLocale::zhHant); }, "zh-Hant", "AppLocale.zhHant"},
      {"locale", [](auto& p) { return p.setLocale(std::nullopt); }, removed, "null"},
      {"hide_device_types", [](auto& p) { return p.setHideDeviceTypes(9); }, 9, "9"},
      {"close_to_tray", [](auto& p) { return p.setCloseToTray(false); }, false, "false"},
      {"welcome_completed", [](auto& p) { return p.setWelcomeCompleted(); }, true, "true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.reads);
    StoreFixture f;
    // The optional settings start with values, so a row that removes one has something to remove
    // and cannot pass by doing nothing.
    f.writeFile(
        {{"multicast_port", 7000}, {"scan_ip_range", "10.0.0.1"}, {"primary_color", 1}, {"locale", "de"}});
    auto service = f.open();
    // A QCoro task starts running when it is called, so the new value must be readable before the
    // task is awaited. The task is held here so that it can be finished below.
    auto write = c.write(*service);
    EXPECT_EQ(readers().at(QString::fromLatin1(c.key))(*service), QString::fromUtf8(c.reads));
    test::run(std::move(write));
    // Looking up a missing key yields Undefined, which equals the expectation of the removal rows,
    // so one comparison serves both kinds.
    EXPECT_EQ(f.readFile().value(QString::fromLatin1(c.key)), c.stored);
    // A second service knows nothing of the first one's memory, so this proves that the value can
    // be read back from disk.
    EXPECT_EQ(readers().at(QString::fromLatin1(c.key))(*f.open()), QString::fromUtf8(c.reads));
  }
}

TEST(PersistenceService, ColourRoundTripKeepsTheSeed) {
  StoreFixture f;
  auto service = f.open();
  const QColor seed = QColor::fromRgba(0xFFB8AA2E);
  test::run(service->setPrimaryColor(seed));
  const auto read = f.open()->getPrimaryColor();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, seed);
  // QColor's equality also depends on the colour model, so the getter has to return an RGB colour.
  // The red channel 0xB8 is 184 of 255, about 0.72.
  EXPECT_EQ(read->spec(), QColor::Rgb);
  EXPECT_FLOAT_EQ(read->redF(), 0xB8 / 255.0f);
}

TEST(PersistenceService, LanguageSwitchesBeforeTheStoreChanges) {
  StoreFixture f;
  auto service = f.open();
  test::run(service->setLocale(AppLocale::fr));
  test::run(service->setLocale(std::nullopt));
  // Each record shows the state at the moment of the switch: nothing was stored yet when French
  // was chosen, and by the second call the first write had created the file.
  EXPECT_EQ(f.localeCalls, (QStringList{"set:fr stored:", "device fileExists:yes"}));
  EXPECT_FALSE(f.readFile().contains("locale"));

  // A language whose table cannot be loaded is not stored.
  f.failLocaleSwitch = true;
  // The failure reaches the caller, and since the switch comes first, the store never holds a
  // language that could not be applied.
  EXPECT_THROW(test::run(service->setLocale(AppLocale::de)), std::runtime_error);
  EXPECT_EQ(service->getLocale(), std::nullopt);
}

TEST(PersistenceService, WindowDimensionsFallBackToTheLegacyKeys) {
  const QJsonObject legacy{
      {"window_pos_x", 5.0}, {"window_pos_y", 6.0}, {"window_width", 700.0}, {"window_height", 500.0}};
  auto with = [](QJsonObject base, const QString& text) {
    base.insert("window_dimensions", text);
    return base;
  };
  struct Case {
    const char* name;
    QJsonObject stored;
    WindowDimensions expected;
  };
  // The stored object counts only as a whole. If its height is missing, its width of 800 is not
  // combined with the old keys; size and position both come from those, 700 by 500 at 5, 6. The
  // old keys are judged in pairs instead: a position with x but no y is dropped while the size is
  // still used.
  const Case cases[] = {
      {"complete object",
       with(legacy, R"({"x":10,"y":20.5,"width":800,"height":600})"),
       {QSizeF(800, 600), QPointF(10, 20.5)}},
      {"no height, legacy keys",
       with(legacy, R"({"x":10,"y":20,"width":800})"),
       {QSizeF(700, 500), QPointF(5, 6)}},
      {"no height, nothing else", with({}, R"({"x":10,"y":20,"width":800})"), {}},
      {"not JSON", with(legacy, "x=10"), {QSizeF(700, 500), QPointF(5, 6)}},
      {"member not a number", with({}, R"({"x":"10","y":20,"width":800,"height":600})"), {}},
      {"legacy size only",
       {{"window_width", 700.0}, {"window_height", 500.0}, {"window_pos_x", 1.0}},
       {QSizeF(700, 500), std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFixture f;
    f.writeFile(c.stored);
    EXPECT_EQ(f.open()->getWindowDimensions(), c.expected);
  }

  StoreFixture f;
  auto service = f.open();
  // The setter takes the position first and the size second, while WindowDimensions lists the size
  // first.
  test::run(service->setWindowDimensions(QPointF(10, 20.5), QSizeF(800, 600)));
  // The geometry is stored as JSON text in a string, not as a nested object, so the exact spelling
  // is compared.
  EXPECT_EQ(f.readFile().value("window_dimensions").toString(),
            QStringLiteral(R"({"x":10,"y":20.5,"width":800,"height":600})"));
  EXPECT_EQ(f.open()->getWindowDimensions(), (WindowDimensions{QSizeF(800, 600), QPointF(10, 20.5)}));
}

TEST(PersistenceService, FavouritesAndGalleryItemsRoundTripInOrder) {
  StoreFixture f;
  auto service = f.open();
  const QList<FavoriteDevice> devices{favorite("a"), favorite("b").withEditedAlias(QStringLiteral("Office"))};
  // A fixed moment in UTC, 2024-05-01 10:20:30, keeps the result independent of the machine's
  // clock and time zone.
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(1714558830000, Qt::UTC);
  const QList<GalleryItem> items{GalleryItem::create("one.png", when),
                                 GalleryItem::create("two.png", when.addSecs(5))};
  test::run(writeFavoriteDevices(*service, devices));
  test::run(writeGalleryItems(*service, items));

  const QJsonArray stored = f.readFile().value("devices").toArray();
  // Asserted so that the entries below are not read from an array of the wrong length.
  ASSERT_EQ(stored.size(), 2);
  EXPECT_TRUE(stored.at(0).isString());
  EXPECT_EQ(stored.at(0).toString(), jsonText(FavoriteDeviceMapper::toMap(devices[0])));
  EXPECT_EQ(readFavoriteDevices(*f.open()), devices);
  EXPECT_EQ(readGalleryItems(*f.open()), items);
}

TEST(PersistenceService, UnreadableListEntriesAreSkippedAndLoggedWithoutTheirContent) {
  StoreFixture f;
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(1714558830000, Qt::UTC);
  const GalleryItem item = GalleryItem::create("kept.png", when);
  // The list of devices mixes two good entries with text that is not JSON, an object lacking most
  // fields, and a number. The good ones surround the bad ones, so reading must go on after a
  // failure and keep the order.
  f.writeFile({
      {"devices", QJsonArray{jsonText(FavoriteDeviceMapper::toMap(favorite("a"))), "not json",
                             R"({"id":"x","pairId":"secret-pair-id"})", 5,
                             jsonText(FavoriteDeviceMapper::toMap(favorite("b")))}},
      {"gallery_items", QJsonArray{"[]", jsonText(item.toMap())}},
  });
  test::LogCapture log;
  auto service = f.open();
  EXPECT_EQ(readFavoriteDevices(*service), (QList<FavoriteDevice>{favorite("a"), favorite("b")}));
  EXPECT_EQ(readGalleryItems(*service), QList<GalleryItem>{item});
  // Three bad devices and one bad gallery entry, "[]", which is valid JSON but not an object, make
  // four records.
  ASSERT_EQ(log.records.size(), 4u);
  for (const auto& r : log.records) {
    EXPECT_EQ(r.level, LogLevel::Warning);
    EXPECT_EQ(r.loggerName, "Persistence");
    EXPECT_FALSE(r.message.contains("secret-pair-id"));
    // The error text is searched as well as the message, since a parser's error could quote the
    // entry. A record without an error is treated as empty text.
    EXPECT_FALSE(r.error.value_or(QString()).contains("secret-pair-id"));
  }
  EXPECT_TRUE(log.contains(QStringLiteral("Skipping entry 2 of \"devices\"")));
}

TEST(PersistenceService, ClearAllForgetsEveryKey) {
  StoreFixture f;
  auto service = f.init();
  // Stores a port other than the default, so that reading 41283 afterwards proves the key was
  // forgotten.
  test::run(service->setPort(50000));
  test::run(service->clearAll());
  EXPECT_TRUE(f.readFile().isEmpty());
  EXPECT_EQ(service->getPort(), 41283);
  EXPECT_EQ(service->getAlias(), "My Device");
  // The other settings fall back to defaults, but an identity has none, so the getter throws
  // instead of returning an empty one.
  EXPECT_THROW(service->getSecurityContext(), PreferenceStoreError);
}
