#pragma once

#include <QString>
#include <memory>

#include "i18n/AppLocale.h"

class QTranslator;

namespace calvane {

// The toolkit's own texts (file dialogs, the standard buttons of message boxes) in the interface
// language: Qt's catalogue for that language, installed into the application in place of the one
// before. English, and a language Qt has no catalogue for, leave the toolkit's English texts.
class ToolkitTranslations {
 public:
  // `directory` holds the catalogues (qtbase_<language>.qm); empty means Qt's own translations folder.
  explicit ToolkitTranslations(QString directory = {});
  ~ToolkitTranslations();

  // Installs the catalogue of `locale`; true when one was found and installed.
  bool apply(AppLocale locale);

 private:
  QString m_directory;
  std::unique_ptr<QTranslator> m_installed;
};

}  // namespace calvane
