#include "Persistence/Models/StudyNoteStoreChanges.h"

#include "ObjectStore/ModelContext.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace tavrel {

struct StudyNoteStoreChanges::Observation::Entry {
    QUuid noteID;
    std::function<void()> handler;
    std::atomic_bool active{true}; // cleared by the release, so a post under way passes it over
};

// The observers of one store container, by registration number. Posts copy the matching entries
// under the lock and call them without it, so a handler may register or release meanwhile.
struct StudyNoteStoreChanges::Registry {
    std::mutex lock;
    std::map<quint64, std::shared_ptr<Observation::Entry>> entries;
    quint64 nextNumber = 0;

    void remove(const Observation::Entry *entry)
    {
        const std::lock_guard held(lock);
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->second.get() == entry) {
                entries.erase(it);
                return;
            }
        }
    }
};

namespace {

// The key the container keeps its note-change registry under.
constexpr char studyNoteChangesStateKey = 0;

std::shared_ptr<StudyNoteStoreChanges::Registry> existingStudyNoteRegistry(const store::ModelContext &context)
{
    return std::static_pointer_cast<StudyNoteStoreChanges::Registry>(context.containerState(&studyNoteChangesStateKey));
}

} // namespace

StudyNoteStoreChanges::Observation::Observation(std::weak_ptr<Registry> registry, std::shared_ptr<Entry> entry)
    : m_registry(std::move(registry)), m_entry(std::move(entry))
{
}

StudyNoteStoreChanges::Observation::~Observation()
{
    m_entry->active = false;
    if (const std::shared_ptr<Registry> registry = m_registry.lock())
        registry->remove(m_entry.get());
}

void StudyNoteStoreChanges::post(const QSet<QUuid> &noteIDs, const store::ModelContext &context)
{
    if (noteIDs.isEmpty())
        return;
    const std::shared_ptr<Registry> registry = existingStudyNoteRegistry(context);
    if (!registry)
        return; // nobody ever observed this library
    std::vector<std::shared_ptr<Observation::Entry>> hearing;
    {
        const std::lock_guard held(registry->lock);
        for (const auto &[number, entry] : registry->entries) {
            if (noteIDs.contains(entry->noteID))
                hearing.push_back(entry);
        }
    }
    for (const std::shared_ptr<Observation::Entry> &entry : hearing) {
        if (entry->active)
            entry->handler();
    }
}

std::shared_ptr<StudyNoteStoreChanges::Observation>
StudyNoteStoreChanges::observe(const store::ModelContext &context, const QUuid &noteID, std::function<void()> handler)
{
    auto entry = std::make_shared<Observation::Entry>();
    entry->noteID = noteID;
    entry->handler = std::move(handler);
    const auto registry = std::static_pointer_cast<Registry>(
        context.containerState(&studyNoteChangesStateKey, [] { return std::make_shared<Registry>(); }));
    if (registry) {
        const std::lock_guard held(registry->lock);
        registry->entries.emplace(registry->nextNumber++, entry);
    }
    return std::make_shared<Observation>(registry, std::move(entry));
}

} // namespace tavrel
