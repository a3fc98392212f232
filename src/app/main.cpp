#include <QApplication>

#include "common/Log.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  calvane::logging::installQtMessageHandler();
  return QApplication::exec();
}
