#include "Shell/AccountShellStartup.h"

#include "Accounts/AuthSessionController.h"

namespace tavrel {

AccountShellStartup::AccountShellStartup(AuthSessionController &controller) : m_controller(&controller) {}

QCoro::Task<void> AccountShellStartup::restoreSession()
{
    if (m_controller)
        co_await m_controller->restoreSession();
}

} // namespace tavrel
