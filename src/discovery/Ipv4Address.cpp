/*
 * Turns dotted IPv4 texts into 32-bit numbers with the first octet in the top byte, so that
 * network tests become shifts and masks. The strict parser backs the private, link-local,
 * same-network and probe checks; the lenient one backs host checks, /24 grouping and scan ranges.
 * Both range functions take their ends from one helper and apply the same size limit, so a refusal
 * and its explanation agree.
 */
#include "discovery/Ipv4Address.h"

#include <QSet>

namespace calvane {

std::optional<uint32_t> parseIpv4(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4) return std::nullopt;
  uint32_t value = 0;
  for (const QString& part : parts) {
    // Three digits at most keep toInt far from overflow. Leading zeros pass and are read as
    // decimal, so "010" is 10.
    if (part.isEmpty() || part.size() > 3) return std::nullopt;
    for (QChar c : part)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const int octet = part.toInt();
    if (octet > 255) return std::nullopt;
    value = (value << 8) | static_cast<uint32_t>(octet);
  }
  return value;
}

bool isIpv4Literal(const QString& text) { return parseIpv4(text).has_value(); }

bool isPrivateIpv4(const QString& text) {
  const auto v = parseIpv4(text);
  if (!v) return false;
  return (*v >> 24) == 10 || (*v >> 20) == ((172u << 4) | 1u) || (*v >> 16) == ((192u << 8) | 168u);
}

bool isLinkLocalIpv4(const QString& text) {
  const auto v = parseIpv4(text);
  return v && (*v >> 16) == ((169u << 8) | 254u);
}

bool sameIpv4Network(const QString& a, const QString& b, int prefixBits) {
  const auto x = parseIpv4(a);
  const auto y = parseIpv4(b);
  if (!x || !y || prefixBits < 0 || prefixBits > 32) return false;
  // Prefix 0 must return here, since the mask below would shift a 32-bit value by 32, which is
  // undefined. For 24 the mask is ~(256 - 1), or 0xffffff00.
  if (prefixBits == 0) return true;
  const uint32_t mask = prefixBits == 32 ? 0xffffffffu : ~((1u << (32 - prefixBits)) - 1u);
  return (*x & mask) == (*y & mask);
}

bool isProbeableClaimedAddress(const QString& candidate, const QStringList& localIps) {
  if (!isIpv4Literal(candidate)) return false;
  if (isPrivateIpv4(candidate) || isLinkLocalIpv4(candidate)) return true;
  for (const QString& local : localIps)
    if (sameIpv4Network(candidate, local, 24)) return true;
  return false;
}

std::optional<uint32_t> ipv4ToInt(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() < 4) return std::nullopt;
  uint64_t value = 0;
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    const qlonglong part = parts[i].toLongLong(&ok);
    if (!ok) return std::nullopt;
    value = value * 256 + static_cast<uint64_t>(part);
  }
  return static_cast<uint32_t>(value & 0xffffffffu);
}

QString intToIpv4(uint32_t value) {
  return QStringLiteral("%1.%2.%3.%4")
      .arg((value >> 24) & 0xff)
      .arg((value >> 16) & 0xff)
      .arg((value >> 8) & 0xff)
      .arg(value & 0xff);
}

bool isHostAddress(const QString& ip) {
  const auto v = ipv4ToInt(ip);
  if (!v) return false;
  const uint32_t last = *v & 0xff;
  return last != 0 && last != 255;
}

QStringList subnetsOf(const QStringList& ips) {
  QStringList result;
  QSet<uint32_t> seen;
  for (const QString& ip : ips) {
    const auto v = ipv4ToInt(ip);
    if (!v) continue;
    const uint32_t key = *v & 0xffffff00u;
    if (seen.contains(key)) continue;
    seen.insert(key);
    // The address is kept as written, not as the network's base; the masked key only detects
    // repeats.
    result << ip;
  }
  return result;
}

namespace {

// Both ends of the range, however many addresses lie between them.
std::optional<std::pair<uint32_t, uint32_t>> rangeEnds(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('-'));
  // ipv4ToInt would take extra parts, so the start is held to exactly four here.
  if (parts.size() != 2 || parts[0].split(QLatin1Char('.')).size() != 4) return std::nullopt;
  const auto start = ipv4ToInt(parts[0].trimmed());
  if (!start) return std::nullopt;
  const QString second = parts[1].trimmed();
  std::optional<uint32_t> end;
  if (!second.contains(QLatin1Char('.'))) {
    bool ok = false;
    const qlonglong last = second.toLongLong(&ok);
    if (!ok) return std::nullopt;
    end = (*start & 0xffffff00u) | (static_cast<uint32_t>(last) & 0xffu);
  } else {
    end = ipv4ToInt(second);
  }
  if (!end || *end < *start) return std::nullopt;
  return std::pair{*start, *end};
}

}  // namespace

QString ipRangeProblem(const QString& text) {
  const auto ends = rangeEnds(text);
  if (!ends) return QStringLiteral("is not a range of IPv4 addresses such as 192.168.1.10-20");
  const uint64_t count = static_cast<uint64_t>(ends->second) - ends->first + 1;
  if (count > kMaxIpRangeSize)
    return QStringLiteral("spans %1 addresses, more than %2").arg(count).arg(kMaxIpRangeSize);
  return {};
}

std::optional<std::pair<uint32_t, uint32_t>> parseIpRange(const QString& text) {
  const auto ends = rangeEnds(text);
  if (!ends || static_cast<uint64_t>(ends->second) - ends->first + 1 > kMaxIpRangeSize) return std::nullopt;
  return ends;
}

}  // namespace calvane
