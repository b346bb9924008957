#pragma once

#include <memory>

class QQuickWindow;

namespace tavrel {

class LibraryBootstrap;
class StudyNoteEditorQuitFlusher;

// Gives the main window its root controller as soon as the bootstrap's library is open (now, or when
// it opens later). The controller belongs to the window, which the bootstrap must outlive.
void installRootController(QQuickWindow *window, LibraryBootstrap &bootstrap,
                           std::shared_ptr<StudyNoteEditorQuitFlusher> noteEditors = nullptr);

} // namespace tavrel
