#pragma once

#include <QLocale>
#include <QString>
#include <memory>

#include "i18n/AppLocale.h"

class QTranslator;

namespace calvane {

// The toolkit's own texts (file dialogs, the standard buttons of message boxes) in the interface
// language: Qt's catalogue for that language, installed into the application in place of the one
// before. English, and a language Qt has no catalogue for, leave the toolkit's English texts.
// The toolkit's default locale follows as well, so what the toolkit formats by itself (the file
// dialog's dates and sizes, the file types' names) speaks the interface language, not the machine's.
class ToolkitTranslations {
 public:
  // `directory` holds the catalogues (qtbase_<language>.qm); empty means Qt's own translations folder.
  explicit ToolkitTranslations(QString directory = {});
  ~ToolkitTranslations();

  // Makes `locale` the toolkit's default locale and installs its catalogue; true when a catalogue was
  // found and installed.
  bool apply(AppLocale locale);

 private:
  QString m_directory;
  // Given back when this object goes, as the catalogue is.
  QLocale m_defaultBefore;
  std::unique_ptr<QTranslator> m_installed;
};

}  // namespace calvane
