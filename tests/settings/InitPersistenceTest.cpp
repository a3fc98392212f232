/*
 * Runs initPersistence on store files prepared by StoreFixture and compares the returned service
 * with what is then on disk. The tests follow the start through its stages: switching the
 * language, migrating older versions, and keeping, restoring or making the identity. With the
 * fixture's own generator, the generated counter tells whether a new identity was made. Tests that
 * need a key and certificate which truly belong together call the real generator for the stored
 * identity instead.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <QJsonArray>

#include "SettingsTestSupport.h"
#include "discovery/Ipv4Address.h"
#include "i18n/LocaleSettings.h"
#include "security/SecurityContext.h"

using namespace calvane;
using calvane::test::StoreFixture;

namespace {

const QStringList kLegacyWindowKeys{"window_pos_x", "window_pos_y", "window_width", "window_height"};

// Takes the object by value, so it can extend a temporary and return it. The number is of no
// importance, since the test only looks at whether the keys are present.
QJsonObject withLegacyWindowKeys(QJsonObject values) {
  for (const auto& k : kLegacyWindowKeys) values.insert(k, 100.0);
  return values;
}

}  // namespace

TEST(InitPersistence, MigratesEachStoredVersion) {
  const QJsonValue absent(QJsonValue::Undefined);
  struct Case {
    const char* name;
    QJsonObject stored;
    QJsonObject expected;  // an Undefined value: the key must be absent afterwards
    bool portMigrated;
    bool legacyRemoved;
  };
  // The value is 0xFFB8AA2E, an opaque colour with alpha in the top byte. It does not fit a signed
  // 32-bit integer, hence the 64-bit type.
  const qint64 seed = 4290292270LL;
  // The rows pin the rules by version. Stores of version 0 or 1 get the seed colour, a reset
  // welcome flag and lose the window keys. Below version 3, port 49283 becomes 41283 while 50000
  // is kept; a version 2 store without a port gets 41283 and counts as migrated too. At version 3
  // the port 49283 is left alone. Stores of version 2 or 3 end with the welcome completed, even
  // where false was stored.
  const Case cases[] = {
      {"first start",
       {},
       {{"primary_color", seed}, {"welcome_completed", false}, {"version", 3}, {"port", absent}},
       false,
       false},
      {"v1, former default port",
       withLegacyWindowKeys(
           {{"version", 1}, {"primary_color", 1}, {"welcome_completed", true}, {"port", 49283}}),
       {{"primary_color", seed}, {"welcome_completed", false}, {"version", 3}, {"port", 41283}},
       true,
       true},
      {"v0, own port",
       withLegacyWindowKeys({{"version", 0}, {"port", 50000}}),
       {{"primary_color", seed}, {"welcome_completed", false}, {"version", 3}, {"port", 50000}},
       false,
       true},
      {"v2, former default port",
       {{"version", 2}, {"port", 49283}, {"primary_color", 1}},
       {{"port", 41283}, {"version", 3}, {"welcome_completed", true}, {"primary_color", 1}},
       true,
       false},
      {"v2, own port",
       {{"version", 2}, {"port", 50000}, {"welcome_completed", true}},
       {{"port", 50000}, {"version", 3}, {"welcome_completed", true}},
       false,
       false},
      {"v2, no port",
       {{"version", 2}},
       {{"port", 41283}, {"version", 3}, {"welcome_completed", true}},
       true,
       false},
      {"v3, former default port stays",
       withLegacyWindowKeys({{"version", 3}, {"port", 49283}, {"welcome_completed", false}}),
       {{"port", 49283}, {"version", 3}, {"welcome_completed", true}, {"primary_color", absent}},
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFixture f;
    // The first-start row writes no file at all, which is a different start from one with an empty
    // store.
    if (!c.stored.isEmpty()) f.writeFile(c.stored);
    auto service = f.init();
    const QJsonObject file = f.readFile();
    for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
      SCOPED_TRACE(it.key().toStdString());
      EXPECT_EQ(file.value(it.key()), it.value());
    }
    // A window key may remain only if it was stored and the migration did not remove it, so the
    // version 3 row must still have all four.
    for (const auto& k : kLegacyWindowKeys)
      EXPECT_EQ(file.contains(k), c.stored.contains(k) && !c.legacyRemoved);
    EXPECT_EQ(service->portMigrated(), c.portMigrated);
    // The service's memory and the file must agree once the start has finished, so no migrated
    // value is left unwritten.
    EXPECT_EQ(file, service->store().values());
  }
}

TEST(InitPersistence, FirstStartStoresIdentityAndNameAndSwitchesLanguageFirst) {
  StoreFixture f;
  auto service = f.init();
  const QJsonObject file = f.readFile();
  EXPECT_EQ(f.generated, 1);
  // The identity the service hands out is built from these three stored strings, in the order key,
  // certificate, fingerprint.
  EXPECT_EQ(service->getSecurityContext(),
            (StoredSecurityContext{file.value("key").toString(), file.value("cert").toString(),
                                   file.value("fingerprint").toString()}));
  EXPECT_EQ(service->getAlias(), test::run(getDefaultAlias()));
  EXPECT_FALSE(service->getAlias().isEmpty());
  EXPECT_EQ(service->getPort(), 41283);
  EXPECT_FALSE(service->getWelcomeCompleted());
  EXPECT_EQ(service->galleryDirectory(), f.dir.filePath("Gallery"));
  // The device's language was chosen before anything was written.
  EXPECT_EQ(f.localeCalls, QStringList{"device fileExists:no"});

  // The next start keeps the identity and welcomes no more.
  auto again = f.init();
  // The counter belongs to the fixture and spans both starts, so staying at 1 means the second
  // start read the identity from the file.
  EXPECT_EQ(f.generated, 1);
  EXPECT_EQ(again->getSecurityContext(), service->getSecurityContext());
  EXPECT_TRUE(again->getWelcomeCompleted());
}

TEST(InitPersistence, StoredLanguageIsSwitchedToBeforeMigrating) {
  StoreFixture f;
  f.writeFile({{"version", 1}, {"locale", "de"}});
  f.init();
  // The record still shows version 1, where a migrated store would show 3. The stored text is
  // handed over raw, as "de".
  EXPECT_EQ(f.localeCalls, QStringList{"raw:de version:1"});
}

TEST(InitPersistence, IncompleteOrInconsistentIdentityIsRebuilt) {
  StoreFixture origin;
  origin.init();
  const QJsonObject complete = origin.readFile();

  struct Case {
    const char* name;
    std::function<void(QJsonObject&)> damage;
    bool rebuilt;
    const char* logged;
  };
  // Each row damages a copy of a complete store. A missing or empty part is enough for a rebuild,
  // and so is a certificate that does not hash to the stored fingerprint. Only that mismatch has a
  // message to look for here. A fingerprint in capitals counts as equal, so that identity is kept.
  const Case cases[] = {
      {"complete", [](QJsonObject&) {}, false, nullptr},
      {"key missing", [](QJsonObject& o) { o.remove("key"); }, true, nullptr},
      {"cert missing", [](QJsonObject& o) { o.remove("cert"); }, true, nullptr},
      {"fingerprint missing", [](QJsonObject& o) { o.remove("fingerprint"); }, true, nullptr},
      {"key empty", [](QJsonObject& o) { o.insert("key", ""); }, true, nullptr},
      {"cert of another identity",
       [](QJsonObject& o) { o.insert("cert", QString::fromLatin1(QByteArray("other").toBase64())); }, true,
       "does not match"},
      {"fingerprint in capitals",
       [](QJsonObject& o) { o.insert("fingerprint", o.value("fingerprint").toString().toUpper()); }, false,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFixture f;
    f.generated = 100;  // distinct fake identities from the origin's
    QJsonObject stored = complete;
    c.damage(stored);
    f.writeFile(stored);
    test::LogCapture log;
    auto service = f.init();
    const QJsonObject file = f.readFile();
    // Counting starts at 100, so one rebuild gives 101 and the key "private-key-101", which the
    // origin's first identity cannot have.
    EXPECT_EQ(f.generated, c.rebuilt ? 101 : 100);
    if (c.rebuilt) {
      EXPECT_NE(file.value("fingerprint"), complete.value("fingerprint"));
      EXPECT_EQ(file.value("key").toString(), "private-key-101");
    } else {
      EXPECT_EQ(file.value("key"), complete.value("key"));
    }
    // Certificate and fingerprint must match whether the identity was kept or rebuilt. Both sides
    // are lowered because the row in capitals keeps its stored spelling.
    EXPECT_EQ(certificateFingerprint(file.value("cert").toString()).toLower(),
              file.value("fingerprint").toString().toLower());
    if (c.logged) {
      EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged)));
    }
    // The fake keys carry this stem, so finding it in a message would mean a private key had
    // reached the log.
    for (const auto& r : log.records) EXPECT_FALSE(r.message.contains("private-key"));
  }
}

TEST(InitPersistence, CorruptStoreIsKeptAsBackupAndAFreshIdentityIsMade) {
  StoreFixture f;
  // The text breaks off after the key's name, as a write cut short would leave it, so it is not
  // valid JSON.
  f.writeBytes("{\"alias\": \"PC\", \"key\": ");
  test::LogCapture log;
  auto service = f.init();
  EXPECT_EQ(f.generated, 1);
  EXPECT_TRUE(f.readFile().contains("fingerprint"));
  EXPECT_FALSE(service->getWelcomeCompleted());  // a fresh store starts like a first start
  // Asserted rather than expected, because the path is dereferenced on the next line.
  ASSERT_TRUE(service->store().backupPath().has_value());
  QFile backup(*service->store().backupPath());
  ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
  // The backup must hold the unreadable bytes unchanged, so that whatever they still contain can
  // be recovered by hand.
  EXPECT_EQ(backup.readAll(), QByteArray("{\"alias\": \"PC\", \"key\": "));
  EXPECT_TRUE(log.contains("could not be read"));
}

TEST(InitPersistence, FailedGenerationFailsTheStart) {
  StoreFixture f;
  auto options = f.options();
  // The return type is spelled out because a body that only throws would be deduced as void and
  // would not fit the generator's type.
  options.securityContextGenerator = []() -> StoredSecurityContext {
    throw std::runtime_error("no entropy");
  };
  // The exception has to travel through the coroutine to the caller; a start without an identity
  // must not return a service.
  EXPECT_THROW(test::run(initPersistence(options)), std::runtime_error);
}

TEST(InitPersistence, RealIdentityIsConsistentAndItsKeyIsNeverLogged) {
  StoreFixture f;
  auto options = f.options();
  options.securityContextGenerator = [] { return generateSecurityContext(); };  // the real RSA generator
  test::LogCapture log;
  auto service = test::run(initPersistence(options));
  const StoredSecurityContext context = service->getSecurityContext();
  EXPECT_EQ(context.certificateHash, certificateFingerprint(context.certificate));
  EXPECT_EQ(context.certificateHash.size(), 40);
  EXPECT_FALSE(context.privateKey.isEmpty());
  for (const auto& r : log.records) {
    // Only the first 40 characters are searched for, so a message quoting just the beginning of
    // the key is caught as well.
    EXPECT_FALSE(r.message.contains(context.privateKey.left(40)));
  }
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(f.path).constData(), &st), 0);
  // The mask drops the file type bits. What remains must be read and write for the owner and
  // nothing for group or others, since the file holds the private key.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(InitPersistence, DefaultLanguageSwitchGoesThroughTheApplicationsLocaleSettings) {
  StoreFixture f;
  f.writeFile({{"version", 3}, {"locale", "fr"}});
  auto options = f.options();
  // Clears the fixture's recording functions, so the start falls back to its own switcher, which
  // acts on the LocaleSettings singleton.
  options.localeSwitcher = {};
  auto service = test::run(initPersistence(options));
  EXPECT_EQ(LocaleSettings::instance().currentLocale(), AppLocale::fr);
  EXPECT_FALSE(LocaleSettings::instance().followDeviceLocale());

  test::run(service->setLocale(AppLocale::sv));
  EXPECT_EQ(LocaleSettings::instance().currentLocale(), AppLocale::sv);
  // Without a language the application follows the device again and the key leaves the file. The
  // singleton outlives this test, so this is also the state later tests in the process find.
  test::run(service->setLocale(std::nullopt));
  EXPECT_TRUE(LocaleSettings::instance().followDeviceLocale());
  EXPECT_FALSE(f.readFile().contains("locale"));
}

TEST(InitPersistence, ADamagedKeyOrCertificateMakesANewIdentityInsteadOfKeepingTheServerDown) {
  const StoredSecurityContext real = generateSecurityContext();
  const StoredSecurityContext other = generateSecurityContext();
  QString flipped = real.privateKey;
  // Swaps one character in the middle for another Base64 letter. The text keeps its length and
  // still decodes, so only a check of the key itself can notice. The condition makes sure the
  // character really changes, even if it was an A already.
  flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == u'A' ? u'B' : u'A';
  struct Case {
    const char* name;
    StoredSecurityContext stored;
    bool rebuilt;
  };
  // In the row with another identity's key, both halves are sound on their own and the certificate
  // still fits its fingerprint. Only comparing the key with the certificate reveals it.
  const Case cases[] = {
      {"intact", real, false},
      {"key bytes damaged", {flipped, real.certificate, real.certificateHash}, true},
      {"key cut short", {real.privateKey.left(200), real.certificate, real.certificateHash}, true},
      {"key of another identity", {other.privateKey, real.certificate, real.certificateHash}, true},
      {"key not Base64", {QStringLiteral("%%%"), real.certificate, real.certificateHash}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFixture f;
    f.writeFile({{"version", 3},
                 {"key", c.stored.privateKey},
                 {"cert", c.stored.certificate},
                 {"fingerprint", c.stored.certificateHash}});
    auto options = f.options();
    // Puts the real check in place, so key and certificate are actually examined. The generator
    // stays the fixture's, which keeps the counter usable.
    options.securityContextCheck = [](const StoredSecurityContext& s) { return securityContextUsable(s); };
    test::LogCapture log;
    auto service = test::run(initPersistence(options));
    EXPECT_EQ(f.generated, c.rebuilt ? 1 : 0);
    // The real fingerprint survives exactly when nothing was rebuilt, so the comparison is matched
    // against the flag instead of being split into two branches.
    EXPECT_EQ(service->getSecurityContext().certificateHash != real.certificateHash, c.rebuilt);
    EXPECT_EQ(log.contains("private key or certificate is damaged"), c.rebuilt);
  }
}

TEST(InitPersistence, TheGalleryListOfOlderVersionsMovesToItsOwnFile) {
  StoreFixture f;
  const QJsonObject one{{"id", "1"}, {"fileName", "one.png"}, {"timestamp", "2024-05-01T10:00:00.000Z"}};
  const QJsonObject two{{"id", "2"}, {"fileName", "two.png"}, {"timestamp", "2024-05-02T10:00:00.000Z"}};
  auto text = [](const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); };
  // The older format keeps each item as JSON text inside the array, not as an object. The newer
  // item comes first, so a move that sorted by id or time would be noticed.
  f.writeFile({{"version", 3}, {"gallery_items", QJsonArray{text(two), text(one)}}});
  auto service = f.init();
  EXPECT_FALSE(f.readFile().contains("gallery_items"));
  const QString journal = f.dir.filePath(QString::fromLatin1(kGalleryJournalFileName));
  EXPECT_TRUE(QFileInfo::exists(journal));
  // What the next start reads: the list in its own file, in the stored order.
  EXPECT_EQ(f.open()->galleryJournal().records(), (QList<QJsonObject>{two, one}));
}

TEST(InitPersistence, ADamagedKeyGoesBackToThePreviousGenerationsIdentityBeforeMakingANewOne) {
  const StoredSecurityContext real = generateSecurityContext();
  QString flipped = real.privateKey;
  flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == u'A' ? u'B' : u'A';
  const QJsonObject good{{"version", 3},
                         {"alias", "PC"},
                         {"key", real.privateKey},
                         {"cert", real.certificate},
                         {"fingerprint", real.certificateHash}};
  QJsonObject damaged = good;
  damaged.insert("key", flipped);
  damaged.insert("alias", "Renamed");  // the last write before the damage is not undone
  QJsonObject alsoDamaged = damaged;
  // The three aliases, "PC", "Renamed" and "Older", tell which generation a value was taken from.
  alsoDamaged.insert("alias", "Older");

  struct Case {
    const char* name;
    std::optional<QJsonObject> previous;
    bool restored;
  };
  const Case cases[] = {
      {"previous generation whole", good, true},
      {"previous generation damaged the same way", alsoDamaged, false},
      {"previous generation without an identity", QJsonObject{{"version", 3}}, false},
      {"no previous generation", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFixture f;
    f.writeFile(damaged);
    if (c.previous) {
      // The file object ends with this block, which flushes and closes it before the start reads
      // the path.
      QFile previous(PreferenceStore::previousGenerationPath(f.path));
      ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
      previous.write(QJsonDocument(*c.previous).toJson());
    }
    auto options = f.options();
    options.securityContextCheck = [](const StoredSecurityContext& s) { return securityContextUsable(s); };
    test::LogCapture log;
    auto service = test::run(initPersistence(options));
    EXPECT_EQ(f.generated, c.restored ? 0 : 1);
    EXPECT_EQ(service->getSecurityContext() == real, c.restored);
    // The restored key must also be written back to the main file; otherwise the next start would
    // meet the same damage.
    EXPECT_EQ(f.readFile().value("key").toString() == real.privateKey, c.restored);
    // Only the identity is taken from the previous generation. Even in the restored row the alias
    // stays "Renamed" and does not fall back to "PC".
    EXPECT_EQ(service->getAlias(), "Renamed");
    EXPECT_EQ(log.contains("went back to the security context of the previous generation"), c.restored);
    // The damage is reported in each row, also when the previous generation could repair it.
    EXPECT_TRUE(log.contains("private key or certificate is damaged"));
    for (const auto& r : log.records) EXPECT_FALSE(r.message.contains(real.privateKey.left(40)));
  }
}

TEST(InitPersistence, RefusedStoredSettingsAreLoggedOnceWithWhatIsUsedInstead) {
  struct Case {
    const char* name;
    QJsonObject stored;
    const char* logged;  // nullptr: nothing is refused
  };
  const Case cases[] = {
      {"valid values",
       {{"port", 50000}, {"multicast_port", 50001}, {"scan_ip_range", "10.0.0.1-10.0.255.255"}},
       nullptr},
      {"port 0", {{"port", 0}}, "The stored port 0 is not a port from 1 to 65535; using 41283 instead"},
      {"port 65536", {{"port", 65536}}, "The stored port 65536 is not a port from 1 to 65535; using 41283"},
      {"port as text", {{"port", "8080"}}, "The stored port \"8080\" is not a port"},
      {"multicast port",
       {{"port", 50000}, {"multicast_port", -5}},
       "The stored multicast port -5 is not a port from 1 to 65535; announcing on the TCP port 50000 "
       "instead"},
      {"range of a /8",
       {{"scan_ip_range", "10.0.0.0-10.255.255.255"}},
       "The stored IP range \"10.0.0.0-10.255.255.255\" spans 16777216 addresses, more than 65536; no "
       "address "
       "range is scanned"},
      {"range one past the limit", {{"scan_ip_range", "10.0.0.0-10.1.0.0"}}, "spans 65537 addresses"},
      {"range in prefix notation",
       {{"scan_ip_range", "10.0.0.0/8"}},
       "The stored IP range \"10.0.0.0/8\" is not a range of IPv4 addresses"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFixture f;
    QJsonObject stored = c.stored;
    // The current version keeps the migration from touching the port, so the refused value itself
    // reaches the check.
    stored.insert("version", 3);
    f.writeFile(stored);
    auto options = f.options();
    options.scanRangeCheck = [](const QString& range) { return ipRangeProblem(range); };
    test::LogCapture log;
    auto service = test::run(initPersistence(options));
    // Reads the settings again after the start. The count below must still be one, so a refused
    // value is not reported anew by these getters.
    service->getPort();
    service->getScanIpRange();
    int warnings = 0;
    for (const auto& r : log.records)
      if (r.level == LogLevel::Warning) ++warnings;
    EXPECT_EQ(warnings, c.logged ? 1 : 0);
    if (c.logged) {
      EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged)));
    }
    EXPECT_EQ(f.readFile().value("port"), stored.value("port"));  // the stored value stays as it was
  }
}
