/*
 * Serves texts to the views from a table that it fetches from the settings on the first read and
 * then keeps. refresh() replaces that table, raises the revision and emits translationsChanged(),
 * which makes bindings read again. The provider registers itself with the settings on construction
 * and unregisters on destruction, so the settings must outlive it.
 */
#include "i18n/TranslationProvider.h"

#include <QCoreApplication>
#include <QEvent>

#include <cmath>

namespace calvane {

namespace {

QHash<QString, QString> textParams(const QVariantMap& params) {
  QHash<QString, QString> out;
  for (auto it = params.begin(); it != params.end(); ++it) {
    const QVariant& v = it.value();
    switch (v.typeId()) {
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::Long:
      case QMetaType::LongLong:
      case QMetaType::ULong:
      case QMetaType::ULongLong:
      case QMetaType::Short:
      case QMetaType::UShort:
        out.insert(it.key(), integerText(v.toLongLong()));
        break;
      case QMetaType::Double:
      case QMetaType::Float: {
        // QML numbers are doubles; a whole one is a whole number parameter.
        const double d = v.toDouble();
        // 3.0 becomes "3", while 2.5 keeps QVariant's text. The bound lies just under 2^53, up to
        // which a double holds each whole number exactly; it also keeps infinity away from the
        // cast, and NaN fails the first comparison.
        out.insert(it.key(), std::trunc(d) == d && std::abs(d) < 9.0e15 ? integerText(static_cast<qint64>(d))
                                                                          : v.toString());
        break;
      }
      default:
        out.insert(it.key(), v.toString());
    }
  }
  return out;
}

}  // namespace

TranslationProvider::TranslationProvider(LocaleSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings) {
  m_settings.registerProvider(this);
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

TranslationProvider::~TranslationProvider() { m_settings.unregisterProvider(this); }

std::shared_ptr<const Translations> TranslationProvider::translations() {
  if (!m_table) m_table = m_settings.currentTranslations();
  return m_table;
}

QString TranslationProvider::localeTag() { return calvane::localeTag(translations()->locale()); }

bool TranslationProvider::rightToLeft() { return isRightToLeft(translations()->locale()); }

QLocale TranslationProvider::locale() { return toolkitLocale(translations()->locale()); }

QString TranslationProvider::text(const QString& key, int /*revision*/, const QVariantMap& params) {
  return translations()->text(key, textParams(params));
}

QString TranslationProvider::plural(const QString& key, int /*revision*/, qint64 n, const QVariantMap& params) {
  return translations()->plural(key, n, textParams(params));
}

QStringList TranslationProvider::list(const QString& key, int /*revision*/) { return translations()->list(key); }

bool TranslationProvider::eventFilter(QObject* watched, QEvent* event) {
  // A filter on the application object also sees events sent to other objects, so the receiver is
  // checked as well as the type. The base call returns false, which lets the event travel on.
  if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance())
    m_settings.handleDeviceLocalesChanged();
  return QObject::eventFilter(watched, event);
}

void TranslationProvider::refresh(AppLocale locale) {
  const auto& map = m_settings.translationMap();
  const auto it = map.find(locale);
  // Still being built by an earlier request: read the current table (English) until that one refreshes.
  m_table = it != map.end() ? it->second : nullptr;
  // Table and revision must both be new before the signal goes out, because handlers read them as
  // soon as it is emitted.
  ++m_revision;
  Q_EMIT translationsChanged();
}

}  // namespace calvane
