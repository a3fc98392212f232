#pragma once

class QJSEngine;
class QObject;
class QQmlEngine;

namespace calvane {

namespace state {
class Container;
}

class AppFrame;
class ScreenRegistry;
class ShellServices;
class SnackBarPresenter;
class Theme;
class TranslationProvider;

// What whoever makes a QML engine hands to the views it loads: the container that the controllers
// those views declare work on, and the objects of the shell that QML reaches as singletons (each
// singleton's create() takes its object from here). Pointers stay owned by the caller.
struct QmlScope {
  state::Container* container = nullptr;
  AppFrame* app = nullptr;
  SnackBarPresenter* snackBars = nullptr;
  TranslationProvider* translations = nullptr;
  ScreenRegistry* screens = nullptr;
  ShellServices* shell = nullptr;
  Theme* theme = nullptr;
};

// Replaces the scope of `engine`. A singleton is made once per engine, at its first use: set the
// scope before loading views. The container may change later (the next view's controllers see it).
void setQmlScope(QQmlEngine& engine, const QmlScope& scope);
// The scope of `engine`; an empty one when none was set.
QmlScope qmlScopeOf(const QJSEngine* engine);

// The container of the engine that made `object` (a controller declared in QML), or nullptr outside
// QML or before the engine's maker set one. Controllers call it in classBegin().
state::Container* containerOf(const QObject& object);

// A singleton's create(): `object` kept by C++ (the engine must not delete it); a warning naming the
// singleton when the engine's maker did not provide it.
QObject* scopeSingleton(QObject* object, const char* name);
template <class T>
T* scopeSingleton(T* object, const char* name) {
  return static_cast<T*>(scopeSingleton(static_cast<QObject*>(object), name));
}

}  // namespace calvane
