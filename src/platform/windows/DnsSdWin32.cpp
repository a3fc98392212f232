/*
 * Publishes, browses and resolves DNS-SD services through the system's DNS client. The three
 * classes share one scheme: start() ends the previous request, builds a fresh State, enters it in
 * a table under a number and passes that number as the context. The callback looks the number up,
 * takes the State's lock and calls the user only while active is set. stop() clears active under
 * the same lock, then cancels outside it and drops the table entry. User callbacks run with the
 * lock held, so they must not call start() or stop() on their own object.
 */
#include "platform/windows/DnsSdWin32.h"

// clang-format off
#include <windows.h>
#include <windns.h>
// clang-format on

#include <cstring>
#include <map>
#include <memory>

// The request is still running: DnsServiceRegister, DnsServiceBrowse and DnsServiceResolve answer so
// on success.
#ifndef DNS_REQUEST_PENDING
#define DNS_REQUEST_PENDING 9506L
#endif

namespace calvane {

namespace {

// A slim reader/writer lock used exclusively (mingw's standard library has no Win32Lock here).
class Win32Lock {
 public:
  void lock() { AcquireSRWLockExclusive(&m_lock); }
  void unlock() { ReleaseSRWLockExclusive(&m_lock); }

 private:
  SRWLOCK m_lock = SRWLOCK_INIT;
};

// Holds the lock for one scope, so the early returns in the callbacks and in stop() release it
// too. The lock is not recursive: taking it twice on one thread deadlocks.
class Held {
 public:
  explicit Held(Win32Lock& lock) : m_lock(lock) { m_lock.lock(); }
  ~Held() { m_lock.unlock(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  Win32Lock& m_lock;
};

// The system's callbacks carry a context number, never a pointer: a late callback for a request that
// was stopped finds nothing and does nothing.
template <class State>
class LiveRequests {
 public:
  // Numbers count up from 1 and are not handed out again, so a late callback cannot be mistaken
  // for one of a newer request. A null context reads as 0 and matches nothing.
  uintptr_t add(const std::shared_ptr<State>& state) {
    Held lock(m_mutex);
    const uintptr_t id = ++m_next;
    m_live[id] = state;
    return id;
  }
  void remove(uintptr_t id) {
    Held lock(m_mutex);
    m_live.erase(id);
  }
  // Turns the weak entry into a shared pointer, which keeps the State alive for the rest of the
  // callback even if its owner goes away meanwhile. Null when the number was removed or the State
  // is gone.
  std::shared_ptr<State> find(void* context) {
    Held lock(m_mutex);
    const auto it = m_live.find(reinterpret_cast<uintptr_t>(context));
    return it == m_live.end() ? nullptr : it->second.lock();
  }

 private:
  Win32Lock m_mutex;
  uintptr_t m_next = 0;
  // Weak, so the table does not prolong a State's life; the object that started the request owns
  // it.
  std::map<uintptr_t, std::weak_ptr<State>> m_live;
};

// The DNS-SD calls exist only on newer Windows versions (and not in wine). They are looked up when first
// used rather than imported, so the program still starts where they are missing and only DNS-SD says
// it is unavailable.
struct DnsServiceApi {
  decltype(&::DnsServiceConstructInstance) DnsServiceConstructInstance = nullptr;
  decltype(&::DnsServiceFreeInstance) DnsServiceFreeInstance = nullptr;
  decltype(&::DnsServiceRegister) DnsServiceRegister = nullptr;
  decltype(&::DnsServiceDeRegister) DnsServiceDeRegister = nullptr;
  decltype(&::DnsServiceRegisterCancel) DnsServiceRegisterCancel = nullptr;
  decltype(&::DnsServiceBrowse) DnsServiceBrowse = nullptr;
  decltype(&::DnsServiceBrowseCancel) DnsServiceBrowseCancel = nullptr;
  decltype(&::DnsServiceResolve) DnsServiceResolve = nullptr;
  decltype(&::DnsServiceResolveCancel) DnsServiceResolveCancel = nullptr;
  std::wstring missing;  // the first call not found; empty when all are there
};

// Fills one slot, or records the name in missing. Once a name is recorded, later lookups do
// nothing, so the first absent call is the one reported and the remaining slots stay null. A null
// module makes the first name looked up the missing one.
template <class Function>
void lookUp(HMODULE module, const char* name, Function& slot, std::wstring& missing) {
  if (!missing.empty()) return;
  const FARPROC found = module ? GetProcAddress(module, name) : nullptr;
  if (!found) {
    missing.assign(name, name + std::strlen(name));
    return;
  }
  // Through void(*)(): the one function pointer type every other converts to without a warning.
  slot = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// The lookup runs once, on first use, and the language makes that initialisation thread-safe. The
// library is not unloaded again, so the pointers stay valid. Check missing before calling through
// a slot, as it may be null.
const DnsServiceApi& dnsApi() {
  static const DnsServiceApi api = [] {
    DnsServiceApi a;
    const HMODULE module = LoadLibraryExW(L"dnsapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    lookUp(module, "DnsServiceConstructInstance", a.DnsServiceConstructInstance, a.missing);
    lookUp(module, "DnsServiceFreeInstance", a.DnsServiceFreeInstance, a.missing);
    lookUp(module, "DnsServiceRegister", a.DnsServiceRegister, a.missing);
    lookUp(module, "DnsServiceDeRegister", a.DnsServiceDeRegister, a.missing);
    lookUp(module, "DnsServiceRegisterCancel", a.DnsServiceRegisterCancel, a.missing);
    lookUp(module, "DnsServiceBrowse", a.DnsServiceBrowse, a.missing);
    lookUp(module, "DnsServiceBrowseCancel", a.DnsServiceBrowseCancel, a.missing);
    lookUp(module, "DnsServiceResolve", a.DnsServiceResolve, a.missing);
    lookUp(module, "DnsServiceResolveCancel", a.DnsServiceResolveCancel, a.missing);
    return a;
  }();
  return api;
}

Win32Outcome unavailable() {
  return Win32Outcome::failure(L"DNS-SD is not available on this system: " + dnsApi().missing +
                               L" is missing");
}

std::wstring hostNameDotLocal() {
  wchar_t name[256];
  DWORD size = 256;
  // On success size has changed from the room in the buffer to the length without the terminating
  // zero, so it can serve as the string's length.
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return L"localhost.local";
  return std::wstring(name, size) + L".local";
}

DnsSdWin32Instance fromInstance(const DNS_SERVICE_INSTANCE& instance, const std::wstring& type) {
  DnsSdWin32Instance out;
  if (instance.pszInstanceName) out.serviceName = dnsSdServiceLabel(instance.pszInstanceName, type);
  if (instance.pszHostName) out.hostName = instance.pszHostName;
  out.port = instance.wPort;
  // A key without a value and a key with an empty value look the same afterwards: both get an
  // empty string.
  for (DWORD i = 0; i < instance.dwPropertyCount; ++i) {
    out.properties.emplace_back(instance.keys[i] ? instance.keys[i] : L"",
                                instance.values[i] ? instance.values[i] : L"");
  }
  // The list stays empty when the instance has no IPv4 address and gets one entry otherwise. An
  // IPv6 address is not carried over.
  if (instance.ip4Address) {
    // IP4_ADDRESS holds the address in network byte order.
    const auto* b = reinterpret_cast<const unsigned char*>(instance.ip4Address);
    out.ipv4.push_back(std::to_wstring(b[0]) + L"." + std::to_wstring(b[1]) + L"." + std::to_wstring(b[2]) +
                       L"." + std::to_wstring(b[3]));
  }
  return out;
}

}  // namespace

std::wstring dnsSdInstanceName(const std::wstring& serviceName, const std::wstring& type) {
  return serviceName + L"." + type + L".local";
}

std::wstring dnsSdServiceLabel(const std::wstring& instanceName, const std::wstring& type) {
  const std::wstring suffix = L"." + type;
  // The last match counts, so a label that itself contains the type text stays whole. With type
  // "_ipp._tcp" the suffix is "._ipp._tcp"; in "Den._ipp._tcp.local" it starts at index 3, which
  // leaves "Den". A name without the suffix comes back unchanged.
  const size_t at = instanceName.rfind(suffix);
  return at == std::wstring::npos ? instanceName : instanceName.substr(0, at);
}

// --- registration ---

struct DnsSdWin32Registration::State {
  Win32Lock mutex;
  bool active = false;
  // Decides in stop() between withdrawing a published service and cancelling the request.
  bool registered = false;
  uintptr_t id = 0;
  std::wstring type;
  // Owned by this State from its construction until stop() or a failed start() frees it; request
  // points to it as well.
  DNS_SERVICE_INSTANCE* instance = nullptr;
  // Kept here rather than on the stack of start(), because DnsServiceDeRegister takes the same
  // request again.
  DNS_SERVICE_REGISTER_REQUEST request{};
  DNS_SERVICE_CANCEL cancel{};
  Completion completion;
};

namespace {
LiveRequests<DnsSdWin32Registration::State>& liveRegistrations() {
  static LiveRequests<DnsSdWin32Registration::State> live;
  return live;
}

// The instance passed in belongs to this callback and is freed even when the request is no longer
// known. The name is therefore copied out first, and only if there is a State to supply the type.
VOID WINAPI onRegistered(DWORD status, PVOID context, PDNS_SERVICE_INSTANCE instance) {
  const auto state = liveRegistrations().find(context);
  std::wstring name;
  if (instance) {
    if (state && instance->pszInstanceName) name = dnsSdServiceLabel(instance->pszInstanceName, state->type);
    dnsApi().DnsServiceFreeInstance(instance);
  }
  if (!state) return;
  // Held until the completion has returned, which makes a stop() on another thread wait for it.
  Held lock(state->mutex);
  if (!state->active) return;
  // After a failure active stays set and registered is false, so a later stop() takes the cancel
  // path.
  state->registered = status == ERROR_SUCCESS;
  if (state->completion) state->completion(status, name);
}
}  // namespace

DnsSdWin32Registration::DnsSdWin32Registration() : m_state(std::make_shared<State>()) {}
DnsSdWin32Registration::~DnsSdWin32Registration() { stop(); }

Win32Outcome DnsSdWin32Registration::start(
    const std::wstring& serviceName, const std::wstring& type, uint16_t port,
    const std::vector<std::pair<std::wstring, std::wstring>>& properties, Completion completion) {
  // Ends an earlier registration first. The new State made below keeps late callbacks of the old
  // request from touching the new one.
  stop();
  if (!dnsApi().missing.empty()) return unavailable();
  m_state = std::make_shared<State>();
  State& s = *m_state;
  // These pointers borrow from properties, which outlives the call that reads them. Both lists
  // must keep the same length and order, since one count covers the two.
  std::vector<PCWSTR> keys;
  std::vector<PCWSTR> values;
  for (const auto& [key, value] : properties) {
    keys.push_back(key.c_str());
    values.push_back(value.c_str());
  }
  const std::wstring host = hostNameDotLocal();
  s.type = type;
  // The two null pointers leave out the IPv4 and IPv6 addresses; the two zeros after the port are
  // priority and weight.
  s.instance = dnsApi().DnsServiceConstructInstance(dnsSdInstanceName(serviceName, type).c_str(),
                                                    host.c_str(), nullptr, nullptr, port, 0, 0,
                                                    DWORD(keys.size()), keys.data(), values.data());
  if (!s.instance) return Win32Outcome::failure(L"DnsServiceConstructInstance failed");
  // Everything the callback reads, active included, must be set before DnsServiceRegister: the
  // callback may run on another thread before that call returns.
  s.completion = std::move(completion);
  s.id = liveRegistrations().add(m_state);
  s.request.Version = DNS_QUERY_REQUEST_VERSION1;
  s.request.InterfaceIndex = 0;
  s.request.pServiceInstance = s.instance;
  s.request.pRegisterCompletionCallback = onRegistered;
  s.request.pQueryContext = reinterpret_cast<PVOID>(s.id);
  s.request.unicastEnabled = FALSE;
  s.active = true;
  const DWORD status = dnsApi().DnsServiceRegister(&s.request, &s.cancel);
  // Any other answer means the request did not start, so the preparations are undone here. With
  // active cleared, a later stop() neither cancels nor frees the instance a second time.
  if (status != DNS_REQUEST_PENDING) {
    s.active = false;
    liveRegistrations().remove(s.id);
    dnsApi().DnsServiceFreeInstance(s.instance);
    s.instance = nullptr;
    return Win32Outcome::failure(win32ErrorText(L"DnsServiceRegister", status));
  }
  return Win32Outcome::success();
}

void DnsSdWin32Registration::stop() {
  if (!m_state) return;
  State& s = *m_state;
  bool wasRegistered = false;
  {
    // Waits for a running completion. A callback that gets the lock after this block finds active
    // cleared and returns without calling the user.
    Held lock(s.mutex);
    if (!s.active) return;
    s.active = false;
    wasRegistered = s.registered;
  }
  // The lock is free again by now, so a callback arriving during these system calls can take it
  // and leave instead of deadlocking.
  if (wasRegistered) {
    dnsApi().DnsServiceDeRegister(&s.request, nullptr);
  } else {
    dnsApi().DnsServiceRegisterCancel(&s.cancel);
  }
  liveRegistrations().remove(s.id);
  if (s.instance) dnsApi().DnsServiceFreeInstance(s.instance);
  s.instance = nullptr;
}

// --- browse ---

struct DnsSdWin32Browse::State {
  Win32Lock mutex;
  bool active = false;
  uintptr_t id = 0;
  std::wstring type;
  // The request's QueryName points into this string, so it must stay unchanged while the browse
  // runs.
  std::wstring queryName;
  DNS_SERVICE_BROWSE_REQUEST request{};
  DNS_SERVICE_CANCEL cancel{};
  Callback callback;
  Failure failure;
};

namespace {
LiveRequests<DnsSdWin32Browse::State>& liveBrowses() {
  static LiveRequests<DnsSdWin32Browse::State> live;
  return live;
}

VOID WINAPI onBrowse(DWORD status, PVOID context, PDNS_RECORD records) {
  const auto state = liveBrowses().find(context);
  if (state) {
    Held lock(state->mutex);
    if (state->active) {
      // A failure is passed on but does not end the browse: active stays set, and stop() still has
      // to cancel it.
      if (status != ERROR_SUCCESS) {
        if (state->failure) state->failure(status);
      } else {
        // One answer can chain several records, and only the PTR records name instances; the
        // others are skipped. A PTR to "Den._ipp._tcp.local" with a time to live of 120 reports
        // "Den" as present, with 0 as gone.
        for (PDNS_RECORD r = records; r; r = r->pNext) {
          if (r->wType != DNS_TYPE_PTR || !r->Data.PTR.pNameHost) continue;
          // A goodbye packet carries a time to live of 0.
          if (state->callback)
            state->callback(dnsSdServiceLabel(r->Data.PTR.pNameHost, state->type), r->dwTtl > 0);
        }
      }
    }
  }
  // The record list belongs to the callback, so it is freed even when the browse was stopped and
  // nobody wants the answer.
  if (records) DnsRecordListFree(records, DnsFreeRecordList);
}
}  // namespace

DnsSdWin32Browse::DnsSdWin32Browse() : m_state(std::make_shared<State>()) {}
DnsSdWin32Browse::~DnsSdWin32Browse() { stop(); }

Win32Outcome DnsSdWin32Browse::start(const std::wstring& type, Callback callback, Failure failure) {
  stop();
  if (!dnsApi().missing.empty()) return unavailable();
  m_state = std::make_shared<State>();
  State& s = *m_state;
  s.type = type;
  s.queryName = type + L".local";
  s.callback = std::move(callback);
  s.failure = std::move(failure);
  // The same order as for a registration: table entry, request and active are ready before the
  // system call, as answers may come at once.
  s.id = liveBrowses().add(m_state);
  s.request.Version = DNS_QUERY_REQUEST_VERSION1;
  s.request.InterfaceIndex = 0;
  s.request.QueryName = s.queryName.c_str();
  s.request.pBrowseCallback = onBrowse;
  s.request.pQueryContext = reinterpret_cast<PVOID>(s.id);
  s.active = true;
  const DNS_STATUS status = dnsApi().DnsServiceBrowse(&s.request, &s.cancel);
  if (status != DNS_REQUEST_PENDING) {
    s.active = false;
    liveBrowses().remove(s.id);
    return Win32Outcome::failure(win32ErrorText(L"DnsServiceBrowse", status));
  }
  return Win32Outcome::success();
}

void DnsSdWin32Browse::stop() {
  if (!m_state) return;
  State& s = *m_state;
  {
    // Once this lock is obtained no callback is inside the user's code, and the cleared flag keeps
    // later ones out.
    Held lock(s.mutex);
    if (!s.active) return;
    s.active = false;
  }
  dnsApi().DnsServiceBrowseCancel(&s.cancel);
  liveBrowses().remove(s.id);
}

// --- resolve ---

struct DnsSdWin32Resolve::State {
  Win32Lock mutex;
  bool active = false;
  uintptr_t id = 0;
  std::wstring type;
  std::wstring queryName;
  DNS_SERVICE_RESOLVE_REQUEST request{};
  DNS_SERVICE_CANCEL cancel{};
  Completion completion;
};

namespace {
LiveRequests<DnsSdWin32Resolve::State>& liveResolves() {
  static LiveRequests<DnsSdWin32Resolve::State> live;
  return live;
}

VOID WINAPI onResolved(DWORD status, PVOID context, PDNS_SERVICE_INSTANCE instance) {
  const auto state = liveResolves().find(context);
  DnsSdWin32Instance result;
  if (instance) {
    // Copies the strings out before the instance is freed below. This needs the State, because the
    // type is what gets cut off the name.
    if (state) result = fromInstance(*instance, state->type);
    dnsApi().DnsServiceFreeInstance(instance);
  }
  if (!state) return;
  Held lock(state->mutex);
  if (!state->active) return;
  // A resolve reports once. Clearing active before the completion makes a second callback do
  // nothing, and a later stop() returns without cancelling a finished request.
  state->active = false;
  if (state->completion) state->completion(status, std::move(result));
}
}  // namespace

DnsSdWin32Resolve::DnsSdWin32Resolve() : m_state(std::make_shared<State>()) {}
DnsSdWin32Resolve::~DnsSdWin32Resolve() { stop(); }

Win32Outcome DnsSdWin32Resolve::start(const std::wstring& serviceName, const std::wstring& type,
                                      Completion completion) {
  stop();
  if (!dnsApi().missing.empty()) return unavailable();
  m_state = std::make_shared<State>();
  State& s = *m_state;
  s.type = type;
  s.queryName = dnsSdInstanceName(serviceName, type);
  s.completion = std::move(completion);
  s.id = liveResolves().add(m_state);
  s.request.Version = DNS_QUERY_REQUEST_VERSION1;
  s.request.InterfaceIndex = 0;
  // This field is a non-const pointer, hence data() instead of c_str(). It stays valid because the
  // string lives in the State.
  s.request.QueryName = s.queryName.data();
  s.request.pResolveCompletionCallback = onResolved;
  s.request.pQueryContext = reinterpret_cast<PVOID>(s.id);
  s.active = true;
  const DNS_STATUS status = dnsApi().DnsServiceResolve(&s.request, &s.cancel);
  if (status != DNS_REQUEST_PENDING) {
    s.active = false;
    liveResolves().remove(s.id);
    return Win32Outcome::failure(win32ErrorText(L"DnsServiceResolve", status));
  }
  return Win32Outcome::success();
}

// Does nothing before a start, after a failed one or once the answer has been delivered; only a
// request still waiting is cancelled.
void DnsSdWin32Resolve::stop() {
  if (!m_state) return;
  State& s = *m_state;
  {
    Held lock(s.mutex);
    if (!s.active) return;
    s.active = false;
  }
  dnsApi().DnsServiceResolveCancel(&s.cancel);
  liveResolves().remove(s.id);
}

}  // namespace calvane
