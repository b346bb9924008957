#include "Accounts/AuthLog.h"

Q_LOGGING_CATEGORY(authLog, "auth")
