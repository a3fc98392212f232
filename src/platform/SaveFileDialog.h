#pragma once

#include <QIdentityProxyModel>
#include <QString>

class QFileDialog;

namespace calvane {

// A file list's size and date columns formatted in the toolkit's default locale, which follows the
// interface language. The toolkit's own file list formats them in the machine's locale: an Arabic
// interface on an English machine showed English dates laid out right to left. Sorting still goes by
// the values, not by these texts.
class FileDetailsInLocale : public QIdentityProxyModel {
  Q_OBJECT

 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  // The columns of the toolkit's file list that this model rewrites.
  static constexpr int sizeColumn = 1;
  static constexpr int dateColumn = 3;

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

// The toolkit's save-file dialog in the interface language, suggesting `suggestedPath` (a name, or a
// path whose folder the dialog opens in). The caller opens it and owns it.
QFileDialog* newSaveFileDialog(const QString& suggestedPath);

}  // namespace calvane
