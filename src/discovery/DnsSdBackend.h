#pragma once

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

#include "state/Container.h"

namespace calvane {

// A failure of the platform's DNS-SD service (daemon absent, bad name, registration refused, ...).
class DnsSdError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A service as a browse reports it: addresses stay empty until the service is resolved.
struct DnsSdService {
  QString name;
  QString type;
  int port = 0;
  QMap<QString, QString> txt;
  QStringList hostAddresses;

  bool operator==(const DnsSdService&) const = default;
};

// What an advertisement publishes; the TXT attributes keep their order on the wire.
struct DnsSdServiceInfo {
  QString name;
  QString type;
  int port = 0;
  QList<QPair<QString, QString>> txt;

  bool operator==(const DnsSdServiceInfo&) const = default;
};

enum class DnsSdAdvertiseEventKind {
  // Another host already uses `name`. The backend then publishes under an alternative name and reports
  // it with `registered`, so two computers with one name both stay visible.
  nameCollision,
  // The service is published under `name`.
  registered,
};

struct DnsSdAdvertiseEvent {
  DnsSdAdvertiseEventKind kind = DnsSdAdvertiseEventKind::registered;
  QString name;
};

enum class DnsSdBrowseEventKind { found, resolved, lost, resolveFailed };

struct DnsSdBrowseEvent {
  DnsSdBrowseEventKind kind = DnsSdBrowseEventKind::found;
  DnsSdService service;
  QString error;  // resolveFailed only
};

// One advertised service: subscribe, start, later stop. Listeners run on the event loop.
class DnsSdAdvertisement {
 public:
  using Listener = std::function<void(const DnsSdAdvertiseEvent&)>;
  virtual ~DnsSdAdvertisement() = default;

  // One listener at a time; an empty one cancels the subscription.
  virtual void setListener(Listener listener) = 0;
  // Completes once the platform accepted the service; throws DnsSdError on failure.
  virtual QCoro::Task<> start() = 0;
  // Withdraws the service; never throws.
  virtual QCoro::Task<> stop() = 0;
};

// One browse of a service type. A service seen on several interfaces or protocols is reported once:
// found on its first sighting, lost when its last sighting is gone.
class DnsSdBrowse {
 public:
  using Listener = std::function<void(const DnsSdBrowseEvent&)>;
  virtual ~DnsSdBrowse() = default;

  virtual void setListener(Listener listener) = 0;
  virtual QCoro::Task<> start() = 0;
  virtual QCoro::Task<> stop() = 0;
  // Resolves a found service; the answer arrives as a resolved or resolveFailed event. Completes when
  // the resolution has ended; throws DnsSdError when it could not be asked for.
  virtual QCoro::Task<> resolve(DnsSdService service) = 0;
};

// The platform's DNS-SD service (the system's own responder).
class DnsSdBackend {
 public:
  virtual ~DnsSdBackend() = default;
  virtual std::unique_ptr<DnsSdAdvertisement> prepareAdvertisement(DnsSdServiceInfo info) = 0;
  virtual std::unique_ptr<DnsSdBrowse> prepareBrowse(QString type) = 0;
};

// The answer of a platform without DNS-SD: every start fails with "not available on this platform".
class UnavailableDnsSdBackend : public DnsSdBackend {
 public:
  std::unique_ptr<DnsSdAdvertisement> prepareAdvertisement(DnsSdServiceInfo info) override;
  std::unique_ptr<DnsSdBrowse> prepareBrowse(QString type) override;
};

// The platform's backend is installed at start-up (createPlatformDnsSdBackend, src/platform); tests put
// in their own.
inline const state::Provider<DnsSdBackend> dnsSdBackendProvider{
    "dnsSdBackendProvider",
    [](state::Container&) -> std::shared_ptr<DnsSdBackend> { return std::make_shared<UnavailableDnsSdBackend>(); }};

}  // namespace calvane
