#pragma once

// The universal search as the command palette runs it off the main thread: over the deck repository of
// a pinned scope, with an index of card texts that is filled from the stored search texts, the decks
// it misses shared between the running thread and a few more of the pool.

#include "LibraryLocation/Scopes/PinnedScope.h"
#include "Search/UniversalSearch.h"

#include <memory>
#include <stop_token>

namespace tavrel {

class StudyNoteRepository;

// Valid while the pinned scope is: it reads on the scope's context.
[[nodiscard]] UniversalSearchUseCase pinnedUniversalSearch(PinnedScope &scope,
                                                           std::shared_ptr<StudyNoteRepository> notes,
                                                           std::shared_ptr<UniversalSearchCardIndex> index);

// Reads into the search's index every active deck it does not hold at the deck's revision: on this
// thread and on up to `helpers` threads of the scope's pool, each on a read-only context of its own.
// A deck another thread is reading meanwhile is waited for, not read again. Returns once every deck is
// read, or at once when none is missing; `stop` ends it early.
void fillSearchIndexPinned(PinnedScope &scope, const UniversalSearchUseCase &search, int helpers,
                           const std::stop_token &stop = {});
// The same over the active decks and revisions already read.
void fillSearchIndexPinned(PinnedScope &scope, const UniversalSearchUseCase &search,
                           const UniversalSearchUseCase::ActiveDecks &decks, int helpers,
                           const std::stop_token &stop = {});

// The helpers a search that finds decks missing from the index shares them with.
[[nodiscard]] int searchIndexFillHelpers();

// The search of the raw text, the decks the index misses read first with `helpers` more threads when
// the text searches cards; a text that searches none reads no deck. The active decks are read once
// for both.
[[nodiscard]] UniversalSearchResults searchFillingIndexPinned(PinnedScope &scope, const UniversalSearchUseCase &search,
                                                              const QString &raw, qsizetype limit, int helpers);

} // namespace tavrel
