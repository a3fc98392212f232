#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>

namespace calvane {

// IPv4 addresses as discovery handles them: dotted texts, and unsigned 32-bit numbers for arithmetic.

// Exactly four "."-separated decimal numbers, each 0..255; nothing else has a value.
std::optional<uint32_t> parseIpv4(const QString& text);
bool isIpv4Literal(const QString& text);
// 10/8, 172.16/12, 192.168/16.
bool isPrivateIpv4(const QString& text);
// 169.254/16.
bool isLinkLocalIpv4(const QString& text);
// Both texts parse and agree in their first `prefixBits` bits.
bool sameIpv4Network(const QString& a, const QString& b, int prefixBits);

// Whether an address that a peer merely claims (a DNS-SD TXT record) may be probed: only a private or
// link-local address, or one in the /24 of one of our own addresses. Anything else would let a record on
// the local network point our probes at arbitrary hosts.
bool isProbeableClaimedAddress(const QString& candidate, const QStringList& localIps);

// The lenient arithmetic of scans: the first four "."-parts as integers, a·2^24 + b·2^16 + c·2^8 + d
// modulo 2^32 (octets not limited to 0..255); nullopt when a part is no integer or there are fewer
// than four.
std::optional<uint32_t> ipv4ToInt(const QString& text);
QString intToIpv4(uint32_t value);
// The last octet is neither 0 nor 255; false when the text does not parse.
bool isHostAddress(const QString& ip);
// The first address of each /24, in order of first appearance.
QStringList subnetsOf(const QStringList& ips);

// Ranges larger than this many addresses (a /16) are refused as invalid.
inline constexpr uint64_t kMaxIpRangeSize = 65536;

// "192.168.1.10-20" or "192.168.1.10-192.168.1.20" → {start, end}; nullopt when the text does not
// parse, the end lies below the start, or the range holds more than a /16.
std::optional<std::pair<uint32_t, uint32_t>> parseIpRange(const QString& text);
// Why parseIpRange refuses `text` ("is not a range ...", "spans N addresses, more than 65536"), empty
// when it takes it.
QString ipRangeProblem(const QString& text);

}  // namespace calvane
