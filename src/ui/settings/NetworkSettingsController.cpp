/*
 * Turns the text typed into the network settings dialog into checked values and writes them to the
 * stored settings. Attaching takes a snapshot of those settings, which fills the fields and
 * switches; edits then stay in the controller and its dialog until a save. A save parses the
 * fields, shows their errors and, when port and multicast are valid, writes the values one by one
 * inside a batch before closing the dialog. The recheck uses the same parser, so both judge a text
 * alike. Since the writes suspend, the flow works on local copies and a guarded pointer to the
 * controller.
 */
#include "ui/settings/NetworkSettingsController.h"

#include <QPointer>

#include <exception>

#include "common/Log.h"
#include "common/SnackBar.h"
#include "discovery/Ipv4Address.h"
#include "i18n/LocaleSettings.h"
#include "platform/FirewallRules.h"
#include "settings/SettingsNotifier.h"
#include "ui/shell/Navigator.h"
#include "ui/controls/QmlScope.h"

namespace calvane {

namespace {
const QString kLogger = QStringLiteral("NetworkSettings");

QString catalogText(const char* key) {
  return LocaleSettings::instance().currentTranslations()->text(QString::fromUtf8(key));
}

// A decimal number in 1..65535, digits only.
std::optional<int> portNumber(const QString& text) {
  // Five characters are enough for 65535 and keep toInt() far from overflow: "99999" gets through
  // here and fails the range check below. Leading zeros pass, so "00080" is 80.
  if (text.isEmpty() || text.size() > 5) return std::nullopt;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  }
  const int value = text.toInt();
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

// Four decimal octets of 0..255 whose first lies in 224..239 (224.0.0.0/4).
bool isMulticastGroup(const QString& text) {
  // split() keeps empty parts, so "224..0.1" gives four parts and is refused for the empty one,
  // while "224.0.1" fails on the count.
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4) return false;
  int first = -1;
  for (const QString& part : parts) {
    if (part.isEmpty() || part.size() > 3) return false;
    for (const QChar c : part) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    const int octet = part.toInt();
    if (octet > 255) return false;
    if (first < 0) first = octet;
  }
  return first >= 224 && first <= 239;
}
}  // namespace

// The counterpart of the multicast part of parseNetworkSettings: without a port there is no colon,
// and the group alone parses back to an absent port.
QString multicastFieldText(const SettingsState& settings) {
  if (!settings.multicastPort) return settings.multicastGroup;
  return settings.multicastGroup + QLatin1Char(':') + QString::number(*settings.multicastPort);
}

NetworkSettingsValues parseNetworkSettings(const NetworkSettingsForm& form) {
  NetworkSettingsValues values;

  const QString portText = form.port.trimmed();
  if (!portText.isEmpty()) {
    const auto port = portNumber(portText);
    // A refused text such as "70000" leaves the default port here as a filler; portInvalid makes
    // savable() false, so saveFlow does not store it.
    values.port = port.value_or(kDefaultPort);
    values.portInvalid = !port;
  }

  // "group[:port]"; pieces after a second colon are ignored.
  const QStringList pieces = form.multicast.trimmed().split(QLatin1Char(':'));
  // split() returns at least one piece even for an empty text, so first() has something to return.
  // ":5000" gives an empty group, hence the default group with port 5000.
  const QString group = pieces.first().trimmed();
  values.multicastGroup = group.isEmpty() ? QString::fromLatin1(kDefaultMulticastGroup) : group;
  values.multicastGroupInvalid = !isMulticastGroup(values.multicastGroup);
  if (pieces.size() >= 2 && !pieces.at(1).trimmed().isEmpty()) {
    values.multicastPort = portNumber(pieces.at(1).trimmed());
    values.multicastPortInvalid = !values.multicastPort;
  }

  const QString range = form.ipRange.trimmed();
  if (!range.isEmpty()) {
    // The text is kept even when it does not parse. savable() ignores ipRangeInvalid, so whoever
    // stores the values has to check that flag first.
    values.ipRange = range;
    values.ipRangeInvalid = !parseIpRange(range).has_value();
  }
  return values;
}

NetworkSettingsSeams defaultNetworkSettingsSeams() {
  NetworkSettingsSeams seams;
  seams.dialogShown = [](int routeId) { return Navigator::instance().isShown(routeId); };
  // The true is the route's result, which the code that pushed the dialog reads as "saved".
  seams.closeSaved = [](int routeId) { Navigator::instance().popRoute(routeId, true); };
  seams.updateFirewallRules = [](QString portText, QString multicastText) {
    return calvane::updateFirewallRules(std::move(portText), std::move(multicastText));
  };
  return seams;
}

NetworkSettingsController::NetworkSettingsController(QObject* parent) : QObject(parent) {}

NetworkSettingsController::NetworkSettingsController(state::Container& container, QObject* parent)
    : NetworkSettingsController(parent) {
  attach(container);
}

NetworkSettingsController::~NetworkSettingsController() = default;

void NetworkSettingsController::componentComplete() {
  // The constructor that takes a container has attached already; attaching again would replace the
  // snapshot and any seams set since.
  if (m_settings) return;
  if (auto* container = containerOf(*this)) {
    attach(*container);
  } else {
    Logger(kLogger).warning(QStringLiteral("No application container: the dialog cannot save"));
  }
}

void NetworkSettingsController::attach(state::Container& container) {
  m_settings = container.readShared(settingsProvider);
  m_seams = container.read(networkSettingsSeamsProvider);
  // A copy, not a view: later changes to the stored settings do not move the fields or switches of
  // an open dialog.
  m_initial = m_settings->state();
  m_multicastScan = m_initial.multicastScan;
  m_mdnsScan = m_initial.mdnsScan;
  m_fullNetScan = m_initial.fullNetScan;
  Q_EMIT loaded();
  Q_EMIT switchesChanged();
}

void NetworkSettingsController::setMulticastScan(bool value) {
  if (m_multicastScan == value) return;
  m_multicastScan = value;
  Q_EMIT switchesChanged();
}

void NetworkSettingsController::setMdnsScan(bool value) {
  if (m_mdnsScan == value) return;
  m_mdnsScan = value;
  Q_EMIT switchesChanged();
}

void NetworkSettingsController::setFullNetScan(bool value) {
  if (m_fullNetScan == value) return;
  m_fullNetScan = value;
  Q_EMIT switchesChanged();
}

void NetworkSettingsController::reportShown() const {
  Logger(kLogger).fine(QStringLiteral("Dialog shown: NetworkSettingsDialog.qml"));
}

void NetworkSettingsController::showErrors(const NetworkSettingsValues& values, bool onlyClear) {
  QString portError = values.portInvalid ? catalogText("invalidPort") : QString();
  QString multicastError;
  if (values.multicastGroupInvalid) {
    multicastError = catalogText("invalidMulticastGroup");
  } else if (values.multicastPortInvalid) {
    multicastError = catalogText("invalidPort");
  }
  QString ipRangeError = values.ipRangeInvalid ? catalogText("invalidIpRange") : QString();
  // An error found now keeps whatever the field showed before, which may be nothing; a field
  // without an error is emptied. With a port error shown, correcting the port while breaking the
  // range clears the first and adds no second.
  if (onlyClear) {
    if (!portError.isEmpty()) portError = m_portError;
    if (!multicastError.isEmpty()) multicastError = m_multicastError;
    if (!ipRangeError.isEmpty()) ipRangeError = m_ipRangeError;
  }
  if (portError == m_portError && multicastError == m_multicastError && ipRangeError == m_ipRangeError)
    return;
  m_portError = portError;
  m_multicastError = multicastError;
  m_ipRangeError = ipRangeError;
  Q_EMIT errorsChanged();
}

void NetworkSettingsController::recheck(const QString& portText, const QString& multicastText,
                                        const QString& ipRangeText) {
  showErrors(parseNetworkSettings(NetworkSettingsForm{portText, multicastText, ipRangeText}), true);
}

void NetworkSettingsController::setSaving(bool saving) {
  if (m_saving == saving) return;
  m_saving = saving;
  Q_EMIT savingChanged();
}

// The form is taken by value because the coroutine outlives the caller's temporary. A second call
// while a save runs, such as a repeated Enter, returns at once.
QCoro::Task<> NetworkSettingsController::saveFlow(NetworkSettingsForm form) {
  if (!m_settings || m_saving) co_return;
  const NetworkSettingsValues values = parseNetworkSettings(form);
  // Comes before the savable() check so that a refused save shows its reasons. It also marks a bad
  // IP range, although that does not stop the save.
  showErrors(values);
  if (!values.savable()) co_return;

  // Any co_await below may resume after the controller is destroyed, so what the writes need is
  // copied out of the members first. This also fixes the switches at the moment of saving.
  QPointer self = this;
  const auto settings = m_settings;
  const auto seams = m_seams;
  const int routeId = m_routeId;
  const bool multicastScan = m_multicastScan, mdnsScan = m_mdnsScan, fullNetScan = m_fullNetScan;
  // Each write only while the dialog is open: one closed meanwhile keeps what was stored so far.
  const auto shown = [&] { return self && seams.dialogShown(routeId); };
  setSaving(true);
  // The settings follower applies the stored settings together, once this batch ends.
  SettingsNotifier::Batch batch = settings->batch();
  try {
    if (!shown()) co_return;
    co_await settings->setPort(values.port);
    if (!shown()) co_return;
    co_await settings->setMulticastGroup(values.multicastGroup);
    if (!shown()) co_return;
    co_await settings->setMulticastPort(values.multicastPort);
    if (!shown()) co_return;
    co_await settings->setMulticastScan(multicastScan);
    if (!shown()) co_return;
    co_await settings->setMdnsScan(mdnsScan);
    if (!shown()) co_return;
    co_await settings->setFullNetScan(fullNetScan);
    if (!shown()) co_return;
    // Skipping the write leaves the stored range as it was. An empty field is not invalid: it
    // reaches the setter as an absent value.
    if (values.ipRangeInvalid) {
      showErrorSnackBar(catalogText("invalidIpRange"));
    } else {
      co_await settings->setScanIpRange(values.ipRange);
    }
    if (!shown()) co_return;
  } catch (const std::exception& e) {
    Logger(kLogger).warning(QStringLiteral("Failed to save the network settings"), QString::fromUtf8(e.what()));
    // The failed write may have suspended, so the controller has to be tested again. If it is
    // there, saving is switched off and the dialog stays open for another try; values written
    // before the failure are not rolled back here.
    if (!self) co_return;
    self->setSaving(false);
    showErrorSnackBar(QString::fromUtf8(e.what()));
    co_return;
  }
  // No further test of self is needed: shown() has just confirmed it and nothing suspends in
  // between. The batch is still open at this point and ends when the coroutine body does.
  self->setSaving(false);
  seams.closeSaved(routeId);
}

// Passes the fields on as typed, without parsing or storing them.
QCoro::Task<> NetworkSettingsController::firewallFlow(QString portText, QString multicastText) {
  if (!m_seams.updateFirewallRules) co_return;
  QPointer self = this;
  const auto seams = m_seams;
  const ElevationResult result = co_await seams.updateFirewallRules(portText, multicastText);
  // Where there is no firewall to update the link says so; elsewhere the elevated console shows it.
  if (result.status == ElevationStatus::notAvailable && self) {
    showInfoSnackBar(catalogText("notAvailableOnThisPlatform"));
  }
}

}  // namespace calvane
