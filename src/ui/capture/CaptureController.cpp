/*
 * Turns nearby devices, favourites and settings into the capture page's cards, and runs what a tap
 * on them starts. Changes that can alter the set of targets go through recompute, which ends in
 * rebuildRows; session, progress, pairing and mode changes go straight to rebuildRows. Effects
 * outside the page run through the seams, which attach fetches together with the device feed, so
 * attach must come before any capture flow. Flows that suspend keep their own copies of rows and
 * shared pointers, because lists are rebuilt and the page may be destroyed meanwhile.
 */
#include "ui/capture/CaptureController.h"

#include <QTimer>
#include <QVariantMap>

#include <exception>

#include "capture/ScreenCapture.h"
#include "discovery/ThisDevice.h"
#include "common/Log.h"
#include "common/Platform.h"
#include "common/Utils.h"
#include "gallery/GalleryService.h"
#include "i18n/LocaleSettings.h"
#include "platform/WindowManager.h"
#include "protocol/ProgressNotifier.h"
#include "protocol/SendService.h"
#include "protocol/ServerNotifier.h"
#include "security/FavoritesNotifier.h"
#include "settings/DeviceRawInfo.h"
#include "settings/SettingsNotifier.h"
#include "ui/controls/KeyedListModel.h"
#include "ui/controls/QmlScope.h"
#include "ui/controls/SharedControls.h"
#include "ui/devices/NearbyDevicesFeed.h"
#include "ui/devices/PeerRequestPresenter.h"
#include "ui/shell/ShellServices.h"
#include "ui/viewer/ImageViewerController.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

const Logger kLog(u"CapturePage"_s);

// Written only by onCaptureModeChanged, which lets through 0 (screen) and 1 (window) and nothing
// else.
int g_captureTargetKind = 0;

// These names must match the keys that rowMap fills; "ip" is also the key by which both models
// tell rows apart.
const QStringList kRowRoles = {u"ip"_s,   u"fingerprint"_s, u"title"_s,    u"deviceModel"_s, u"icon"_s,
                               u"paired"_s, u"monitor"_s,     u"progress"_s, u"waiting"_s};

// The line a waiting card shows in place of its details; empty while it waits for nothing.
QString waitingText(const CaptureRow& row) {
  // Looked up on each call, so rows rebuilt after a change of language carry the new texts.
  const auto texts = LocaleSettings::instance().currentTranslations();
  switch (row.wait) {
    case CardWait::capture: return texts->text(u"requestingScreenshot"_s);
    case CardWait::approval: return texts->text(u"waitingForApprovalOn"_s, {{u"device"_s, row.name}});
    case CardWait::none: break;
  }
  return {};
}

// Turns a missing window into null: the hide and show seams then do nothing and mainWindowVisible
// answers false, so a local capture skips the hiding and its delay.
WindowManager* windowOf(state::Container& container) {
  try {
    return &container.read(windowManagerProvider);
  } catch (const state::ProviderError&) {
    return nullptr;  // no window (tests, headless runs)
  }
}

// Without the provider the monitor count is unknown, which leaves this computer's card with no
// monitor choice.
std::optional<DeviceRawInfo> rawInfoOf(state::Container& container) {
  try {
    return container.read(deviceRawInfoProvider);
  } catch (const state::ProviderError&) {
    return std::nullopt;
  }
}

int glyphOf(DeviceType type) { return deviceTypeIcon(type).unicode(); }

// Absent values become -1 rather than 0, since 0 is a real value for both: the first monitor, and
// a transfer of which nothing has arrived. The star in the title marks a peer that is not paired.
QVariantMap rowMap(const CaptureRow& row) {
  const Device& d = row.device;
  return {{u"ip"_s, d.ip},
          {u"fingerprint"_s, d.fingerprint},
          {u"title"_s, row.paired ? row.name : row.name + u" *"_s},
          {u"deviceModel"_s, d.deviceModel.value_or(deviceTypeLabel(d.deviceType))},
          {u"icon"_s, glyphOf(d.deviceType)},
          {u"paired"_s, row.paired},
          {u"monitor"_s, row.monitor.value_or(-1)},
          {u"progress"_s, row.progress.value_or(-1.0)},
          {u"waiting"_s, waitingText(row)}};
}

// The pointer leads into the given list and dies with the next rebuildRows, which clears the rows;
// copy what is needed before rebuilding or suspending.
const CaptureRow* findRow(const QList<CaptureRow>& rows, const QString& ip) {
  for (const auto& row : rows) {
    if (row.device.ip == ip) return &row;
  }
  return nullptr;
}

// The device types the filter offers; this build can capture Linux peers too.
QList<DeviceType> filterTypes() {
  QList<DeviceType> types{DeviceType::mac, DeviceType::windows};
  if (currentPlatform() == TargetPlatform::linux) types.append(DeviceType::linux);
  return types;
}

}  // namespace

int captureTargetKind() { return g_captureTargetKind; }

// The lambdas keep a plain pointer, so the container must outlive the seams. They read their
// providers when called, not here, so building the seams creates none of those services.
CapturePageSeams defaultCapturePageSeams(state::Container& container) {
  state::Container* c = &container;
  CapturePageSeams seams;
  seams.captureTarget = [c](Device device, std::optional<int> monitor) {
    return c->read(peerRequestPresenterProvider).captureTarget(std::move(device), monitor);
  };
  seams.setMonitor = [c](FavoriteDevice favorite, std::optional<int> monitor) -> QCoro::Task<> {
    // The whole favourite is stored again with only the monitor replaced; the page learns of it
    // through the favourites' changed signal, which runs recompute.
    AddOrReplaceFavoriteAction action(favorite.withMonitor(monitor));
    co_await c->read(favoritesProvider).dispatch(std::move(action));
  };
  seams.ensureCaptureAccess = [c]() { return c->read(shellServicesProvider).ensureCaptureAccess(); };
  seams.mainWindowVisible = [c] {
    auto* window = windowOf(*c);
    return window && window->isVisible();
  };
  seams.hideMainWindow = [c] {
    if (auto* window = windowOf(*c)) hideMainWindow(*window);
  };
  seams.showMainWindow = [c] {
    if (auto* window = windowOf(*c)) showMainWindow(*window);
  };
  seams.delay = [](int ms) { return delayMillis(ms); };
  seams.captureLocal = [c](int modeOrMonitor, bool includeCursor) {
    return captureThisDeviceToGallery(*c, modeOrMonitor, includeCursor);
  };
  seams.prepareLocalCapture = [c] { prepareCaptureRoad(*c); };
  seams.openImageViewer = [c](QList<GalleryItem> items, int index, QString tag) {
    openImageViewerDetached(*c, std::move(items), index, std::move(tag));
  };
  seams.warmTarget = [c](const Device& device) {
    c->read(sendServiceProvider).warmCaptureRequest(device);
    readyForReceivedCapture();
  };
  seams.showError = [](const QString& text) { showErrorSnackBar(text); };
  seams.showInfo = [](const QString& text, std::optional<SnackBarAction> action) {
    showInfoSnackBar(text, std::nullopt, std::move(action));
  };
  seams.openUrl = &openLink;
  return seams;
}

// The models exist before any container does, because QML reads them as constant properties: it
// must get the same objects for the controller's whole life, empty at first.
CaptureController::CaptureController(QObject* parent)
    : QObject(parent),
      m_visible(std::make_unique<KeyedListModel>(kRowRoles, u"ip"_s)),
      m_hidden(std::make_unique<KeyedListModel>(kRowRoles, u"ip"_s)) {}

CaptureController::CaptureController(state::Container& container, QObject* parent) : CaptureController(parent) {
  attach(container);
}

CaptureController::~CaptureController() {
  // Qt drops the signal connections by itself, but the progress listener is a plain callback and
  // has to be taken off by hand. The function is empty when attach never ran.
  if (m_detach) m_detach();
}

void CaptureController::componentComplete() {
  // A container given earlier wins; attaching again would connect every signal a second time.
  if (m_container) return;
  if (auto* container = containerOf(*this)) {
    attach(*container);
  } else {
    kLog.warning(u"No application container: the capture page stays empty"_s);
  }
}

// Runs once per controller: a second run would overwrite the listener number and leave the first
// listener registered. The subscriptions are followed by one recompute, which fills the page from
// the state that already exists.
void CaptureController::attach(state::Container& container) {
  m_container = &container;
  m_seams = container.readShared(capturePageSeamsProvider);
  m_feed = container.readShared(nearbyDevicesFeedProvider);
  connect(m_feed.get(), &NearbyDevicesFeed::changed, this, &CaptureController::recompute);
  connect(&container.read(favoritesProvider), &state::NotifierBase::changed, this, &CaptureController::recompute);
  // The settings hold the filter and also the device name on this computer's card, hence both
  // updates.
  connect(&container.read(settingsProvider), &state::NotifierBase::changed, this, [this] {
    recompute();
    Q_EMIT thisDeviceChanged();
  });
  // A receive session affects only the progress on cards, not which cards there are, so the
  // targets are not computed anew.
  connect(&container.read(serverProvider), &state::NotifierBase::changed, this, &CaptureController::rebuildRows);
  connect(&container.read(peerRequestPresenterProvider), &PeerRequestPresenter::openPairingsChanged, this,
          &CaptureController::rebuildRows);
  auto progress = container.readShared(progressProvider);
  QPointer self(this);
  m_progressListener = progress->listen([self] {
    if (self) self->rebuildRows();
  });
  // Held weakly so that the clean-up does not keep the notifier alive; once it is gone there is
  // nothing left to take off.
  std::weak_ptr<ProgressNotifier> weakProgress = progress;
  const int listener = m_progressListener;
  m_detach = [weakProgress, listener] {
    if (auto p = weakProgress.lock()) p->unlisten(listener);
  };
  // The rows, the filter labels and this computer's card all carry translated text.
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, [this] {
    rebuildRows();
    Q_EMIT targetsChanged();
    Q_EMIT thisDeviceChanged();
  });
  recompute();
  // A page made by QML read this card's texts before it had a container to read them from.
  Q_EMIT thisDeviceChanged();
}

void CaptureController::recompute() {
  if (!m_container) return;
  const auto& settings = m_container->read(settingsProvider).state();
  // Must be taken before m_targets is replaced, or warmPairedTargets would compare the new list
  // with itself and warm nothing.
  const QList<Device> pairedBefore = pairedVisibleDevices();
  m_targets = computeCaptureTargets(m_feed->devices(), m_container->read(favoritesProvider).state(),
                                    m_feed->scanningNow(), settings.hideUnpaired, settings.hideDeviceTypes);
  const auto raw = rawInfoOf(*m_container);
  // The choice is fitted again each time because the monitor count can change: with index 2 chosen
  // and the count now 2, it falls back to 0, and with one monitor it disappears.
  const auto fitted = fitThisDeviceMonitor(m_thisDeviceMonitor, raw ? raw->monitorCount : std::nullopt);
  const bool monitorChanged = fitted != m_thisDeviceMonitor;
  m_thisDeviceMonitor = fitted;
  warmPairedTargets(pairedBefore);
  rebuildRows();
  Q_EMIT targetsChanged();
  // Sent only on a real change, since recompute runs for many reasons that leave this computer's
  // card as it was.
  if (monitorChanged) Q_EMIT thisDeviceChanged();
}

QList<Device> CaptureController::pairedVisibleDevices() const {
  QList<Device> paired;
  for (const Device& device : std::as_const(m_targets.visibleDevices)) {
    // A favourite counts as paired only with a pairing id, and is matched by fingerprint rather
    // than address. Both lists come from the last recompute, so the answer is consistent with the
    // cards.
    const bool isPaired = std::any_of(m_targets.favorites.cbegin(), m_targets.favorites.cend(), [&](const auto& f) {
      return f.pairId.has_value() && f.fingerprint == device.fingerprint;
    });
    if (isPaired) paired.append(device);
  }
  return paired;
}

void CaptureController::warmPairedTargets(const QList<Device>& pairedBefore) {
  // Seams put in by a caller may leave warmTarget unset, and calling an empty std::function
  // throws.
  if (!m_seams || !m_seams->warmTarget) return;
  // The first tap on a card would otherwise wait for a handshake with the peer. Only a paired card
  // that has just come, or whose peer was paired just now (from this page, most often): the page is
  // recomputed far more often than peers come and go.
  for (const Device& device : pairedVisibleDevices()) {
    if (!pairedBefore.contains(device)) m_seams->warmTarget(device);
  }
}

// Builds both row lists and their models from m_targets and the present session, progress and
// requests. It changes no targets, so it is cheap enough to follow every progress step.
void CaptureController::rebuildRows() {
  if (!m_container) return;
  const auto& server = m_container->read(serverProvider).state();
  // Without a running server there is no session, and no card shows progress.
  const std::optional<ReceiveSessionState> session = server ? server->session : std::nullopt;
  const auto& progress = m_container->read(progressProvider).progressMap();
  const bool windowMode = captureTargetKind() == 1;
  const auto& requests = m_container->read(peerRequestPresenterProvider);
  auto build = [&](const QList<Device>& devices, QList<CaptureRow>& rows, KeyedListModel& model) {
    rows.clear();
    QList<QVariantMap> maps;
    for (const auto& device : devices) {
      CaptureRow row = captureRowFor(device, m_targets.favorites, windowMode,
                                     uploadProgressFrom(session, device.ip, progress));
      // A tap on an unpaired card asks to pair, the confirmation sheet first: the card waits for approval
      // only once the request has gone out (its answer may take the peer's user minutes), not while the
      // sheet still asks.
      if (requests.isPairingOpen(device.fingerprint)) {
        // Open pairings are looked up by fingerprint, running requests by address, which is what
        // captureDevice puts into m_requesting.
        row.wait = CardWait::approval;
      } else if (m_requesting.contains(device.ip) && row.paired) {
        row.wait = CardWait::capture;
      }
      rows.append(std::move(row));
      // The row has been moved from by now, so the map is made from its new place in the list.
      maps.append(rowMap(rows.back()));
    }
    model.setRows(maps);
  };
  build(m_targets.visibleDevices, m_visibleRows, *m_visible);
  build(m_targets.hiddenDevices, m_hiddenRows, *m_hidden);
}

QObject* CaptureController::visibleDevicesObject() const { return m_visible.get(); }
QObject* CaptureController::hiddenDevicesObject() const { return m_hidden.get(); }

// On a desktop exactly one of this and thisDeviceInHidden is true; elsewhere both are false and
// the card appears nowhere.
bool CaptureController::showThisDevice() const {
  return isDesktop() && !m_targets.hiddenTypes.contains(DeviceType::thisDevice);
}

bool CaptureController::thisDeviceInHidden() const {
  return isDesktop() && m_targets.hiddenTypes.contains(DeviceType::thisDevice);
}

// Hidden peers do not count: three visible peers and this computer's own card make 4.
int CaptureController::cardCount() const {
  return static_cast<int>(m_targets.visibleDevices.size()) + (showThisDevice() ? 1 : 0);
}

bool CaptureController::everyTypeHidden() const {
  // Only the types the filter offers are asked; on a desktop this computer's own card must be
  // hidden as well.
  for (const DeviceType type : filterTypes())
    if (!m_targets.hiddenTypes.contains(type)) return false;
  return !isDesktop() || m_targets.hiddenTypes.contains(DeviceType::thisDevice);
}

bool CaptureController::showPlaceholder() const {
  // A list emptied by the filter is not one still waiting for devices: the skeleton would read as a
  // load that never ends.
  const bool emptiedByFilter = !m_targets.hiddenDevices.isEmpty() || everyTypeHidden();
  // With cards, or with a list the filter emptied, the skeleton shows only during a scan. With no
  // cards and nothing filtered it stays even between scans.
  return cardCount() > 0 || emptiedByFilter ? m_targets.scanningNow : true;
}

// Compares the last drawn frame with the present: going from no cards to the first one is not
// animated, from two to three is. It relies on frameDrawn being called after each frame.
bool CaptureController::animatePlaceholder() const { return m_lastDeviceCount > 0 && cardCount() > 0; }

void CaptureController::frameDrawn() { m_lastDeviceCount = cardCount(); }

QString CaptureController::thisDeviceTitle() const { return deviceTypeLabel(DeviceType::thisDevice); }

QString CaptureController::thisDeviceModel() const {
  if (!m_container) return {};
  const auto raw = rawInfoOf(*m_container);
  // As for the peers' cards: the type's name where the model is unknown.
  if (!raw || raw->deviceModel.isEmpty()) return deviceTypeLabel(thisBuildDeviceType());
  return raw->deviceModel;
}

// Despite its name this is the device name from the settings, not a network address.
QString CaptureController::thisDeviceAddress() const {
  return m_container ? m_container->read(settingsProvider).state().deviceName : QString();
}

int CaptureController::thisDeviceIcon() const {
  return glyphOf(thisBuildDeviceType());
}

std::optional<int> CaptureController::thisDeviceMonitor() const {
  // Window mode only hides the choice; the member keeps it, so going back to screen mode brings
  // the same monitor back.
  return captureTargetKind() == 0 ? m_thisDeviceMonitor : std::nullopt;
}

QVariantList CaptureController::filterEntries() const {
  QVariantList entries;
  auto add = [&](DeviceType type, bool divider) {
    // The type travels as an index, which toggleHiddenDeviceType turns back into a type.
    entries.append(QVariantMap{{u"type"_s, deviceTypeIndex(type)},
                               {u"label"_s, deviceTypeLabel(type)},
                               {u"hidden"_s, m_targets.hiddenTypes.contains(type)},
                               {u"divider"_s, divider}});
  };
  for (const DeviceType type : filterTypes()) add(type, false);
  if (isDesktop()) add(DeviceType::thisDevice, true);
  return entries;
}

// The choice takes effect before it is stored, so the page answers at once, and a failed store
// costs only a log line. Without a container the mode still changes for this run.
QCoro::Task<> CaptureController::onCaptureModeChanged(int mode) {
  if (mode != 0 && mode != 1) co_return;
  QPointer self(this);
  g_captureTargetKind = mode;
  Q_EMIT modeChanged();
  // The monitor buttons come and go with the mode, so the rows have to be made again.
  rebuildRows();
  Q_EMIT thisDeviceChanged();
  if (!m_container) co_return;
  auto settings = m_container->readShared(settingsProvider);
  try {
    co_await settings->setCaptureMode(mode);
  } catch (...) {
    kLog.warning(u"Storing the capture mode failed"_s, exceptionText(std::current_exception()));
  }
}

// Finds the card among the visible rows, then the hidden ones, and holds its address in
// m_requesting until the request returns.
QCoro::Task<> CaptureController::captureDevice(QString ip) {
  const CaptureRow* row = findRow(m_visibleRows, ip);
  if (!row) row = findRow(m_hiddenRows, ip);
  if (!row || !m_seams) co_return;
  // One request at a time per device: a second tap while one waits (or while its picture arrives)
  // would ask for another capture that the first one's transfer then collides with.
  if (row->wait != CardWait::none || row->progress || m_requesting.contains(ip)) co_return;
  // Copied out now, because the rebuildRows below clears the list that row points into.
  const Device device = row->device;
  const std::optional<int> monitor = row->monitor;
  // This copy keeps the called function alive while it is suspended, even if the page is destroyed
  // meanwhile.
  auto seams = m_seams;
  QPointer self(this);
  m_requesting.insert(ip);
  // After the insert, so that a paired card shows its waiting line from the tap on.
  rebuildRows();
  co_await seams->captureTarget(device, monitor);
  // The page can be closed during the request; its members must not be touched then.
  if (!self) co_return;
  m_requesting.remove(ip);
  rebuildRows();
}

bool CaptureController::isWaiting(const QString& ip) const {
  const CaptureRow* row = findRow(m_visibleRows, ip);
  if (!row) row = findRow(m_hiddenRows, ip);
  return row && row->wait != CardWait::none;
}

QCoro::Task<> CaptureController::cycleDeviceMonitor(QString ip) {
  const CaptureRow* row = findRow(m_visibleRows, ip);
  if (!row) row = findRow(m_hiddenRows, ip);
  // A row without a monitor has no button to cycle: window mode, fewer than two monitors, or a
  // peer that is no favourite.
  if (!row || !row->monitor || !row->favorite || !m_seams) co_return;
  // With three monitors the taps go 0, 1, 2 and back to 0.
  const int next = nextMonitor(*row->monitor, row->device.monitorCount.value_or(1));
  // Copied because storing the choice changes the favourites, which rebuilds the rows while this
  // waits.
  const FavoriteDevice favorite = *row->favorite;
  auto seams = m_seams;
  try {
    co_await seams->setMonitor(favorite, next);
  } catch (...) {
    kLog.warning(u"Storing the monitor failed"_s, exceptionText(std::current_exception()));
  }
}

// Unlike a peer's monitor, this choice lives only in the controller and is not stored.
void CaptureController::cycleThisDeviceMonitor() {
  if (!m_container || !m_thisDeviceMonitor) return;
  const auto raw = rawInfoOf(*m_container);
  m_thisDeviceMonitor = nextMonitor(*m_thisDeviceMonitor, raw ? raw->monitorCount.value_or(1) : 1);
  Q_EMIT thisDeviceChanged();
}

// Order matters here: access is settled before the window is hidden, so a refusal has nothing to
// undo, and the window comes back before the result is reported.
QCoro::Task<> CaptureController::captureThisDevice() {
  if (!m_container || !m_seams) co_return;
  QPointer self(this);
  auto seams = m_seams;
  if (seams->prepareLocalCapture) seams->prepareLocalCapture();
  if (!co_await seams->ensureCaptureAccess()) co_return;
  const bool windowWasVisible = seams->mainWindowVisible();
  if (windowWasVisible) {
    seams->hideMainWindow();
    // Gives the window time to leave the screen, so that it is not in the picture; there is no
    // wait when nothing was hidden.
    co_await seams->delay(500);
  }
  // One number carries both modes: the window constant, or the monitor's index, with 0 when no
  // choice exists.
  const int modeArgument = captureTargetKind() == 1 ? kActiveWindowCapture : m_thisDeviceMonitor.value_or(0);
  const bool includeCursor = m_container->read(settingsProvider).state().includeCursor;
  const bool preview = m_container->read(settingsProvider).state().previewCaptures;
  LocalCapture capture;
  // The exception is kept rather than handled in place, so that success and failure both pass
  // through showing the window again.
  std::exception_ptr failure;
  try {
    capture = co_await seams->captureLocal(modeArgument, includeCursor);
  } catch (...) {
    failure = std::current_exception();
  }
  // Comes before the check of self on purpose: the window must return even when the page that hid
  // it is gone.
  if (windowWasVisible) seams->showMainWindow();
  if (failure) kLog.warning(u"Local capture failed"_s, exceptionText(failure));
  if (!self) co_return;
  const auto texts = LocaleSettings::instance().currentTranslations();
  if (!capture.item) {
    // Window mode with no window but our own is something the user can mend: say what it needs.
    const bool noWindow = !failure && capture.failed == GrabFailure::noWindow;
    // An exception leaves capture at its defaults, so its failure reason counts only when nothing
    // was thrown.
    seams->showError(noWindow ? texts->text(u"windowModeNeedsWindow"_s)
                              : texts->text(u"captureFailed"_s,
                                            {{u"device"_s, deviceTypeLabel(DeviceType::thisDevice)}}));
    co_return;
  }
  if (!preview) {
    // The message may outlast the page, so its button checks the guarded pointer before opening
    // anything.
    seams->showInfo(texts->text(u"screenshotAddedToGallery"_s),
                    SnackBarAction{texts->text(u"show"_s), [self] {
                                     if (self) self->openThisDeviceCaptures();
                                   }});
    co_return;
  }
  co_await openThisDeviceCaptures();
}

QCoro::Task<> CaptureController::openThisDeviceCaptures() {
  if (!m_container || !m_seams) co_return;
  QList<GalleryItem> own;
  for (const auto& item : m_container->read(galleryProvider).state()) {
    // An item without a fingerprint is taken as made on this computer; deleted ones are left out.
    if (!item.fingerprint && !item.whenDeleted) own.append(item);
  }
  m_seams->openImageViewer(own, 0, u"this_device"_s);
  // Nothing is awaited here; the co_return makes this a coroutine, so that captureThisDevice can
  // await it.
  co_return;
}

void CaptureController::toggleShowMore() {
  m_showMore = !m_showMore;
  Q_EMIT showMoreChanged();
  if (m_showMore) {
    // With this as the timer's context the call is dropped if the page is destroyed before the 200
    // ms are over.
    QTimer::singleShot(200, this, [this] { Q_EMIT scrollToEndRequested(); });
  }
}

QCoro::Task<> CaptureController::toggleHiddenDeviceType(int typeIndex) {
  const auto type = deviceTypeFromIndex(typeIndex);
  if (!type || !m_container) co_return;
  QPointer self(this);
  QList<DeviceType> hidden = m_targets.hiddenTypes;
  if (hidden.contains(*type)) {
    hidden.removeAll(*type);
  } else {
    hidden.append(*type);
  }
  // The menu shows the change at once; the stored set follows.
  m_targets.hiddenTypes = hidden;
  // Updates the menu and this computer's card only; peers' cards move between the lists when the
  // settings' change runs recompute.
  Q_EMIT targetsChanged();
  auto settings = m_container->readShared(settingsProvider);
  try {
    co_await settings->setHiddenDeviceTypes(hidden);
  } catch (...) {
    kLog.warning(u"Storing the hidden device types failed"_s, exceptionText(std::current_exception()));
    // Computes the targets from the settings' state again, which takes back the early change made
    // above.
    if (self) recompute();
  }
}

void CaptureController::refresh() {
  // Does nothing before attach, when there is no feed yet.
  if (m_feed) m_feed->forceSmartScan();
}

void CaptureController::openHelp() {
  if (m_seams) m_seams->openUrl(kCaptureGuideUrl);
}

QCoro::Task<> CaptureController::onFirstFrame() {
  if (!m_container) co_return;
  auto feed = m_feed;
  feed->quickScanIfIdle();
  auto settings = m_container->readShared(settingsProvider);
  try {
    // Writes this run's choice over the stored one and never reads it back, so a mode stored by an
    // earlier run does not move the selector.
    co_await settings->setCaptureMode(captureTargetKind());
  } catch (...) {
    kLog.warning(u"Storing the capture mode failed"_s, exceptionText(std::current_exception()));
  }
}

}  // namespace calvane
