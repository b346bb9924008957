/*
 * Creates the window's root controller once the bootstrap has a container, trying at once and
 * again at each state change. The window's `rootController` property holds the result and also
 * marks the work as done, so later state changes leave the first controller in place.
 */
#include "Shell/RootInstallation.h"

#include "App/AppContainer.h"
#include "App/LibraryBootstrap.h"
#include "Shell/AccountShellStartup.h"
#include "Shell/QuitCoordinator.h"
#include "Shell/RootController.h"

#include <QQuickWindow>

namespace tavrel {

void installRootController(QQuickWindow *window, LibraryBootstrap &bootstrap,
                           std::shared_ptr<StudyNoteEditorQuitFlusher> noteEditors)
{
    if (!window)
        return;
    const auto install = [window, &bootstrap, noteEditors] {
        const std::shared_ptr<AppContainer> container = bootstrap.container();
        if (!container || window->property("rootController").value<QObject *>())
            return;
        // Made once for the run; the window's parenthood ends it with the window.
        RootController *controller =
            RootController::make(*container, noteEditors,
                                 std::make_shared<AccountShellStartup>(container), window)
                .release();
        window->setProperty("rootController", QVariant::fromValue(controller));
    };
    install();
    // With the window as context object, Qt drops the connection when the window is destroyed, so
    // its raw pointer in the lambda is not used afterwards.
    QObject::connect(&bootstrap, &LibraryBootstrap::stateChanged, window, install);
}

} // namespace tavrel
