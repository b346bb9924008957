#include "Progress/HomeSnapshot.h"

#include "Library/DeckRepository.h"
#include "Progress/ProgressRepository.h"
#include "Study/ResumableSessionStore.h"

#include <algorithm>

namespace tavrel {

QString HomeSnapshot::greetingFor(const QDateTime &at)
{
    return greetingFor(at, QTimeZone::systemTimeZone());
}

QString HomeSnapshot::greetingFor(const QDateTime &at, const QTimeZone &zone)
{
    const int hour = at.toTimeZone(zone.isValid() ? zone : QTimeZone::utc()).time().hour();
    if (hour >= 5 && hour <= 11)
        return QStringLiteral("Good morning");
    if (hour >= 12 && hour <= 16)
        return QStringLiteral("Good afternoon");
    if (hour >= 17 && hour <= 21)
        return QStringLiteral("Good evening");
    return QStringLiteral("Late night study");
}

HomeSnapshot LoadHomeUseCase::execute(const QDateTime &now) const
{
    HomeSnapshot snapshot;

    // One read of the library: everything below picks from this list.
    const QList<Deck> decks = deckRepository->deckSummaries();

    // A deck without precomputed counts is counted at the system clock, as Deck::stats does.
    // New cards are not due, so a library with nothing due yet still offers its first deck of new
    // cards to study.
    const Deck *mostDue = nullptr;
    const Deck *firstWithNew = nullptr;
    std::int64_t mostDueCount = 0;
    for (const Deck &deck : decks) {
        const DeckStats stats = deck.stats();
        const std::int64_t due = stats.dueCount;
        snapshot.totalDue += due;
        snapshot.totalNew += stats.newCount();
        if (!firstWithNew && stats.newCount() > 0)
            firstWithNew = &deck;
        // Strictly more: among equal counts the earliest deck stays.
        if (!mostDue || due > mostDueCount) {
            mostDue = &deck;
            mostDueCount = due;
        }
    }
    if (mostDueCount == 0 && firstWithNew)
        mostDue = firstWithNew;
    if (mostDue)
        snapshot.continueDeck = *mostDue;

    if (const std::optional<ResumableSession> session = resumableSessionStore->load()) {
        if (session->completedCount > 0 && session->completedCount < session->cardIds.size()) {
            const auto deck = std::find_if(decks.cbegin(), decks.cend(),
                                           [&](const Deck &candidate) { return candidate.id == session->deckId; });
            if (deck != decks.cend()) {
                snapshot.resumeDeck = *deck;
                snapshot.resumableSession = *session;
            }
        }
    }

    snapshot.greeting = HomeSnapshot::greetingFor(now);
    snapshot.dailyGoal = progressRepository->dailyGoal();
    snapshot.dayStreak = progressRepository->dayStreak(now);
    snapshot.recentDecks = decks.first(std::min(LoadHomeUseCase::recentDeckLimit, decks.size()));
    snapshot.recentActivity = progressRepository->recentActivity(LoadHomeUseCase::recentActivityLimit);
    return snapshot;
}

} // namespace tavrel
