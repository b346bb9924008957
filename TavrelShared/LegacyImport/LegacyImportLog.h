#pragma once

#include <QLoggingCategory>

namespace tavrel::legacy {

// The earlier library's import: what it passes over or leaves in place, never a secret.
Q_DECLARE_LOGGING_CATEGORY(legacyImportLog)

} // namespace tavrel::legacy
