#pragma once

#include <QObject>
#include <QtQml/qqml.h>

#include "i18n/TranslationProvider.h"

class QJSEngine;
class QQmlEngine;

namespace calvane {

// The texts of the current language for QML (the "Tr" singleton): the shell's provider, which lives
// below the interface and so is declared to QML from here.
struct TranslationsSingleton {
  Q_GADGET
  QML_FOREIGN(calvane::TranslationProvider)
  QML_NAMED_ELEMENT(Tr)
  QML_SINGLETON

 public:
  static TranslationProvider* create(QQmlEngine* engine, QJSEngine* js);
};

}  // namespace calvane
