// A small stand-in for a file manager in the gallery's end-to-end run: the left half of its window is a
// drag source for the files named on its command line (press and move), the right half a drop target
// that prints every file URI dropped on it as "Dropped: <uri>", one line each.
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextStream>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class Helper : public QWidget {
 public:
  explicit Helper(QList<QUrl> files) : m_files(std::move(files)) {
    setAcceptDrops(true);
    setWindowTitle(QStringLiteral("Drag helper"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width() / 2, height()), QColor(0x20, 0x60, 0xc0));
    painter.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), QColor(0x30, 0xa0, 0x40));
  }
  void mousePressEvent(QMouseEvent* event) override { m_pressed = event->position().toPoint(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton) || m_pressed.x() >= width() / 2) return;
    if ((event->position().toPoint() - m_pressed).manhattanLength() < QApplication::startDragDistance()) return;
    auto* data = new QMimeData;
    data->setUrls(m_files);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const auto action = drag->exec(Qt::CopyAction);
    std::printf("Drag ended: %s\n", action == Qt::CopyAction ? "copied" : "refused");
    std::fflush(stdout);
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (event->position().x() >= width() / 2) event->acceptProposedAction();
    else event->ignore();
  }
  void dropEvent(QDropEvent* event) override {
    for (const QUrl& url : event->mimeData()->urls()) std::printf("Dropped: %s\n", url.toEncoded().constData());
    std::fflush(stdout);
    event->acceptProposedAction();
  }

 private:
  QList<QUrl> m_files;
  QPoint m_pressed;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QList<QUrl> files;
  const QStringList arguments = app.arguments().mid(1);
  for (const QString& path : arguments) files << QUrl::fromLocalFile(path);
  Helper helper(files);
  helper.setGeometry(0, 0, 400, 300);
  helper.show();
  std::printf("Helper ready\n");
  std::fflush(stdout);
  return app.exec();
}
