#include "DesktopApplication.h"
#include "LibraryLocation/LibraryBootstrap.h"
#include "Shell/RootInstallation.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char *argv[])
{
    tavrel::prepareDesktopProcess();
    QGuiApplication app(argc, argv);
    tavrel::configureDesktopApplication();

    // Opens the library before the window shows; the gate shows the outcome.
    tavrel::LibraryBootstrap::Environment environment;
    environment.revealFolder = tavrel::revealInFileManager;
    tavrel::LibraryBootstrap bootstrap(std::move(environment));

    QQmlApplicationEngine engine;
    QQuickWindow *window = tavrel::loadMainWindow(engine, &bootstrap);
    if (!window)
        return 1;
    tavrel::installRootController(window, bootstrap);
    QObject::connect(&bootstrap, &tavrel::LibraryBootstrap::raiseRequested, window,
                     [window] { tavrel::raiseMainWindow(window); });
    return QGuiApplication::exec();
}
