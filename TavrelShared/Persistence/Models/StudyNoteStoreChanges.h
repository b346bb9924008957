#pragma once

// The notice that study notes changed in one opened library: posted by the note repository after
// each committed change of an existing note, and by the sync apply step after the notes it wrote.
// Observers register per store container (the registry is kept with the container, found from the
// posting context), so observers of one library never hear another. A post runs the observers of the
// notes it names synchronously on the posting thread, before it returns; an empty set posts nothing.

#include "Notes/StudyNoteRepository.h"

#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>

namespace tavrel {

namespace store {
class ModelContext;
}

class StudyNoteStoreChanges {
public:
    StudyNoteStoreChanges() = delete;

    struct Registry;

    // Holds one registration; releasing the last reference removes it. Safe to release after the
    // container and its registry are gone, and from inside a handler during a post.
    class Observation final : public StudyNoteChangeObservation {
    public:
        struct Entry;
        Observation(std::weak_ptr<Registry> registry, std::shared_ptr<Entry> entry);
        ~Observation() override;
        Observation(const Observation &) = delete;
        Observation &operator=(const Observation &) = delete;

    private:
        std::weak_ptr<Registry> m_registry;
        std::shared_ptr<Entry> m_entry;
    };

    // Runs, once each, the handlers observing any of the notes, among the observers of the context's
    // container. A handler released during the post is not called afterwards.
    static void post(const QSet<QUuid> &noteIDs, const store::ModelContext &context);
    // Registers `handler` for notices naming the note among those posted on any context of this
    // context's container.
    [[nodiscard]] static std::shared_ptr<Observation> observe(const store::ModelContext &context, const QUuid &noteID,
                                                              std::function<void()> handler);
};

} // namespace tavrel
