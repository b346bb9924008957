#pragma once

#include <QString>

class QObject;
class QQmlApplicationEngine;
class QQuickWindow;

namespace tavrel {

// Prepares the process before the QGuiApplication exists: the web engine (which will host the
// rich editor) must be initialised first, and Chromium refuses to run as root without its sandbox off.
void prepareDesktopProcess();

// Applies the application's names to the running QGuiApplication.
void configureDesktopApplication();

// Loads the main window into the engine and returns it, or nullptr when loading failed. The window's
// gate shows the bootstrap (a LibraryBootstrap) until its library is open; without one it spins.
QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, QObject *bootstrap = nullptr);

// Shows the folder selected in the file manager (the desktop's FileManager1 service), else opens it.
void revealInFileManager(const QString &folder);

// Brings the window to the front, also when it was minimised.
void raiseMainWindow(QQuickWindow *window);

} // namespace tavrel
