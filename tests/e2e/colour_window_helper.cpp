// A window painted in two known colours, left half and right half, for the capture runs on a
// Wayland desktop: calvane_colour_window <left> <right> (colour names or #rrggbb). It prints "shown"
// once its first frame is painted.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <cstdio>

namespace {

class ColourWindow : public QRasterWindow {
 public:
  ColourWindow(QColor left, QColor right) : m_left(left), m_right(right) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(0, 0, width() / 2, height(), m_left);
    painter.fillRect(width() / 2, 0, width() - width() / 2, height(), m_right);
    if (!m_said) {
      m_said = true;
      std::puts("shown");
      std::fflush(stdout);
    }
  }

 private:
  QColor m_left;
  QColor m_right;
  bool m_said = false;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 3) return 2;
  ColourWindow window(QColor(QString::fromLocal8Bit(argv[1])), QColor(QString::fromLocal8Bit(argv[2])));
  window.resize(640, 720);
  window.show();
  return app.exec();
}
