#pragma once

#include <QObject>
#include <QQmlEngine>

class QQmlEngine;

namespace calvane {

class Navigator;
class SnackBarPresenter;
class ImageCache;
class TranslationProvider;
class ScreenRegistry;
class ShellServices;
class Theme;

// The objects QML reaches as singletons of "Calvane.Native" (Navigator, SnackBars, Icons, Pictures,
// Ui, Tr, Screens, Shell, Theme, Viewer). The QML files themselves are the module "Calvane" in
// the resources (qrc:/qt/qml/Calvane).
struct QmlShellObjects {
  Navigator* navigator = nullptr;
  SnackBarPresenter* snackBars = nullptr;
  ImageCache* pictures = nullptr;
  TranslationProvider* translations = nullptr;
  ScreenRegistry* screens = nullptr;
  ShellServices* shell = nullptr;
  Theme* theme = nullptr;
};

// Registers the singletons (once per process; later calls change nothing) and prepares `engine`:
// the resource import path, the picture provider, the icon font.
void registerShellQml(const QmlShellObjects& objects);

// One more singleton of "Calvane.Native", registered with its own type so QML sees its properties
// (the application's frame registers itself as "App").
template <class T>
void registerNativeSingleton(const char* name, T* object) {
  QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
  qmlRegisterSingletonInstance<T>("Calvane.Native", 1, 0, name, object);
}
void prepareEngine(QQmlEngine& engine);

}  // namespace calvane
