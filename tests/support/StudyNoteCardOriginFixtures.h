#pragma once
// Card-origin stores for the note-card tests: one definition each, since unity batches put several
// test files in one translation unit.
#include "Notes/StudyNoteCardOriginStore.h"

#include <stdexcept>

namespace tavrel::testing {

struct OriginStoreFailure : std::runtime_error {
    OriginStoreFailure() : std::runtime_error("origin store unavailable") {}
};

// In memory, except that writes fail while `failsWrites` is set, keeping nothing.
class FailingWriteOriginStore final : public InMemoryStudyNoteCardOriginStore {
public:
    bool failsWrites = true;

    void recordOrigins(const QList<StudyNoteCardOrigin> &origins) override
    {
        if (failsWrites)
            throw OriginStoreFailure();
        InMemoryStudyNoteCardOriginStore::recordOrigins(origins);
    }
    void deleteOrigins(const QList<QUuid> &cardIDs) override
    {
        if (failsWrites)
            throw OriginStoreFailure();
        InMemoryStudyNoteCardOriginStore::deleteOrigins(cardIDs);
    }
    using InMemoryStudyNoteCardOriginStore::recordOrigins;
};

} // namespace tavrel::testing
