#include "App/LibraryBootstrap.h"
#include "DesktopApplication.h"
#include "Shell/QuitCoordinator.h"
#include "Shell/RootInstallation.h"
#include "ViewModels/Notes/StudyNoteEditorSessionController.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <optional>

int main(int argc, char *argv[])
{
    tavrel::prepareDesktopProcess();
    QGuiApplication app(argc, argv);
    tavrel::configureDesktopApplication();

    // Declared first, so that it outlives the window and its root controller, which use its container;
    // made once the engine exists, whose web views the container's card readers draw in.
    std::optional<tavrel::LibraryBootstrap> bootstrap;
    QQmlApplicationEngine engine;

    // Opens the library before the window shows; the gate shows the outcome.
    tavrel::LibraryBootstrap::Environment environment;
    environment.revealFolder = tavrel::revealInFileManager;
    environment.makeContainer = tavrel::desktopContainerMaker(engine);
    bootstrap.emplace(std::move(environment));

    QQuickWindow *window = tavrel::loadMainWindow(engine, &*bootstrap);
    if (!window)
        return 1;
    // Closing the window and the quit shortcut wait for the note editors registered here to save.
    auto noteEditors = std::make_shared<tavrel::StudyNoteEditorQuitFlusher>(
        std::make_shared<tavrel::StudyNoteEditorSessionRegistry>());
    tavrel::installRootController(window, *bootstrap, noteEditors);
    QObject::connect(&*bootstrap, &tavrel::LibraryBootstrap::raiseRequested, window,
                     [window] { tavrel::raiseMainWindow(window); });
    const int status = QGuiApplication::exec();
    tavrel::stopSyncForQuit(*bootstrap);
    tavrel::releaseContainerWebViews(*bootstrap);
    return status;
}
