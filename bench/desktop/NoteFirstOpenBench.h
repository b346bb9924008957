#pragma once

#include <QString>

namespace tavrel::bench {

// The child process of the notes' first-opening benchmark: a note page opened in a new process, on a
// cold web engine and page ("cold") or on the spare editor page started while the window sat idle
// ("spare"); prints "opened <milliseconds>". Non-zero on failure.
int runNotePageFirstOpen(const QString &mode);

} // namespace tavrel::bench
