#pragma once

// The window's start-up over the account session controller: the stored session is restored before
// anything else; sync has no lifecycle yet, so its start and first trigger do nothing.

#include "Shell/RootController.h"

#include <QPointer>

namespace tavrel {

class AuthSessionController;

class AccountShellStartup final : public ShellStartup {
public:
    // The controller lives as long as the opened library's container.
    explicit AccountShellStartup(AuthSessionController &controller);

    QCoro::Task<void> restoreSession() override;
    void startSyncLifecycle() override {}
    void triggerAppActivated() override {}

private:
    QPointer<AuthSessionController> m_controller;
};

} // namespace tavrel
