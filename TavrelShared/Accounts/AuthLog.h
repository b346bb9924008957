#pragma once

#include <QLoggingCategory>

// The account side's log ("auth"). Never log a token.
Q_DECLARE_LOGGING_CATEGORY(authLog)
