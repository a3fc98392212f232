#include <gtest/gtest.h>

#include <atomic>

#include "Win32TestSupport.h"
#include "platform/windows/DnsSdWin32.h"

namespace calvane {
namespace {

using test::narrow;

TEST(DnsSdNames, InstanceNameAndLabel) {
  const std::wstring type = L"_calvane._tcp";
  EXPECT_EQ(narrow(dnsSdInstanceName(L"Desk 2", type)), "Desk 2._calvane._tcp.local");
  struct Row {
    std::wstring instance;
    std::string label;
  } rows[] = {
      {L"Desk 2._calvane._tcp.local", "Desk 2"},
      {L"a._calvane._tcp._calvane._tcp.local", "a._calvane._tcp"},  // the last occurrence is the type
      {L"\u5c71\u7530._calvane._tcp.local", narrow(L"\u5c71\u7530")},
      {L"other._http._tcp.local", "other._http._tcp.local"},  // not of this type: left whole
  };
  for (const Row& row : rows) EXPECT_EQ(narrow(dnsSdServiceLabel(row.instance, type)), row.label);
}

bool dnsapiHasServiceCalls() {
  const HMODULE module = LoadLibraryExW(L"dnsapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return module && GetProcAddress(module, "DnsServiceBrowse") &&
         GetProcAddress(module, "DnsServiceRegister") && GetProcAddress(module, "DnsServiceResolve");
}

// Wine's dnsapi has no DnsServiceRegister, DnsServiceBrowse or DnsServiceResolve (nor have Windows
// versions before them). The program still loads; each start says DNS-SD is unavailable, naming the
// missing call, calls nothing back, and stopping afterwards is harmless. Where the calls exist, a
// browse starts and stops.
TEST(DnsSd, WineLacksTheServiceCallsSoEachStartSaysUnavailable) {
  std::atomic<int> calls{0};
  DnsSdWin32Registration registration;
  DnsSdWin32Browse browse;
  DnsSdWin32Resolve resolve;
  const Win32Outcome registered =
      registration.start(L"Desk", L"_calvane._tcp", 41283, {{L"fingerprint", L"ab12"}},
                         [&](unsigned long, std::wstring) { ++calls; });
  const Win32Outcome browsing = browse.start(
      L"_calvane._tcp", [&](std::wstring, bool) { ++calls; }, [&](unsigned long) { ++calls; });
  const Win32Outcome resolving =
      resolve.start(L"Desk", L"_calvane._tcp", [&](unsigned long, DnsSdWin32Instance) { ++calls; });
  if (dnsapiHasServiceCalls()) {
    EXPECT_TRUE(browsing.ok) << narrow(browsing.error);
  } else {
    for (const Win32Outcome* outcome : {&registered, &browsing, &resolving}) {
      EXPECT_FALSE(outcome->ok);
      EXPECT_EQ(narrow(outcome->error).rfind("DNS-SD is not available on this system: DnsService", 0), 0u)
          << narrow(outcome->error);
    }
  }
  test::pumpMessages(200);
  registration.stop();
  browse.stop();
  resolve.stop();
  browse.stop();
  if (!dnsapiHasServiceCalls()) {
    EXPECT_EQ(calls.load(), 0);
  }
}

}  // namespace
}  // namespace calvane
