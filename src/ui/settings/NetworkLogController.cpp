/*
 * Shows the discovery log and a set of facts about the app and the computer, and copies either as
 * plain text. attach() takes the log, settings and network state from the container and turns
 * their changes into two signals, one for the log and one for the facts. The facts are gathered
 * afresh on each read: baseFacts() fills the part that the page and the copied text share, and its
 * callers add system and display details, each with its own way of handling failure. System calls
 * go through seams set in the constructor.
 */
#include "ui/settings/NetworkLogController.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QSysInfo>
#include <QWindow>

#include <exception>

#include "ui/controls/QmlScope.h"
#include "common/Log.h"
#include "common/Platform.h"
#include "common/SnackBar.h"
#include "discovery/NetworkState.h"
#include "i18n/LocaleSettings.h"
#include "settings/DeviceRawInfo.h"
#include "settings/SettingsNotifier.h"
#include "ui/settings/ResetSettings.h"
#include "ui/shell/Navigator.h"

namespace calvane {

namespace {
const QString kLogger = QStringLiteral("NetworkLogPage");

// Looked up on each call, so headings and messages follow a switch of the language.
QString catalogText(const char* key) {
  return LocaleSettings::instance().currentTranslations()->text(QString::fromUtf8(key));
}

// At most two decimals and at least one: 1920 becomes "1920.00" and is cut to "1920.0", 1.5 gives
// "1.5", and 1.25 stays as it is.
QString number(double value) {
  QString text = QString::number(value, 'f', 2);
  while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QLatin1String(".0"))) text.chop(1);
  return text;
}

QString sizeText(const QSizeF& size) { return QStringLiteral("Size(%1, %2)").arg(number(size.width()), number(size.height())); }

QString systemOsName() {
#if defined(Q_OS_WIN)
  return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("macOS");
#elif defined(Q_OS_LINUX)
  return QStringLiteral("Linux");
#else
  return QSysInfo::productType();
#endif
}

QString systemOsVersion() {
  // Trimmed because an empty product name or kernel version would leave a blank at one end.
  return QStringLiteral("%1 %2").arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion()).trimmed();
}

QString systemInfoText() {
  const QList<std::pair<const char*, QString>> fields = {
      {"computerName", QSysInfo::machineHostName()},   {"productType", QSysInfo::productType()},
      {"productVersion", QSysInfo::productVersion()}, {"kernelType", QSysInfo::kernelType()},
      {"kernelVersion", QSysInfo::kernelVersion()},   {"cpuArchitecture", QSysInfo::currentCpuArchitecture()},
      {"buildAbi", QSysInfo::buildAbi()},
  };
  QStringList parts;
  // Gives "name: value" pairs, which are then joined as "{computerName: ..., productType: ...}" in
  // the order of the list.
  for (const auto& [name, value] : fields) parts.append(QStringLiteral("%1: %2").arg(QLatin1String(name), value));
  return QStringLiteral("{%1}").arg(parts.join(QStringLiteral(", ")));
}

QStringList displayTexts() {
  QStringList out;
  const auto screens = QGuiApplication::screens();
  for (int i = 0; i < screens.size(); ++i) {
    const QScreen* screen = screens.at(i);
    const QRect available = screen->availableGeometry();
    // The first arg() fills %1 with the screen's index; the second fills %2 to %7 in one pass, so
    // a screen name with a percent marker in it is not expanded. The position and the second size
    // describe the available area, without task bars or docks.
    out.append(QStringLiteral("Display(id: %1, name: %2, size: %3, visiblePosition: Offset(%4, %5), visibleSize: %6, "
                              "scaleFactor: %7)")
                   .arg(i)
                   .arg(screen->name(), sizeText(screen->size()), number(available.x()), number(available.y()),
                        sizeText(available.size()), number(screen->devicePixelRatio())));
  }
  return out;
}

QString windowMetricsText() {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    // Hidden windows are skipped, so the first visible one in Qt's list stands for the app.
    if (!window->isVisible()) continue;
    return QStringLiteral("MediaQueryData(size: %1, devicePixelRatio: %2, padding: EdgeInsets.zero, "
                          "viewPadding: EdgeInsets.zero)")
        .arg(sizeText(window->size()), number(window->devicePixelRatio()));
  }
  // With no visible window there is still a text, with a zero size.
  return QStringLiteral("MediaQueryData(size: Size(0, 0))");
}
}  // namespace

QString logLinePrefix(const LogEntry& entry) {
  // An entry logged at five past two in the afternoon starts with "[14:05:00] ".
  return QStringLiteral("[%1] ").arg(entry.timestamp.toString(QStringLiteral("HH:mm:ss")));
}

QString logText(const QList<LogEntry>& entries) {
  QStringList lines;
  lines.reserve(entries.size());
  for (const auto& entry : entries) lines.append(logLinePrefix(entry) + entry.log);
  // Joined, so there is no line break after the last entry, and an empty log gives an empty text.
  return lines.join(QLatin1Char('\n'));
}

QString settingsDumpText(const SettingsState& settings) {
  static const QString head = QStringLiteral("SettingsState(");
  QString text = settings.toString();
  // Swaps the type name and round brackets for braces: "SettingsState(a: 1)" becomes "{a: 1}". A
  // text of another form is left whole and just put in braces.
  if (text.startsWith(head) && text.endsWith(QLatin1Char(')'))) text = text.mid(head.size()).chopped(1);
  return QStringLiteral("{%1}").arg(text);
}

QList<std::pair<QString, QString>> networkInfoBlocks(const NetworkInfoFacts& facts) {
  // This order is used both on the page and in the copied text. Lists and the three system values
  // are put one per line within their block.
  return {
      {catalogText("deviceName"), facts.deviceName},
      {catalogText("ip"), facts.localIps.isEmpty() ? QStringLiteral("-") : facts.localIps.join(QLatin1Char('\n'))},
      {catalogText("port"), QString::number(facts.port)},
      {catalogText("os"), QStringList{facts.osName, facts.osVersion, facts.localeName}.join(QLatin1Char('\n'))},
      {catalogText("commandLine"), facts.commandLine},
      {catalogText("systemInfo"), facts.systemInfo},
      {catalogText("displays"), facts.displays},
      {catalogText("settings"), facts.settingsDump},
  };
}

QString networkInfoText(const QList<std::pair<QString, QString>>& blocks) {
  QStringList parts;
  for (const auto& [heading, value] : blocks) parts.append(heading + QLatin1Char('\n') + value);
  // A blank line separates the blocks; within a block the heading stands on the line above its
  // value.
  return parts.join(QStringLiteral("\n\n"));
}

QString commandLineText(const QString& executable, const QStringList& arguments) {
  // Returned alone, so that no blank trails the path.
  if (arguments.isEmpty()) return executable;
  return executable + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
}

NetworkLogController::NetworkLogController(QObject* parent) : QObject(parent) {
  // The isShown seam is also handed to the reset flow, so it checks the guarded pointer before it
  // reads the route id.
  QPointer self = this;
  m_seams.copyText = [](QString text) { QGuiApplication::clipboard()->setText(text); };
  m_seams.executablePath = [] { return QCoreApplication::applicationFilePath(); };
  m_seams.osName = systemOsName;
  m_seams.osVersion = systemOsVersion;
  m_seams.localeName = [] { return QLocale::system().name(); };
  m_seams.systemInfo = systemInfoText;
  m_seams.displays = displayTexts;
  m_seams.mediaMetrics = windowMetricsText;
  m_seams.isShown = [self] { return self && Navigator::instance().isShown(self->m_routeId); };
  m_seams.confirm = [](QString title, QString message) -> QCoro::Task<bool> {
    QVariantMap properties{{QStringLiteral("titleText"), title}, {QStringLiteral("message"), message}};
    const auto result = co_await Navigator::instance().push(
        RouteKind::dialog, QUrl(QStringLiteral("qrc:/qt/qml/Calvane/ConfirmDialog.qml")), properties);
    // A dialog closed without a result counts as no.
    co_return result && result->toBool();
  };
}

NetworkLogController::~NetworkLogController() = default;

void NetworkLogController::componentComplete() {
  // Attaching a second time would connect every signal twice, so an earlier attach() stands.
  if (m_container) return;
  if (auto* container = containerOf(*this)) attach(*container);
}

void NetworkLogController::attach(state::Container& container) {
  // Kept as a plain pointer for resetAppFlow(), so the container must outlive this controller's
  // use of it.
  m_container = &container;
  m_log = container.readShared(discoveryLogProvider);
  m_settings = container.readShared(settingsProvider);
  m_network = container.readShared(networkStateProvider);
  m_arguments = container.read(argumentsProvider);
  // The log has its own signal, so a new line does not make the page gather the system facts
  // again.
  connect(m_log.get(), &state::NotifierBase::changed, this, &NetworkLogController::logChanged);
  connect(m_settings.get(), &state::NotifierBase::changed, this, &NetworkLogController::infoChanged);
  connect(m_network.get(), &state::NotifierBase::changed, this, &NetworkLogController::infoChanged);
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, &NetworkLogController::infoChanged);
  // Bindings read before this point got empty lists; both signals make them read again.
  Q_EMIT logChanged();
  Q_EMIT infoChanged();
}

void NetworkLogController::setRouteId(int routeId) {
  if (m_routeId == routeId) return;
  m_routeId = routeId;
  Q_EMIT routeIdChanged();
}

QVariantList NetworkLogController::logLines() const {
  QVariantList out;
  if (!m_log) return out;
  for (const auto& entry : m_log->state()) {
    out.append(QVariantMap{{QStringLiteral("prefix"), logLinePrefix(entry)}, {QStringLiteral("text"), entry.log}});
  }
  return out;
}

bool NetworkLogController::logEmpty() const { return !m_log || m_log->state().isEmpty(); }

NetworkInfoFacts NetworkLogController::baseFacts() const {
  NetworkInfoFacts facts;
  // attach() sets the settings, network state and arguments together, so this one check covers
  // them; before it, the facts stay empty.
  if (!m_settings) return facts;
  const SettingsState& settings = m_settings->state();
  facts.deviceName = settings.deviceName;
  facts.localIps = m_network->state().localIps;
  // This is the port from the settings, not one read back from a running server.
  facts.port = settings.port;
  facts.osName = m_seams.osName();
  facts.osVersion = m_seams.osVersion();
  facts.localeName = m_seams.localeName();
  facts.commandLine = commandLineText(m_seams.executablePath(), m_arguments);
  facts.settingsDump = settingsDumpText(settings);
  return facts;
}

NetworkInfoFacts NetworkLogController::currentFacts() const {
  NetworkInfoFacts facts = baseFacts();
  // System information and displays are tried separately, so a failure in one still leaves the
  // page the other and the base facts.
  try {
    facts.systemInfo = m_seams.systemInfo();
  } catch (const std::exception&) {
    facts.systemInfo = QStringLiteral("-");
  }
  QStringList displays;
  try {
    if (isDesktop()) displays = m_seams.displays();
  } catch (const std::exception&) {
    displays.clear();
  }
  // Without a display list, be it no desktop, no screens or a failure, the window's metrics take
  // its place.
  facts.displays = displays.isEmpty() ? m_seams.mediaMetrics() : displays.join(QLatin1Char('\n'));
  return facts;
}

QVariantList NetworkLogController::infoBlocks() const {
  QVariantList out;
  if (!m_settings) return out;
  // The whole set is worked out on each read of the property, including the system calls behind
  // the seams.
  for (const auto& [heading, value] : networkInfoBlocks(currentFacts())) {
    out.append(QVariantMap{{QStringLiteral("heading"), heading}, {QStringLiteral("value"), value}});
  }
  return out;
}

void NetworkLogController::copyLog() {
  // Also covers the time before attach(), when m_log is null, so the next line may use it.
  if (logEmpty()) return;
  m_seams.copyText(logText(m_log->state()));
  Logger(kLogger).info(QStringLiteral("Log copied"));
  // The copy itself does not depend on the page; only the message needs it to be shown.
  if (m_seams.isShown()) showInfoSnackBar(catalogText("copiedToClipboard"));
}

void NetworkLogController::clearLog() {
  if (m_log) m_log->clear();
}

bool NetworkLogController::copyInfo() {
  if (!m_settings) return false;
  NetworkInfoFacts facts = baseFacts();
  // Stricter than currentFacts(): one failure here stops the copy and leaves the clipboard alone,
  // where the page would show "-" or the window's metrics.
  try {
    facts.systemInfo = m_seams.systemInfo();
    const QStringList displays = isDesktop() ? m_seams.displays() : QStringList();
    // Three cases: the displays if there are some, else the window's metrics while the page is
    // shown, else an empty block.
    facts.displays = !displays.isEmpty() ? displays.join(QLatin1Char('\n'))
                     : m_seams.isShown()  ? m_seams.mediaMetrics()
                                          : QString();
  } catch (const std::exception& e) {
    Logger(kLogger).warning(QStringLiteral("Failed to read the system information"), QString::fromUtf8(e.what()));
    return false;
  }
  m_seams.copyText(networkInfoText(networkInfoBlocks(facts)));
  Logger(kLogger).info(QStringLiteral("Info copied"));
  if (m_seams.isShown()) showInfoSnackBar(catalogText("copiedToClipboard"));
  return true;
}

QCoro::Task<bool> NetworkLogController::resetAppFlow() {
  // Before attach() there is nothing to reset, which is reported like a reset that did not happen.
  if (!m_container) co_return false;
  ResetSettingsSeams seams;
  // The reset asks and checks through this page's seams, so replacing those also replaces its
  // confirmation.
  seams.confirm = m_seams.confirm;
  seams.isShown = m_seams.isShown;
  // A local of the coroutine, so it stays alive while run() is awaited.
  ResetSettings reset(*m_container, std::move(seams));
  co_return co_await reset.run();
}

void NetworkLogController::placeShown(const QString& control, double x, double y) {
  // Logged at the fine level with whole coordinates: 10.6 is written as 11.
  Logger(kLogger).fine(QStringLiteral("Network log place: %1 %2 %3").arg(control).arg(qRound(x)).arg(qRound(y)));
}

}  // namespace calvane
