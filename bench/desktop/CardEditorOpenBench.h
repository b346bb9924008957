#pragma once

#include <QString>

namespace tavrel::bench {

// The child process of the first-opening benchmark: one card editor opened in a new process, made
// fresh or prepared ahead ("fresh" or "prepared"); prints "opened <milliseconds>". Non-zero on failure.
int runCardEditorFirstOpen(const QString &mode);

} // namespace tavrel::bench
