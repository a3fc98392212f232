#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>

#include "i18n/LocaleSettings.h"

namespace calvane {

// What the view tree reads its texts from. Holds the table its views see, takes the new one after every
// switch and then emits translationsChanged() so that dependants rebuild. While it exists it also
// watches the application for changes of the device's languages (QEvent::LocaleChange).
class TranslationProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString localeTag READ localeTag NOTIFY translationsChanged)
  Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY translationsChanged)
  Q_PROPERTY(QLocale locale READ locale NOTIFY translationsChanged)
  Q_PROPERTY(int revision READ revision NOTIFY translationsChanged)

 public:
  explicit TranslationProvider(LocaleSettings& settings = LocaleSettings::instance(), QObject* parent = nullptr);
  ~TranslationProvider() override;

  // The table the views see; the settings' current table while the provider holds none.
  std::shared_ptr<const Translations> translations();

  QString localeTag();
  bool rightToLeft();
  QLocale locale();
  // Grows with every refresh; bindings that read it re-evaluate after a switch.
  int revision() const { return m_revision; }

  // QML reads a text as Tr.text(key, Tr.revision[, params]). The revision is an argument, not just read
  // beside the call, because the QML compiler drops a property read whose value nothing uses: a
  // binding like `{ Tr.revision; return Tr.text(key) }` kept the start-up language. It is required, so a
  // call without it fails loudly instead of quietly never following a switch.
  // Parameter values from QML are put in as text; whole numbers as plain decimal.
  Q_INVOKABLE QString text(const QString& key, int revision, const QVariantMap& params = {});
  Q_INVOKABLE QString plural(const QString& key, int revision, qint64 n, const QVariantMap& params = {});
  Q_INVOKABLE QStringList list(const QString& key, int revision);

 Q_SIGNALS:
  void translationsChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class LocaleSettings;
  // The switch's refresh: take the table of `locale` (none while it is still being built).
  void refresh(AppLocale locale);

  LocaleSettings& m_settings;
  std::shared_ptr<const Translations> m_table;
  int m_revision = 0;
};

}  // namespace calvane
