#pragma once

class QQmlApplicationEngine;
class QQuickWindow;

namespace tavrel {

// Prepares the process before the QGuiApplication exists: the web engine (which will host the
// rich editor) must be initialised first, and Chromium refuses to run as root without its sandbox off.
void prepareDesktopProcess();

// Applies the application's names to the running QGuiApplication.
void configureDesktopApplication();

// Loads the main window into the engine and returns it, or nullptr when loading failed.
QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine);

} // namespace tavrel
