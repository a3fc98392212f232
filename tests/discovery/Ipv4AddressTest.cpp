/*
 * Checks the IPv4 helpers that discovery builds on: strict literal parsing, address classes, which
 * claimed addresses may be probed, scan ranges and subnet arithmetic. Mostly tables of text and
 * expected result, with no network and no shared state.
 */
#include <gtest/gtest.h>

#include "discovery/Ipv4Address.h"

namespace calvane {
namespace {

TEST(Ipv4Address, StrictParsingAndClasses) {
  struct Case {
    const char* text;
    bool literal, isPrivate, linkLocal;
  };
  const Case cases[] = {
      {"10.1.2.3", true, true, false},         {"172.16.0.1", true, true, false},
      {"172.31.255.255", true, true, false},   {"172.32.0.1", true, false, false},
      {"192.168.1.7", true, true, false},      {"169.254.3.4", true, false, true},
      {"85.1.2.3", true, false, false},        {"256.1.1.1", false, false, false},
      {"1.2.3", false, false, false},          {"1.2.3.4.5", false, false, false},
      {" 10.0.0.1", false, false, false},      {"10.0.0.-1", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isIpv4Literal(QString::fromLatin1(c.text)), c.literal);
    EXPECT_EQ(isPrivateIpv4(QString::fromLatin1(c.text)), c.isPrivate);
    EXPECT_EQ(isLinkLocalIpv4(QString::fromLatin1(c.text)), c.linkLocal);
  }
}

TEST(Ipv4Address, ClaimedAddressesAreProbedOnlyInsideTheLocalNetwork) {
  const QStringList local{QStringLiteral("100.64.5.20")};
  EXPECT_TRUE(isProbeableClaimedAddress(QStringLiteral("192.168.1.7"), local));
  EXPECT_TRUE(isProbeableClaimedAddress(QStringLiteral("169.254.3.4"), local));
  EXPECT_TRUE(isProbeableClaimedAddress(QStringLiteral("100.64.5.99"), local));  // our own /24
  EXPECT_FALSE(isProbeableClaimedAddress(QStringLiteral("100.64.6.99"), local));
  EXPECT_FALSE(isProbeableClaimedAddress(QStringLiteral("8.8.8.8"), local));
  // Names are refused outright, even though they might resolve to a local address.
  EXPECT_FALSE(isProbeableClaimedAddress(QStringLiteral("example.org"), local));
}

TEST(Ipv4Address, RangeParsing) {
  struct Case {
    const char* text;
    std::optional<std::pair<const char*, const char*>> range;
  };
  const Case cases[] = {
      {"192.168.1.10-20", std::pair{"192.168.1.10", "192.168.1.20"}},
      {"192.168.1.10-192.168.1.20", std::pair{"192.168.1.10", "192.168.1.20"}},
      {" 192.168.1.10 - 20 ", std::pair{"192.168.1.10", "192.168.1.20"}},
      {"10.0.0.0-10.0.0.255", std::pair{"10.0.0.0", "10.0.0.255"}},
      {"10.0.0.5-10.0.1.3", std::pair{"10.0.0.5", "10.0.1.3"}},
      {"10.0.0.5-2", std::nullopt},
      {"192.168.1.20-10", std::nullopt},
      {"192.168.1.10", std::nullopt},
      {"192.168.1-20", std::nullopt},
      {"a.b.c.d-20", std::nullopt},
      {"1-2-3", std::nullopt},
      // A /16 is the largest range accepted: 65,536 addresses.
      {"10.0.0.0-10.0.255.255", std::pair{"10.0.0.0", "10.0.255.255"}},
      {"10.0.0.0-10.1.0.0", std::nullopt},
      {"0.0.0.0-255.255.255.255", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parseIpRange(QString::fromLatin1(c.text));
    // Stops here on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(parsed.has_value(), c.range.has_value());
    if (!parsed) continue;
    EXPECT_EQ(intToIpv4(parsed->first), QString::fromLatin1(c.range->first));
    EXPECT_EQ(intToIpv4(parsed->second), QString::fromLatin1(c.range->second));
  }
}

TEST(Ipv4Address, ScanArithmetic) {
  EXPECT_EQ(ipv4ToInt(QStringLiteral("192.168.1.2")), 0xc0a80102u);
  // Lenient octets wrap modulo 2^32, as the range parser's arithmetic expects.
  EXPECT_EQ(ipv4ToInt(QStringLiteral("0.0.1.256")), 512u);
  // Leniency covers the size of an octet, not their number: three parts give no value.
  EXPECT_EQ(ipv4ToInt(QStringLiteral("1.2.3")), std::nullopt);
  EXPECT_EQ(intToIpv4(0xc0a80102u), QStringLiteral("192.168.1.2"));
  // A last octet of 0 or 255 is not a host, and neither is text that doesn't parse.
  EXPECT_TRUE(isHostAddress(QStringLiteral("10.0.0.1")));
  EXPECT_FALSE(isHostAddress(QStringLiteral("10.0.0.0")));
  EXPECT_FALSE(isHostAddress(QStringLiteral("10.0.0.255")));
  EXPECT_FALSE(isHostAddress(QStringLiteral("nonsense")));
  EXPECT_EQ(subnetsOf({QStringLiteral("192.168.1.5"), QStringLiteral("10.0.0.2"), QStringLiteral("192.168.1.9"),
                       QStringLiteral("10.0.1.2")}),
            (QStringList{QStringLiteral("192.168.1.5"), QStringLiteral("10.0.0.2"), QStringLiteral("10.0.1.2")}));
}

}  // namespace
}  // namespace calvane
