/*
 * Provides the default way of storing origins beside other work, and a store that keeps them in a
 * hash keyed by card id. The header's template hands a non-empty batch to recordOriginsAlongWith,
 * which runs the work and then calls the virtual recordOrigins. Because the hash has one entry per
 * card, a later write replaces the earlier origin, while listing a note's origins has to scan the
 * whole hash and sort what it finds.
 */
#include "Notes/StudyNoteCardOriginStore.h"

#include "LearningHistory/LearningEventClock.h"

#include <QHashFunctions>

#include <algorithm>

namespace tavrel {

std::size_t qHash(const StudyNoteCardOrigin &origin, std::size_t seed) noexcept
{
    // The flag keeps an origin without a block apart from one whose block id is null, as both put
    // a null id before it.
    return qHashMulti(seed, origin.cardID, origin.noteID, origin.blockID.value_or(QUuid()), origin.blockID.has_value(),
                      origin.createdAt);
}

StudyNoteCardOriginsNotRecorded::StudyNoteCardOriginsNotRecorded(std::exception_ptr underlying)
    : Error("the card origins were not recorded: " + describeError(underlying)), underlying(std::move(underlying))
{
}

void StudyNoteCardOriginStore::recordOriginsAlongWith(const QList<StudyNoteCardOrigin> &origins,
                                                      const std::function<void()> &work)
{
    // Stays outside the try: an error of the work leaves unchanged and before any origin is
    // written, and only a failure of the second step is wrapped.
    work();
    try {
        recordOrigins(origins);
    } catch (...) {
        throw StudyNoteCardOriginsNotRecorded(std::current_exception());
    }
}

QList<StudyNoteCardOrigin> InMemoryStudyNoteCardOriginStore::originsOfNote(const QUuid &noteID) const
{
    QList<StudyNoteCardOrigin> found;
    for (const StudyNoteCardOrigin &origin : m_origins) {
        if (origin.noteID == noteID)
            found.append(origin);
    }
    std::sort(found.begin(), found.end(), [](const StudyNoteCardOrigin &lhs, const StudyNoteCardOrigin &rhs) {
        if (lhs.createdAt != rhs.createdAt)
            return lhs.createdAt > rhs.createdAt;
        // Byte order is the order of the upper-case text.
        return compareUUIDBytes(lhs.cardID, rhs.cardID) < 0;
    });
    return found;
}

std::optional<StudyNoteCardOrigin> InMemoryStudyNoteCardOriginStore::origin(const QUuid &cardID) const
{
    const auto found = m_origins.constFind(cardID);
    if (found == m_origins.cend())
        return std::nullopt;
    return *found;
}

QHash<QUuid, StudyNoteCardOrigin> InMemoryStudyNoteCardOriginStore::originsOfCards(const QList<QUuid> &cardIDs) const
{
    QHash<QUuid, StudyNoteCardOrigin> found;
    for (const QUuid &cardID : cardIDs) {
        if (const auto origin = m_origins.constFind(cardID); origin != m_origins.cend())
            found.insert(cardID, *origin);
    }
    return found;
}

void InMemoryStudyNoteCardOriginStore::recordOrigins(const QList<StudyNoteCardOrigin> &origins)
{
    // A card listed twice in one batch ends up with its last origin.
    for (const StudyNoteCardOrigin &origin : origins)
        m_origins.insert(origin.cardID, origin);
}

void InMemoryStudyNoteCardOriginStore::deleteOrigins(const QList<QUuid> &cardIDs)
{
    for (const QUuid &cardID : cardIDs)
        m_origins.remove(cardID);
}

} // namespace tavrel
