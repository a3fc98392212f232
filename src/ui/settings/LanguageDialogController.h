#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include "i18n/AppLocale.h"
#include "state/Container.h"

namespace calvane {

class SettingsNotifier;

// The translation source a user edits for the stored language: English when none is stored.
QString translationExportAsset(std::optional<AppLocale> stored);
// The save dialog's suggestion: "<app name> (<tag>).json", "en" when no language is stored.
QString translationExportName(const QString& appName, std::optional<AppLocale> stored);

// What the dialog asks of the world around it; tests replace them.
struct LanguageDialogSeams {
  // The system's save dialog with a suggested file name: the chosen path, nothing when cancelled.
  std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)> askSaveLocation;
  // Reads an application asset; throws when it cannot.
  std::function<QByteArray(QString path)> readAsset;
  // Writes (replacing) a file; throws with a readable text when it cannot.
  std::function<void(QString path, QByteArray bytes)> writeFile;
  // The dialog is still shown (a flow checks after every wait).
  std::function<bool()> isShown;
  // Closes the dialog.
  std::function<void()> close;
};

// The language dialog: "System" and the 22 languages, each under its own name (its tag until its
// table has loaded), the stored one selected. A choice switches the whole interface at once; the tray
// menu follows every switch of the language by itself.
class LanguageDialogController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(int routeId READ routeId WRITE setRouteId NOTIFY routeIdChanged)
  // {tag, name, selected} per entry: first the system entry (tag ""), then the languages in order.
  Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
  Q_PROPERTY(bool canExport READ canExport CONSTANT)

 public:
  explicit LanguageDialogController(QObject* parent = nullptr);
  ~LanguageDialogController() override;

  void classBegin() override {}
  void componentComplete() override;
  // Reads the settings and starts loading every language's table, so each entry gets its own name.
  void attach(state::Container& container);

  LanguageDialogSeams& seams() { return m_seams; }
  int routeId() const { return m_routeId; }
  void setRouteId(int routeId);
  QVariantList entries() const;
  // Exporting a translation is offered on desktops.
  bool canExport() const;

  // An entry was chosen; "" is the system entry.
  Q_INVOKABLE void selectLocale(const QString& tag) { selectLocaleFlow(tag); }
  Q_INVOKABLE void exportTranslation() { exportTranslationFlow(); }

  QCoro::Task<> selectLocaleFlow(QString tag);
  QCoro::Task<> exportTranslationFlow();
  QCoro::Task<> loadAllTranslations();

 Q_SIGNALS:
  void routeIdChanged();
  void entriesChanged();

 private:
  std::shared_ptr<SettingsNotifier> m_settings;
  LanguageDialogSeams m_seams;
  int m_routeId = 0;
};

}  // namespace calvane
