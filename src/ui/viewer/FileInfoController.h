#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "model/GalleryItem.h"
#include "state/Container.h"

namespace calvane {

// The rows of the file-information sheet for one gallery item: name, pixel size with the file's
// length (read off the event loop), date, and the sender as the favourites name it now, so a
// favourite renamed while the sheet is open shows its new name at once.
class FileInfoController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QVariantMap item READ itemMap WRITE setItemMap NOTIFY itemChanged)
  Q_PROPERTY(QString fileName READ fileName NOTIFY itemChanged)
  Q_PROPERTY(QString sizeText READ sizeText NOTIFY sizeTextChanged)
  Q_PROPERTY(QString dateText READ dateText NOTIFY itemChanged)
  Q_PROPERTY(QString senderText READ senderText NOTIFY senderChanged)
  Q_PROPERTY(int senderIcon READ senderIcon NOTIFY senderChanged)

 public:
  explicit FileInfoController(QObject* parent = nullptr);
  ~FileInfoController() override;

  void classBegin() override {}
  void componentComplete() override;
  void attach(state::Container& container);

  QVariantMap itemMap() const;
  void setItemMap(const QVariantMap& map);
  void setItem(const GalleryItem& item);

  QString fileName() const;
  QString sizeText() const { return m_sizeText; }
  QString dateText() const;
  QString senderText() const;
  int senderIcon() const;  // a code point of the icon font

 Q_SIGNALS:
  void itemChanged();
  void sizeTextChanged();
  void senderChanged();

 private:
  void readSize();
  state::Container* m_container = nullptr;
  std::optional<GalleryItem> m_item;
  QString m_sizeText;
  int m_sizeRequest = 0;
};

}  // namespace calvane
