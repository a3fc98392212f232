#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <utility>

#include "common/DiscoveryLogNotifier.h"
#include "state/Container.h"

namespace calvane {

class NetworkStateNotifier;
class SettingsNotifier;
struct SettingsState;

// "[HH:mm:ss] " before a log line (24-hour clock, two digits each).
QString logLinePrefix(const LogEntry& entry);
// Every line with its prefix, oldest first, joined by "\n".
QString logText(const QList<LogEntry>& entries);
// The settings' text form with its class name: "{deviceName: ..., hideDeviceTypes: 0}".
QString settingsDumpText(const SettingsState& settings);

// The facts the info tab shows, as the platform gives them.
struct NetworkInfoFacts {
  QString deviceName;
  QStringList localIps;
  int port = 0;
  QString osName;     // "Linux", "Windows", "macOS"
  QString osVersion;  // the system's own name and version
  QString localeName;
  QString commandLine;
  QString systemInfo;
  QString displays;
  QString settingsDump;
};

// {heading, value} in the tab's order: device name, IP ("-" without addresses), port, OS, command line,
// system info, displays, settings. Headings in the current language.
QList<std::pair<QString, QString>> networkInfoBlocks(const NetworkInfoFacts& facts);
// The blocks as one text: heading "\n" value, blocks joined by "\n\n", no line break at the end.
QString networkInfoText(const QList<std::pair<QString, QString>>& blocks);
// The executable's path, then " " and the arguments joined by " " when there are any.
QString commandLineText(const QString& executable, const QStringList& arguments);

// What the page asks of the system and the world around it; tests replace them.
struct NetworkLogSeams {
  std::function<void(QString)> copyText;
  std::function<QString()> executablePath;
  std::function<QString()> osName;
  std::function<QString()> osVersion;
  std::function<QString()> localeName;
  // The device-information record's data as text; throws when the system cannot tell.
  std::function<QString()> systemInfo;
  // One text form per display; throws when the list cannot be read.
  std::function<QStringList()> displays;
  // The window's size, pixel ratio and paddings as text.
  std::function<QString()> mediaMetrics;
  std::function<bool()> isShown;
  // ConfirmDialog: true only when confirmed.
  std::function<QCoro::Task<bool>(QString title, QString message)> confirm;
};

// The network log and info page: the discovery log with Copy and Clear, the facts about this
// installation with Copy, and the reset of all settings. NetworkLogPage.qml lays it out.
class NetworkLogController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(int routeId READ routeId WRITE setRouteId NOTIFY routeIdChanged)
  // {prefix, text} per entry, oldest first.
  Q_PROPERTY(QVariantList logLines READ logLines NOTIFY logChanged)
  Q_PROPERTY(bool logEmpty READ logEmpty NOTIFY logChanged)
  // {heading, value} per block.
  Q_PROPERTY(QVariantList infoBlocks READ infoBlocks NOTIFY infoChanged)

 public:
  explicit NetworkLogController(QObject* parent = nullptr);
  ~NetworkLogController() override;

  void classBegin() override {}
  void componentComplete() override;
  void attach(state::Container& container);

  NetworkLogSeams& seams() { return m_seams; }
  int routeId() const { return m_routeId; }
  void setRouteId(int routeId);
  QVariantList logLines() const;
  bool logEmpty() const;
  QVariantList infoBlocks() const;
  // The facts as shown now; a failing system query leaves "-" or the window's metrics.
  NetworkInfoFacts currentFacts() const;

  Q_INVOKABLE void copyLog();
  Q_INVOKABLE void clearLog();
  // The facts as one text; a failing system query stops the copy.
  Q_INVOKABLE bool copyInfo();
  Q_INVOKABLE void resetApp() { resetAppFlow(); }
  QCoro::Task<bool> resetAppFlow();
  // Where a button of the page stands now (window coordinates of its middle), for scripted runs: the
  // buttons follow a log of any length.
  Q_INVOKABLE void placeShown(const QString& control, double x, double y);

 Q_SIGNALS:
  void routeIdChanged();
  void logChanged();
  void infoChanged();

 private:
  NetworkInfoFacts baseFacts() const;

  state::Container* m_container = nullptr;
  std::shared_ptr<DiscoveryLogNotifier> m_log;
  std::shared_ptr<SettingsNotifier> m_settings;
  std::shared_ptr<NetworkStateNotifier> m_network;
  QStringList m_arguments;
  NetworkLogSeams m_seams;
  int m_routeId = 0;
};

}  // namespace calvane
