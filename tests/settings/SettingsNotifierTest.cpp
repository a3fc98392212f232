/*
 * Exercises the object that holds the current settings and tells listeners about changes. A setter
 * writes its key through the persistence service first, then replaces the state, and calls
 * listeners only if the new state differs. A failed write stops that path, leaving state and
 * listeners untouched. The first state is read from the preference file, with defaults for missing
 * or unusable values. The last tests cover the providers that hand the notifier, the device
 * information and the arguments to the rest of the program.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJsonArray>
#include <QScreen>

#include "SettingsTestSupport.h"
#include "settings/DeviceRawInfo.h"
#include "settings/SettingsNotifier.h"

using namespace calvane;
using calvane::test::StoreFixture;

namespace {

// Filled by the listener that watch installs, so a test can see how often and at what moment a
// state was published.
struct Published {
  int count = 0;
  // What the file held when the listener ran: publication must come after the write.
  QJsonObject fileAtPublish;
};

// The listener keeps references to both the fixture and the record, so they must be alive whenever
// the notifier publishes. Reading the file inside the callback captures what was on disk at that
// very moment, which a read after the setter could not show.
Published& watch(SettingsNotifier& notifier, const StoreFixture& f, Published& published) {
  notifier.listen([&published, &f](const SettingsState&, const SettingsState&) {
    ++published.count;
    published.fileAtPublish = f.readFile();
  });
  return published;
}

}  // namespace

TEST(SettingsNotifier, FirstStateComesFromThePreferenceReaders) {
  StoreFixture f;
  f.writeFile({{"alias", "PC"},
               {"port", 0},
               {"multicast_port", 5000},
               {"theme_mode", "dark"},
               {"locale", "de"},
               {"hide_device_types", 9},
               {"autostart", false}});
  auto persistence = f.open();
  const SettingsState s = SettingsNotifier(persistence).state();
  // The notifier adds nothing of its own to the first state: it equals what readState makes of the
  // same service.
  EXPECT_EQ(s, SettingsNotifier::readState(*persistence));
  EXPECT_EQ(s.deviceName, "PC");
  // The file holds 0, which is no usable port, so the reader falls back to the default.
  EXPECT_EQ(s.port, 41283);
  EXPECT_EQ(s.multicastPort, 5000);
  EXPECT_EQ(s.themeMode, ThemeMode::dark);
  EXPECT_EQ(s.locale, AppLocale::de);
  EXPECT_EQ(s.hideDeviceTypes, 9);
  EXPECT_FALSE(s.autostart);
  // This key and multicast_group are absent from the file, so both checks see defaults.
  EXPECT_TRUE(s.closeToTray);
  EXPECT_EQ(s.multicastGroup, "224.0.0.192");
}

// Runs one setter per table row and compares the state, the file and the publication with that
// row. A new setter needs a row here, and its starting value in the file must differ from the one
// it sets.
TEST(SettingsNotifier, EverySetterWritesItsKeyThenPublishesOneChangedField) {
  struct Case {
    const char* key;
    std::function<QCoro::Task<>(SettingsNotifier&)> set;
    QJsonValue stored;  // Undefined: the key is removed
    // Builds the wanted state from the one before the call, so comparing the two also proves that
    // no other field moved.
    std::function<SettingsState(const SettingsState&)> expected;
  };
  // QJsonObject::value returns Undefined for an absent key, so the same equality check serves
  // stored and removed values.
  const QJsonValue removed(QJsonValue::Undefined);
  // Fully opaque red is 4294901760 as an unsigned number, too large for a 32-bit int, hence the
  // qint64 in its row.
  const QColor red = QColor::fromRgba(0xFFFF0000);
  // The port rows mark the range: 1 and 65535 are kept, while 0, 65536 and -1 become 41283, which
  // is also what gets stored. The optional multicast port treats 0 and 65536 differently: its key
  // is removed and the field becomes empty.
  const Case cases[] = {
      {"alias", [](auto& n) { return n.setDeviceName("Office"); }, "Office",
       [](auto& s) { return s.withDeviceName("Office"); }},
      {"port", [](auto& n) { return n.setPort(50000); }, 50000, [](auto& s) { return s.withPort(50000); }},
      {"port", [](auto& n) { return n.setPort(1); }, 1, [](auto& s) { return s.withPort(1); }},
      {"port", [](auto& n) { return n.setPort(65535); }, 65535, [](auto& s) { return s.withPort(65535); }},
      {"port", [](auto& n) { return n.setPort(0); }, 41283, [](auto& s) { return s.withPort(41283); }},
      {"port", [](auto& n) { return n.setPort(65536); }, 41283, [](auto& s) { return s.withPort(41283); }},
      {"port", [](auto& n) { return n.setPort(-1); }, 41283, [](auto& s) { return s.withPort(41283); }},
      {"multicast_scan", [](auto& n) { return n.setMulticastScan(false); }, false,
       [](auto& s) { return s.withMulticastScan(false); }},
      {"mdns_scan", [](auto& n) { return n.setMdnsScan(false); }, false,
       [](auto& s) { return s.withMdnsScan(false); }},
      {"multicast_group", [](auto& n) { return n.setMulticastGroup("239.0.0.1"); }, "239.0.0.1",
       [](auto& s) { return s.withMulticastGroup("239.0.0.1"); }},
      {"multicast_port", [](auto& n) { return n.setMulticastPort(6000); }, 6000,
       [](auto& s) { return s.withMulticastPort(6000); }},
      {"multicast_port", [](auto& n) { return n.setMulticastPort(0); }, removed,
       [](auto& s) { return s.withMulticastPort(std::nullopt); }},
      {"multicast_port", [](auto& n) { return n.setMulticastPort(65536); }, removed,
       [](auto& s) { return s.withMulticastPort(std::nullopt); }},
      {"multicast_port", [](auto& n) { return n.setMulticastPort(std::nullopt); }, removed,
       [](auto& s) { return s.withMulticastPort(std::nullopt); }},
      {"full_net_scan", [](auto& n) { return n.setFullNetScan(false); }, false,
       [](auto& s) { return s.withFullNetScan(false); }},
      {"scan_ip_range", [](auto& n) { return n.setScanIpRange("10.0.0.0/24"); }, "10.0.0.0/24",
       [](auto& s) { return s.withScanIpRange("10.0.0.0/24"); }},
      {"scan_ip_range", [](auto& n) { return n.setScanIpRange(std::nullopt); }, removed,
       [](auto& s) { return s.withScanIpRange(std::nullopt); }},
      {"theme_mode", [](auto& n) { return n.setThemeMode(ThemeMode::light); }, "light",
       [](auto& s) { return s.withThemeMode(ThemeMode::light); }},
      {"primary_color", [red](auto& n) { return n.setPrimaryColor(red); }, qint64(0xFFFF0000LL),
       [red](auto& s) { return s.withPrimaryColor(red); }},
      {"primary_color", [](auto& n) { return n.setPrimaryColor(std::nullopt); }, removed,
       [](auto& s) { return s.withPrimaryColor(std::nullopt); }},
      {"locale", [](auto& n) { return n.setLocale(AppLocale::ja); }, "ja",
       [](auto& s) { return s.withLocale(AppLocale::ja); }},
      {"locale", [](auto& n) { return n.setLocale(std::nullopt); }, removed,
       [](auto& s) { return s.withLocale(std::nullopt); }},
      {"capture_mode", [](auto& n) { return n.setCaptureMode(1); }, 1,
       [](auto& s) { return s.withCaptureMode(1); }},
      {"gallery_zoom", [](auto& n) { return n.setGalleryZoom(1); }, 1,
       [](auto& s) { return s.withGalleryZoom(1); }},
      {"autostart", [](auto& n) { return n.setAutostart(false); }, false,
       [](auto& s) { return s.withAutostart(false); }},
      {"close_to_tray", [](auto& n) { return n.setCloseToTray(false); }, false,
       [](auto& s) { return s.withCloseToTray(false); }},
      {"save_remote_captures", [](auto& n) { return n.setSaveRemoteCaptures(true); }, true,
       [](auto& s) { return s.withSaveRemoteCaptures(true); }},
      {"preview_captures", [](auto& n) { return n.setPreviewCaptures(false); }, false,
       [](auto& s) { return s.withPreviewCaptures(false); }},
      {"include_cursor", [](auto& n) { return n.setIncludeCursor(false); }, false,
       [](auto& s) { return s.withIncludeCursor(false); }},
      {"block_unpaired", [](auto& n) { return n.setBlockUnpaired(true); }, true,
       [](auto& s) { return s.withBlockUnpaired(true); }},
      {"hide_unpaired", [](auto& n) { return n.setHideUnpaired(true); }, true,
       [](auto& s) { return s.withHideUnpaired(true); }},
      {"hide_device_types",
       [](auto& n) {
         // The set is stored as a bit mask: 9 is 1 + 8, one bit for each of the two types.
         return n.setHiddenDeviceTypes({DeviceType::windows, DeviceType::android});
       },
       9, [](auto& s) { return s.withHideDeviceTypes(9); }},
      {"hide_device_types",
       [](auto& n) {
         // A type named twice still gives 64. Its bit is set, not added up, which would make 128.
         return n.setHiddenDeviceTypes({DeviceType::thisDevice, DeviceType::thisDevice});
       },
       64, [](auto& s) { return s.withHideDeviceTypes(64); }},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, for example "port -> [50000]". The array is needed
    // because a JSON document takes only an array or object as its root; a removed key shows as
    // [null].
    SCOPED_TRACE(std::string(c.key) + " -> " +
                 QJsonDocument(QJsonArray{c.stored}).toJson(QJsonDocument::Compact).toStdString());
    StoreFixture f;
    // Start from values every case changes, so each publication is a real change.
    f.writeFile({{"alias", "PC"},
                 {"multicast_port", 7000},
                 {"scan_ip_range", "10.1.1.1"},
                 {"primary_color", 1},
                 {"locale", "de"},
                 {"hide_device_types", 3},
                 {"port", 40000}});
    // The state is read from the file during construction, so the file has to be written first.
    SettingsNotifier notifier(f.open());
    const SettingsState before = notifier.state();
    Published published;
    watch(notifier, f, published);
    test::run(c.set(notifier));
    EXPECT_EQ(notifier.state(), c.expected(before));
    EXPECT_EQ(f.readFile().value(QString::fromLatin1(c.key)), c.stored);
    // Even the fallback rows count as a change: setPort(0) moves the port from 40000 to 41283. A
    // second publication for the same call would fail here.
    EXPECT_EQ(published.count, 1);
    EXPECT_EQ(published.fileAtPublish.value(QString::fromLatin1(c.key)), c.stored);
  }
}

TEST(SettingsNotifier, EqualValueIsWrittenButPublishesNothing) {
  StoreFixture f;
  SettingsNotifier notifier(f.open());
  Published published;
  watch(notifier, f, published);
  test::run(notifier.setCloseToTray(true));  // the default
  // An empty set gives the mask 0, which is also the default, so the state stays equal.
  test::run(notifier.setHiddenDeviceTypes({}));
  // The fixture starts without a file, so these two keys can only have come from the setters.
  // Skipping the write for an equal value would leave them out.
  EXPECT_EQ(f.readFile().value("close_to_tray"), QJsonValue(true));
  EXPECT_EQ(f.readFile().value("hide_device_types"), QJsonValue(0));
  EXPECT_EQ(published.count, 0);
}

TEST(SettingsNotifier, FailedWriteReachesTheCallerAndPublishesNothing) {
  QTemporaryDir dir;
  QFile blocker(dir.filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // Put together by hand because the fixture's own path is writable. Here the parent of the store
  // path is a regular file, so opening succeeds but each write fails.
  auto persistence =
      std::make_shared<PersistenceService>(PreferenceStore::open(dir.filePath("file/preferences.json")),
                                           dir.path(), false, StoreFixture().localeSwitcher());
  SettingsNotifier notifier(persistence);
  const SettingsState before = notifier.state();
  int published = 0;
  notifier.listen([&](const SettingsState&, const SettingsState&) { ++published; });
  EXPECT_THROW(test::run(notifier.setPort(50000)), PreferenceStoreError);
  // Differs from the store underneath, whose copy keeps a value that could not be written. The
  // notifier's state moves only after a successful write.
  EXPECT_EQ(notifier.state(), before);
  EXPECT_EQ(published, 0);
}

TEST(SettingsNotifier, OverlappingSettersOfDifferentFieldsBothTakeEffect) {
  StoreFixture f;
  SettingsNotifier notifier(f.open());
  // Both setters are started before either is driven to its end. If each built its new state from
  // a snapshot taken at the call, the later one to finish would undo the other's field.
  auto first = notifier.setPort(50000);
  auto second = notifier.setDeviceName("Office");
  test::run(std::move(first));
  test::run(std::move(second));
  EXPECT_EQ(notifier.state().port, 50000);
  EXPECT_EQ(notifier.state().deviceName, "Office");
}

TEST(SettingsNotifier, ProviderReadsThePersistenceGivenAtStartUp) {
  StoreFixture f;
  f.writeFile({{"alias", "PC"}});
  // Has no override for the persistence provider, so reading the settings must fail with a message
  // naming the missing one.
  state::Container unset;
  EXPECT_THROW(
      {
        try {
          // The inner try checks the message and rethrows, so that EXPECT_THROW can still check
          // the type.
          unset.read(settingsProvider);
        } catch (const state::ProviderError& e) {
          EXPECT_STREQ(e.what(), "persistenceProvider not initialized");
          throw;
        }
      },
      state::ProviderError);

  state::Container container({persistenceProvider.overrideWithShared(f.open())});
  EXPECT_EQ(container.read(settingsProvider).state().deviceName, "PC");
  // Equal addresses show that the container makes one notifier and hands it out again, so all its
  // readers share one state.
  EXPECT_EQ(&container.read(settingsProvider), &container.read(settingsProvider));
}

TEST(DeviceRawInfo, DescribesThisComputerAndItsProvidersNeedStartUpValues) {
  const DeviceRawInfo info = test::run(getDeviceRawInfo());
  EXPECT_EQ(info.deviceType, DeviceType::linux);
  EXPECT_EQ(info.deviceModel, "Linux");
  EXPECT_EQ(info.monitorCount, static_cast<int>(QGuiApplication::screens().size()));
  EXPECT_EQ(
      info.toString(),
      QStringLiteral("DeviceRawInfo(deviceType: DeviceType.linux, deviceModel: Linux, monitorCount: %1)")
          .arg(*info.monitorCount));

  state::Container container;
  try {
    container.read(deviceRawInfoProvider);
    // Reached only if the read did not throw; without it the test would pass silently in that
    // case.
    ADD_FAILURE() << "read without a start-up value";
  } catch (const state::ProviderError& e) {
    EXPECT_STREQ(e.what(), "deviceRawInfoProvider not initialized");
  }
  // Unlike the device information, the arguments have a usable default, an empty list, and need no
  // override.
  EXPECT_TRUE(container.read(argumentsProvider).isEmpty());

  state::Container started({deviceRawInfoProvider.overrideWithValue(info),
                            argumentsProvider.overrideWithValue(QStringList{"-v", "/startup"})});
  EXPECT_EQ(started.read(deviceRawInfoProvider), info);
  EXPECT_EQ(started.read(argumentsProvider), (QStringList{"-v", "/startup"}));
}
