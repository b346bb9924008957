/*
 * Works out how far a saved session has come from its completed count and card list, and defines
 * its JSON functions.
 */
#include "Study/ResumableSession.h"

#include "Foundation/FieldCoding.h"
#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"
#include "Foundation/TextEnumJson.h"

namespace tavrel {

std::int64_t ResumableSession::remainingCount() const
{
    // Goes negative when the count exceeds the cards: 12 of 10 gives -2, returned as 0.
    const std::int64_t remaining = static_cast<std::int64_t>(cardIds.size()) - completedCount;
    return remaining > 0 ? remaining : 0;
}

double ResumableSession::progress() const
{
    // Avoids a division by zero.
    if (cardIds.isEmpty())
        return 0.0;
    return static_cast<double>(completedCount) / static_cast<double>(cardIds.size());
}

bool ResumableSession::isResumable() const
{
    return completedCount > 0 && completedCount < static_cast<std::int64_t>(cardIds.size());
}

TAVREL_CODED_RECORD_JSON(ResumableSession::Stats, "stats")
TAVREL_CODED_RECORD_JSON(ResumableSession, "")

} // namespace tavrel
