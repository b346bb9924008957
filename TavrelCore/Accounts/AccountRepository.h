#pragma once

#include "Accounts/AuthModel.h"

#include <QCoro/QCoroTask>

namespace tavrel {

// Who is signed in, as the backend reports it.
class AccountRepository {
public:
    virtual ~AccountRepository() = default;

    // The signed-in account; fails with AuthError or OperationCancelled.
    [[nodiscard]] virtual QCoro::Task<Account> currentAccount() = 0;
};

} // namespace tavrel
