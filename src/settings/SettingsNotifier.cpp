/*
 * Changes settings by storing them first and publishing them second. A setter starts the write in
 * PersistenceService, then hands the resulting task to a shared coroutine that waits for it and
 * builds the next SettingsState from the one current at that moment. Settings that affect how this
 * computer is reached take a second coroutine around the first, which also tells the network write
 * listeners. Batches sit beside this path: they hold back neither writes nor notices, but keep a
 * count that listeners can consult through batchOpen(), and call one listener when it falls to
 * zero.
 */
#include "settings/SettingsNotifier.h"

#include <QPointer>
#include <type_traits>
#include <utility>

namespace calvane {

namespace {

bool isPort(int value) { return value >= 1 && value <= 65535; }

// The order every setter keeps: the write completes first, then the copy is made from the state that is
// current at that moment (so overlapping setters of different fields all take effect), then published.
template <class Value>
QCoro::Task<> writeThenPublish(SettingsNotifier* notifier, QCoro::Task<> write,
                               SettingsState (SettingsState::*with)(Value) const,
                               std::type_identity_t<Value> value) {
  // The notifier can be destroyed while the write is pending. The pointer is taken before the wait
  // and turns null in that case, so the stored value stands and nothing is published.
  QPointer<SettingsNotifier> self(notifier);
  co_await std::move(write);
  if (!self) co_return;
  // state() is read after the wait, not before. If a port write and a name write overlap and the
  // name finishes first, the port's copy is made from a state that already has the new name; a
  // copy taken earlier would put the old name back.
  self->setState((self->state().*with)(std::move(value)));
}

// Value is deduced from the with... member alone, because type_identity_t keeps the last parameter
// out of deduction; the argument then simply converts to that type.
template <class Value>
QCoro::Task<> writeThenPublishNetwork(SettingsNotifier* notifier, NetworkSetting setting, QCoro::Task<> write,
                                      SettingsState (SettingsState::*with)(Value) const,
                                      std::type_identity_t<Value> value) {
  QPointer<SettingsNotifier> self(notifier);
  // A failed write throws out of this wait, so the listeners are not told. On success the state is
  // published first, so a listener that reads state() finds the new value.
  co_await writeThenPublish(notifier, std::move(write), with, std::move(value));
  if (self) self->networkWritten(setting);
}

}  // namespace

SettingsNotifier::SettingsNotifier(state::Container& container)
    : SettingsNotifier(container.readShared(persistenceProvider)) {}

// The base class is initialised before m_persistence, so readState still sees a filled pointer and
// the move comes after it. The pointer must not be null.
SettingsNotifier::SettingsNotifier(std::shared_ptr<PersistenceService> persistence)
    : state::Notifier<SettingsState>(readState(*persistence)), m_persistence(std::move(persistence)) {}

SettingsState SettingsNotifier::readState(const PersistenceService& p) {
  return SettingsState{
      .deviceName = p.getAlias(),
      .port = p.getPort(),
      .multicastScan = p.getMulticastScan(),
      .mdnsScan = p.getMdnsScan(),
      .multicastGroup = p.getMulticastGroup(),
      .multicastPort = p.getMulticastPort(),
      .fullNetScan = p.getFullNetScan(),
      .scanIpRange = p.getScanIpRange(),
      .themeMode = p.getThemeMode(),
      .primaryColor = p.getPrimaryColor(),
      .locale = p.getLocale(),
      .captureMode = p.getCaptureMode(),
      .galleryZoom = p.getGalleryZoom(),
      .autostart = p.getAutostart(),
      .closeToTray = p.getCloseToTray(),
      .saveRemoteCaptures = p.getSaveRemoteCaptures(),
      .previewCaptures = p.getPreviewCaptures(),
      .includeCursor = p.getIncludeCursor(),
      .blockUnpaired = p.getBlockUnpaired(),
      .hideUnpaired = p.getHideUnpaired(),
      .hideDeviceTypes = p.getHideDeviceTypes(),
  };
}

QCoro::Task<> SettingsNotifier::setDeviceName(QString name) {
  // The name is copied into both arguments rather than moved into one, since the order in which
  // arguments are evaluated is not fixed and a move could empty the other.
  return writeThenPublishNetwork(this, NetworkSetting::deviceName, m_persistence->setAlias(name),
                                 &SettingsState::withDeviceName, name);
}

QCoro::Task<> SettingsNotifier::setPort(int port) {
  // The replacement happens before the write, so file and state get the same number: 70000 or 0 is
  // stored and published as kDefaultPort.
  const int checked = isPort(port) ? port : kDefaultPort;
  return writeThenPublishNetwork(this, NetworkSetting::port, m_persistence->setPort(checked),
                                 &SettingsState::withPort, checked);
}

QCoro::Task<> SettingsNotifier::setMulticastScan(bool enabled) {
  return writeThenPublishNetwork(this, NetworkSetting::multicastScan,
                                 m_persistence->setMulticastScan(enabled), &SettingsState::withMulticastScan,
                                 enabled);
}

QCoro::Task<> SettingsNotifier::setMdnsScan(bool enabled) {
  return writeThenPublishNetwork(this, NetworkSetting::mdnsScan, m_persistence->setMdnsScan(enabled),
                                 &SettingsState::withMdnsScan, enabled);
}

QCoro::Task<> SettingsNotifier::setMulticastGroup(QString group) {
  return writeThenPublishNetwork(this, NetworkSetting::multicastGroup,
                                 m_persistence->setMulticastGroup(group), &SettingsState::withMulticastGroup,
                                 group);
}

QCoro::Task<> SettingsNotifier::setMulticastPort(std::optional<int> port) {
  // An absent port fails the first test and is never dereferenced; 70000 fails the second and also
  // becomes absent.
  const std::optional<int> checked = port && isPort(*port) ? port : std::nullopt;
  return writeThenPublishNetwork(this, NetworkSetting::multicastPort,
                                 m_persistence->setMulticastPort(checked), &SettingsState::withMulticastPort,
                                 checked);
}

// Goes through the plain helper, as does the scan range below, so network write listeners hear
// nothing of either.
QCoro::Task<> SettingsNotifier::setFullNetScan(bool enabled) {
  return writeThenPublish(this, m_persistence->setFullNetScan(enabled), &SettingsState::withFullNetScan,
                          enabled);
}

QCoro::Task<> SettingsNotifier::setScanIpRange(std::optional<QString> range) {
  return writeThenPublish(this, m_persistence->setScanIpRange(range), &SettingsState::withScanIpRange, range);
}

QCoro::Task<> SettingsNotifier::setThemeMode(ThemeMode mode) {
  return writeThenPublish(this, m_persistence->setThemeMode(mode), &SettingsState::withThemeMode, mode);
}

QCoro::Task<> SettingsNotifier::setPrimaryColor(std::optional<QColor> color) {
  return writeThenPublish(this, m_persistence->setPrimaryColor(color), &SettingsState::withPrimaryColor,
                          color);
}

QCoro::Task<> SettingsNotifier::setLocale(std::optional<AppLocale> locale) {
  return writeThenPublish(this, m_persistence->setLocale(locale), &SettingsState::withLocale, locale);
}

QCoro::Task<> SettingsNotifier::setCaptureMode(int mode) {
  return writeThenPublish(this, m_persistence->setCaptureMode(mode), &SettingsState::withCaptureMode, mode);
}

QCoro::Task<> SettingsNotifier::setGalleryZoom(int zoom) {
  return writeThenPublish(this, m_persistence->setGalleryZoom(zoom), &SettingsState::withGalleryZoom, zoom);
}

QCoro::Task<> SettingsNotifier::setAutostart(bool enabled) {
  return writeThenPublish(this, m_persistence->setAutostart(enabled), &SettingsState::withAutostart, enabled);
}

QCoro::Task<> SettingsNotifier::setCloseToTray(bool enabled) {
  return writeThenPublish(this, m_persistence->setCloseToTray(enabled), &SettingsState::withCloseToTray,
                          enabled);
}

QCoro::Task<> SettingsNotifier::setSaveRemoteCaptures(bool enabled) {
  return writeThenPublish(this, m_persistence->setSaveRemoteCaptures(enabled),
                          &SettingsState::withSaveRemoteCaptures, enabled);
}

QCoro::Task<> SettingsNotifier::setPreviewCaptures(bool enabled) {
  return writeThenPublish(this, m_persistence->setPreviewCaptures(enabled),
                          &SettingsState::withPreviewCaptures, enabled);
}

QCoro::Task<> SettingsNotifier::setIncludeCursor(bool enabled) {
  return writeThenPublish(this, m_persistence->setIncludeCursor(enabled), &SettingsState::withIncludeCursor,
                          enabled);
}

QCoro::Task<> SettingsNotifier::setBlockUnpaired(bool enabled) {
  return writeThenPublish(this, m_persistence->setBlockUnpaired(enabled), &SettingsState::withBlockUnpaired,
                          enabled);
}

QCoro::Task<> SettingsNotifier::setHideUnpaired(bool enabled) {
  return writeThenPublish(this, m_persistence->setHideUnpaired(enabled), &SettingsState::withHideUnpaired,
                          enabled);
}

QCoro::Task<> SettingsNotifier::setHiddenDeviceTypes(QList<DeviceType> types) {
  const int bits = hiddenDeviceTypeBits(types);
  return writeThenPublish(this, m_persistence->setHideDeviceTypes(bits), &SettingsState::withHideDeviceTypes,
                          bits);
}

// Sets one bit per type by its index: indexes 0, 2 and 2 give 1 | 4 = 5, and an empty list gives
// 0. An index has to stay below the width of int for the shift to be defined.
int hiddenDeviceTypeBits(const QList<DeviceType>& types) {
  int bits = 0;
  for (DeviceType type : types) bits |= 1 << deviceTypeIndex(type);
  return bits;
}

int SettingsNotifier::listenNetworkWrites(NetworkWriteListener listener) {
  // Ids start at 1 and are not handed out again, so an old id cannot remove a later listener.
  const int id = ++m_nextNetworkListenerId;
  m_networkWriteListeners.emplace(id, std::move(listener));
  return id;
}

void SettingsNotifier::networkWritten(NetworkSetting setting) {
  // Iterates over a copy because a listener may add or remove listeners while it runs. One removed
  // during the round is skipped by the lookup below, and one added during it waits for the next
  // write.
  const auto listeners = m_networkWriteListeners;
  for (const auto& [id, listener] : listeners) {
    if (m_networkWriteListeners.count(id)) listener(setting);
  }
}

SettingsNotifier::Batch::Batch(SettingsNotifier& notifier) : m_notifier(&notifier) {
  ++notifier.m_openBatches;
}

// The open count moves along unchanged: the source is left null, so its destructor releases
// nothing.
SettingsNotifier::Batch::Batch(Batch&& other) noexcept
    : m_notifier(std::exchange(other.m_notifier, nullptr)) {}

SettingsNotifier::Batch& SettingsNotifier::Batch::operator=(Batch&& other) noexcept {
  if (this != &other) {
    // The batch held so far ends before the other is taken over. When both belong to one notifier
    // the count goes from 2 to 1, so the end listener is not called early.
    release();
    m_notifier = std::exchange(other.m_notifier, nullptr);
  }
  return *this;
}

SettingsNotifier::Batch::~Batch() { release(); }

// Clearing the pointer first makes a second release do nothing, and a notifier that is already
// gone reads as null. With two open batches the first release leaves 1 and returns; the second
// reaches 0 and calls the listener, which then sees batchOpen() as false.
void SettingsNotifier::Batch::release() {
  SettingsNotifier* notifier = std::exchange(m_notifier, nullptr);
  if (!notifier || --notifier->m_openBatches > 0) return;
  if (notifier->m_batchEndListener) notifier->m_batchEndListener();
}

}  // namespace calvane
