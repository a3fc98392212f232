#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include "platform/CmdHelper.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsState.h"
#include "state/Container.h"

namespace calvane {

class SettingsNotifier;

// The dialog's multicast field for these settings: the group, and ":" and the multicast port when
// one is set.
QString multicastFieldText(const SettingsState& settings);

// The three fields of the dialog as typed.
struct NetworkSettingsForm {
  QString port;
  QString multicast;
  QString ipRange;
};

// What a save would store, and what keeps it from saving. An empty port field is the default port
// and an empty group the default group; a port (TCP, or after the group's colon) outside 1..65535 or
// a group outside 224.0.0.0/4 keeps the dialog open with the field's error. An IP range that does not
// parse is refused alone: the rest is stored and the range is left as it was.
struct NetworkSettingsValues {
  int port = kDefaultPort;
  QString multicastGroup;
  std::optional<int> multicastPort;
  std::optional<QString> ipRange;  // absent: the field is empty (no range)
  bool portInvalid = false;
  bool multicastGroupInvalid = false;
  bool multicastPortInvalid = false;
  bool ipRangeInvalid = false;

  bool savable() const { return !portInvalid && !multicastGroupInvalid && !multicastPortInvalid; }
  bool operator==(const NetworkSettingsValues&) const = default;
};

NetworkSettingsValues parseNetworkSettings(const NetworkSettingsForm& form);

// What the dialog does outside itself; tests replace it.
struct NetworkSettingsSeams {
  // The dialog is still open (a save that goes on after it closed stops storing).
  std::function<bool(int routeId)> dialogShown;
  // Closes the dialog after a save; its answer says only that it saved.
  std::function<void(int routeId)> closeSaved;
  std::function<QCoro::Task<ElevationResult>(QString portText, QString multicastText)> updateFirewallRules;
};

NetworkSettingsSeams defaultNetworkSettingsSeams();

inline const state::Provider<NetworkSettingsSeams> networkSettingsSeamsProvider{
    "networkSettingsSeamsProvider",
    [](state::Container&) { return std::make_shared<NetworkSettingsSeams>(defaultNetworkSettingsSeams()); }};

// The state of the "Port & Discovery" dialog: the values it starts from (the settings when it
// opened), the three switches the user flips, the fields' errors, and the save. Nothing reaches the
// settings before a save.
class NetworkSettingsController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(int routeId MEMBER m_routeId NOTIFY routeIdChanged)
  Q_PROPERTY(QString initialPort READ initialPort NOTIFY loaded)
  Q_PROPERTY(QString initialMulticast READ initialMulticast NOTIFY loaded)
  Q_PROPERTY(QString initialIpRange READ initialIpRange NOTIFY loaded)
  Q_PROPERTY(bool multicastScan READ multicastScan WRITE setMulticastScan NOTIFY switchesChanged)
  Q_PROPERTY(bool mdnsScan READ mdnsScan WRITE setMdnsScan NOTIFY switchesChanged)
  Q_PROPERTY(bool fullNetScan READ fullNetScan WRITE setFullNetScan NOTIFY switchesChanged)
  Q_PROPERTY(QString portError READ portError NOTIFY errorsChanged)
  Q_PROPERTY(QString multicastError READ multicastError NOTIFY errorsChanged)
  Q_PROPERTY(QString ipRangeError READ ipRangeError NOTIFY errorsChanged)
  Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

 public:
  explicit NetworkSettingsController(QObject* parent = nullptr);
  explicit NetworkSettingsController(state::Container& container, QObject* parent = nullptr);
  ~NetworkSettingsController() override;

  void classBegin() override {}
  void componentComplete() override;
  void attach(state::Container& container);

  NetworkSettingsSeams& seams() { return m_seams; }
  void setRouteId(int routeId) { m_routeId = routeId; }

  QString initialPort() const { return QString::number(m_initial.port); }
  QString initialMulticast() const { return multicastFieldText(m_initial); }
  QString initialIpRange() const { return m_initial.scanIpRange.value_or(QString()); }
  bool multicastScan() const { return m_multicastScan; }
  bool mdnsScan() const { return m_mdnsScan; }
  bool fullNetScan() const { return m_fullNetScan; }
  void setMulticastScan(bool value);
  void setMdnsScan(bool value);
  void setFullNetScan(bool value);
  QString portError() const { return m_portError; }
  QString multicastError() const { return m_multicastError; }
  QString ipRangeError() const { return m_ipRangeError; }
  bool saving() const { return m_saving; }

  // OK, or Enter in a field.
  Q_INVOKABLE void save(const QString& portText, const QString& multicastText, const QString& ipRangeText) {
    saveFlow(NetworkSettingsForm{portText, multicastText, ipRangeText});
  }
  // A field was edited: the error of each field whose text is now valid goes; none is added before
  // the next save.
  Q_INVOKABLE void recheck(const QString& portText, const QString& multicastText, const QString& ipRangeText);
  // The link in the title row, with the fields as they stand (saved or not).
  Q_INVOKABLE void updateFirewallRules(const QString& portText, const QString& multicastText) {
    firewallFlow(portText, multicastText);
  }

  // The dialog's first frame on screen (scripts wait on the log line).
  Q_INVOKABLE void reportShown() const;

  QCoro::Task<> saveFlow(NetworkSettingsForm form);
  QCoro::Task<> firewallFlow(QString portText, QString multicastText);

 Q_SIGNALS:
  void routeIdChanged();
  void loaded();
  void switchesChanged();
  void errorsChanged();
  void savingChanged();

 private:
  // Each field's error for these values; with `onlyClear`, errors shown already can only go.
  void showErrors(const NetworkSettingsValues& values, bool onlyClear = false);
  void setSaving(bool saving);

  std::shared_ptr<SettingsNotifier> m_settings;
  NetworkSettingsSeams m_seams;
  SettingsState m_initial;
  bool m_multicastScan = false;
  bool m_mdnsScan = false;
  bool m_fullNetScan = false;
  QString m_portError;
  QString m_multicastError;
  QString m_ipRangeError;
  bool m_saving = false;
  int m_routeId = 0;
};

}  // namespace calvane
