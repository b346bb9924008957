#pragma once

// The window's start-up over the opened library's container: the stored session is restored before
// anything else, then the sync lifecycle coordinator starts and the first trigger of the run
// (appActivated) goes to the sync controller.

#include "Shell/RootController.h"

#include <QPointer>

#include <memory>

namespace tavrel {

class AppContainer;
class AuthSessionController;
class SyncController;

class AccountShellStartup final : public ShellStartup {
public:
    // Holds the container weakly: once it is gone the start-up does nothing.
    explicit AccountShellStartup(const std::shared_ptr<AppContainer> &container);

    QCoro::Task<void> restoreSession() override;
    void startSyncLifecycle() override;
    void triggerAppActivated() override;

private:
    std::weak_ptr<AppContainer> m_container;
    QPointer<AuthSessionController> m_controller;
    QPointer<SyncController> m_sync;
};

} // namespace tavrel
