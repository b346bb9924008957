#pragma once

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QQmlApplicationEngine;
class QQmlEngine;
class QQuickWindow;

namespace tavrel {

class AppContainer;
class LibraryBootstrap;
struct LibraryLocation;

// Prepares the process before the QGuiApplication exists: the web engine (which will host the
// rich editor) must be initialised first, and Chromium refuses to run as root without its sandbox off.
void prepareDesktopProcess();

// Applies the application's names to the running QGuiApplication.
void configureDesktopApplication();

// Loads the main window into the engine and returns it, or nullptr when loading failed. The window's
// gate shows the bootstrap (a LibraryBootstrap) until its library is open; without one it spins.
QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, QObject *bootstrap = nullptr);

// Builds the live container of an opened library whose study renderers draw in web views of the
// engine, which must exist by then and outlive every container made.
[[nodiscard]] std::function<std::unique_ptr<AppContainer>(const LibraryLocation &)> desktopContainerMaker(QQmlEngine &engine);

// Drops the web views the opened library's container made in the engine, before the engine goes.
void releaseContainerWebViews(const LibraryBootstrap &bootstrap);

// Ends the opened library's sync as the application quits: a running cycle is cancelled, its
// request aborted, and waited for briefly so that its store writes and connection are over before
// the container goes; a cycle that does not end in time is left behind.
void stopSyncForQuit(const LibraryBootstrap &bootstrap);

// Shows the folder selected in the file manager (the desktop's FileManager1 service), else opens it.
void revealInFileManager(const QString &folder);

// Brings the window to the front, also when it was minimised.
void raiseMainWindow(QQuickWindow *window);

} // namespace tavrel
