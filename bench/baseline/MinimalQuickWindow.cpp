// The yardstick for the shell's memory: the smallest Qt Quick Controls window in the Material style,
// built from the same Qt as the application. It prints "shown" once its first frame is on screen.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Material"));
  QQmlApplicationEngine engine;
  engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
ApplicationWindow {
    visible: true
    width: 820
    height: 680
    title: "minimal"
    Button { anchors.centerIn: parent; text: "OK" }
})");
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] {
    static bool once = false;
    if (once) return;
    once = true;
    std::puts("shown");
    std::fflush(stdout);
  }, Qt::QueuedConnection);
  return QGuiApplication::exec();
}
