/*
 * Drives the fingerprint cache with a clock that is a plain variable, so lifetimes are tested by
 * adding seconds instead of waiting. Two kinds of entry are kept per endpoint, a host and port
 * together: expected fingerprints, which narrow what is accepted until they lapse, and the
 * observed one, which is recorded and read back.
 */
#include <gtest/gtest.h>

#include "security/TlsFingerprintCache.h"

namespace calvane {
namespace {

using namespace std::chrono_literals;

const QString kA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kB = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
const QString kHost = QStringLiteral("10.0.0.5");
constexpr int kPort = 41283;

class TlsFingerprintCacheTest : public ::testing::Test {
 protected:
  // Declared before the cache, whose clock callback reads this field through the captured fixture.
  std::chrono::steady_clock::time_point now{};
  TlsFingerprintCache cache{[this] { return now; }};
};

TEST_F(TlsFingerprintCacheTest, WithoutExpectationAcceptsAnyCertificate) {
  EXPECT_TRUE(cache.acceptsCertificate(kB, kHost, kPort));
  cache.recordObserved(kB, kHost, kPort);
  EXPECT_EQ(cache.observedFingerprint(kHost, kPort), kB);
  EXPECT_EQ(cache.observedFingerprint(kHost, 1), std::nullopt);
}

TEST_F(TlsFingerprintCacheTest, ExpectationAcceptsOnlyTheAnnouncedFingerprintInAnyCase) {
  cache.expectFingerprint(kA.toUpper(), kHost, kPort);
  EXPECT_FALSE(cache.acceptsCertificate(kB, kHost, kPort));
  EXPECT_TRUE(cache.acceptsCertificate(kA, kHost, kPort));
  EXPECT_TRUE(cache.acceptsCertificate(kA.toUpper(), kHost, kPort));
  // Other endpoints are not concerned.
  EXPECT_TRUE(cache.acceptsCertificate(kB, kHost, kPort + 1));
  // Several fingerprints may be expected at once.
  cache.expectFingerprint(kB, kHost, kPort);
  EXPECT_TRUE(cache.acceptsCertificate(kB, kHost, kPort));
}

TEST_F(TlsFingerprintCacheTest, ExpectationLapsesAfter120Seconds) {
  cache.expectFingerprint(kA, kHost, kPort);
  // The limit is inclusive: at 120 s the entry still refuses kB, at 121 s the endpoint accepts any
  // certificate again.
  now += 120s;
  EXPECT_FALSE(cache.acceptsCertificate(kB, kHost, kPort)) << "still alive at exactly 120 s";
  now += 1s;
  EXPECT_TRUE(cache.acceptsCertificate(kB, kHost, kPort));
  EXPECT_FALSE(cache.hasExpectation(kHost, kPort));
}

TEST_F(TlsFingerprintCacheTest, RepeatedAnnouncementRenewsAndOthersArePurged) {
  cache.expectFingerprint(kA, kHost, kPort);
  cache.expectFingerprint(kA, QStringLiteral("10.0.0.6"), kPort);
  now += 100s;
  cache.expectFingerprint(kA, kHost, kPort);
  now += 100s;
  cache.expectFingerprint(kB, QStringLiteral("10.0.0.7"), kPort);  // purges the lapsed 10.0.0.6 entry
  EXPECT_FALSE(cache.hasExpectation(QStringLiteral("10.0.0.6"), kPort));
  EXPECT_FALSE(cache.acceptsCertificate(kB, kHost, kPort));
}

TEST_F(TlsFingerprintCacheTest, HostNamesDifferingInCaseShareOneEndpoint) {
  EXPECT_EQ(TlsFingerprintCache::endpointKey(QStringLiteral("Host-A"), 41283), QStringLiteral("host-a:41283"));
  cache.expectFingerprint(kA, QStringLiteral("Host-A"), kPort);
  EXPECT_FALSE(cache.acceptsCertificate(kB, QStringLiteral("host-a"), kPort));
}

TEST_F(TlsFingerprintCacheTest, ObservedMapIsEmptiedBeforeThe257thEndpoint) {
  for (int i = 0; i < 256; ++i) cache.recordObserved(kA, QStringLiteral("10.0.1.%1").arg(i), kPort);
  EXPECT_EQ(cache.observedCount(), 256);
  // The map already holds 256 hosts, so it is emptied first and only this endpoint remains. The
  // upper-case fingerprint reads back in lower case.
  cache.recordObserved(kB.toUpper(), kHost, kPort);
  EXPECT_EQ(cache.observedCount(), 1);
  EXPECT_EQ(cache.observedFingerprint(kHost, kPort), kB);
}

}  // namespace
}  // namespace calvane
