#include "platform/SaveFileDialog.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>

namespace calvane {

QVariant FileDetailsInLocale::data(const QModelIndex& index, int role) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  if (role != Qt::DisplayRole || !files || (index.column() != sizeColumn && index.column() != dateColumn)) {
    return QIdentityProxyModel::data(index, role);
  }
  const QModelIndex source = mapToSource(index);
  // Folders show no size, and the entries of the computer's root (drives) keep what the list gives.
  const QString shown = files->data(source, role).toString();
  if (shown.isEmpty()) return shown;
  if (index.column() == sizeColumn) {
    return files->isDir(source) ? shown : QLocale().formattedDataSize(files->size(source));
  }
  const QDateTime modified = files->lastModified(source);
  return modified.isValid() ? QLocale().toString(modified, QLocale::ShortFormat) : shown;
}

QFileDialog* newSaveFileDialog(const QString& suggestedPath) {
  auto* dialog = new QFileDialog(nullptr, QString(), suggestedPath);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  // Only the toolkit's own dialog has a list to rewrite; a desktop's native dialog formats in its own way.
  dialog->setProxyModel(new FileDetailsInLocale(dialog));
  return dialog;
}

}  // namespace calvane
