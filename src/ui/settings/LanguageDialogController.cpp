/*
 * Lists the languages for the settings dialog, switches to the chosen one and exports a
 * translation file. attach() connects the list to the stored setting and to the current language,
 * then loads the remaining tables so the names can fill in. The two flows are coroutines that
 * reach files, the save dialog and the navigator through replaceable seams. They copy what they
 * need before waiting, since the dialog can be closed and destroyed meanwhile.
 */
#include "ui/settings/LanguageDialogController.h"

#include <QCoroSignal>
#include <QFile>
#include <QDir>
#include <QPointer>
#include <QSaveFile>

#include <exception>
#include <stdexcept>

#include "ui/controls/QmlScope.h"
#include "common/Log.h"
#include "common/Platform.h"
#include "common/SnackBar.h"
#include "platform/PictureExport.h"
#include "i18n/LocaleSettings.h"
#include "settings/SettingsNotifier.h"
#include "ui/shell/Navigator.h"
#include "ui/welcome/WelcomePageState.h"

namespace calvane {

namespace {
const QString kLogger = QStringLiteral("LanguageDialog");

// The same dialog as the viewer's Save as, opening in the home folder. (Deleting the dialog on close
// took it before the choice was read, and every export ended as if cancelled.)
QCoro::Task<std::optional<QString>> systemSaveDialog(QString suggestedName) {
  return chooseSaveLocation(QDir::homePath(), std::move(suggestedName));
}

QByteArray readAssetBytes(QString path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
  return file.readAll();
}

void writeFileBytes(QString path, QByteArray bytes) {
  // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed or short
  // write leaves an existing file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    throw std::runtime_error(file.errorString().toStdString());
  }
}
}  // namespace

QString translationExportAsset(std::optional<AppLocale> stored) {
  return translationAssetPath(stored.value_or(AppLocale::en));
}

QString translationExportName(const QString& appName, std::optional<AppLocale> stored) {
  // Both values go in with one arg() call, so an app name that contains "%2" is not filled in
  // again.
  return QStringLiteral("%1 (%2).json").arg(appName, stored ? localeTag(*stored) : QStringLiteral("en"));
}

LanguageDialogController::LanguageDialogController(QObject* parent) : QObject(parent) {
  // The flows keep copies of these seams across waits, so the lambdas can run after the dialog is
  // destroyed; the guarded pointer then makes isShown false and close a no-op.
  QPointer self = this;
  m_seams.askSaveLocation = systemSaveDialog;
  m_seams.readAsset = readAssetBytes;
  m_seams.writeFile = writeFileBytes;
  m_seams.isShown = [self] { return self && Navigator::instance().isShown(self->m_routeId); };
  m_seams.close = [self] {
    if (self) Navigator::instance().popRoute(self->m_routeId);
  };
}

LanguageDialogController::~LanguageDialogController() = default;

void LanguageDialogController::componentComplete() {
  // A controller that was attached by hand keeps its settings; attaching again would connect the
  // signals twice.
  if (m_settings) return;
  if (auto* container = containerOf(*this)) attach(*container);
}

void LanguageDialogController::attach(state::Container& container) {
  m_settings = container.readShared(settingsProvider);
  connect(m_settings.get(), &state::NotifierBase::changed, this, &LanguageDialogController::entriesChanged);
  // The system entry's name is a translated text, so the list also changes with the language, not
  // just with the setting.
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, &LanguageDialogController::entriesChanged);
  Q_EMIT entriesChanged();
  loadAllTranslations();
}

void LanguageDialogController::setRouteId(int routeId) {
  if (m_routeId == routeId) return;
  m_routeId = routeId;
  Q_EMIT routeIdChanged();
}

bool LanguageDialogController::canExport() const { return isDesktop(); }

QVariantList LanguageDialogController::entries() const {
  const std::optional<AppLocale> stored = m_settings ? m_settings->state().locale : std::nullopt;
  // -1 equals no language's index, so with nothing stored, or before attach(), just the system
  // entry is selected.
  const int storedIndex = stored ? appLocaleIndex(*stored) : -1;
  const auto texts = LocaleSettings::instance().currentTranslations();
  QVariantList out;
  out.append(QVariantMap{{QStringLiteral("tag"), QString()},
                         {QStringLiteral("name"), texts->text(QStringLiteral("system"))},
                         {QStringLiteral("selected"), storedIndex < 0}});
  for (const AppLocale locale : allAppLocales()) {
    out.append(QVariantMap{{QStringLiteral("tag"), localeTag(locale)},
                           {QStringLiteral("name"), localeDisplayNameOrTag(locale)},
                           {QStringLiteral("selected"), appLocaleIndex(locale) == storedIndex}});
  }
  return out;
}

QCoro::Task<> LanguageDialogController::loadAllTranslations() {
  QPointer self = this;
  co_await LocaleSettings::instance().loadAllLocales();
  // The names are looked up when entries() runs, so the list has to be read again once the tables
  // are there.
  if (self) Q_EMIT entriesChanged();
}

QCoro::Task<> LanguageDialogController::selectLocaleFlow(QString tag) {
  if (!m_settings) co_return;
  // Stays empty for the system entry, which clears the stored choice; a tag that names no known
  // language ends the flow without a change.
  std::optional<AppLocale> locale;
  if (!tag.isEmpty()) {
    locale = appLocaleFromTag(tag);
    if (!locale) co_return;
  }
  QPointer self = this;
  const auto seams = m_seams;
  // The shared pointer keeps the notifier alive through the wait even if the dialog goes.
  auto settings = m_settings;
  Logger(kLogger).info(QStringLiteral("Language chosen: %1").arg(tag.isEmpty() ? QStringLiteral("system") : tag));
  try {
    // The setter switches the texts (every view and the tray menu follow the switch) and stores the
    // choice; switching a second time would only redraw everything once more.
    co_await settings->setLocale(locale);
  } catch (const std::exception& e) {
    Logger(kLogger).warning(QStringLiteral("Changing the language failed"), QString::fromUtf8(e.what()));
    // The error is shown only while the dialog is still there; the log has it either way.
    if (self && seams.isShown()) showErrorSnackBar(QString::fromUtf8(e.what()));
    co_return;
  }
  // Closes on success alone: after a failure the dialog stays open for another choice.
  if (self && seams.isShown()) seams.close();
}

QCoro::Task<> LanguageDialogController::exportTranslationFlow() {
  if (!m_settings) co_return;
  QPointer self = this;
  const auto seams = m_seams;
  // Read once, so the file's content and its suggested name belong to the same language even if
  // the setting changes while the save dialog is open.
  const std::optional<AppLocale> stored = m_settings->state().locale;
  QByteArray bytes;
  try {
    // The asset is read before the user is asked for a place, so a read failure shows up without a
    // save dialog.
    bytes = seams.readAsset(translationExportAsset(stored));
  } catch (const std::exception& e) {
    Logger(kLogger).warning(QStringLiteral("Reading the translation failed"), QString::fromUtf8(e.what()));
    showErrorSnackBar(QString::fromUtf8(e.what()));
    co_return;
  }
  const QString name = translationExportName(LocaleSettings::instance().currentTranslations()->appName(), stored);
  const auto path = co_await seams.askSaveLocation(name);
  // Cancelling is no error: it ends the flow without a message.
  if (!path || path->isEmpty()) co_return;
  try {
    // This uses local copies only, so a file the user has chosen is still written when the
    // language dialog was closed meanwhile.
    seams.writeFile(*path, bytes);
    Logger(kLogger).info(QStringLiteral("Translation exported: %1").arg(*path));
  } catch (const std::exception& e) {
    Logger(kLogger).warning(QStringLiteral("Exporting the translation failed"), QString::fromUtf8(e.what()));
    if (self && seams.isShown()) showErrorSnackBar(QString::fromUtf8(e.what()));
  }
}

}  // namespace calvane
