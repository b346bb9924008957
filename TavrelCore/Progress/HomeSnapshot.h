#pragma once

// The home dashboard's figures, computed on demand from one read of the deck
// summaries, the progress store and the interrupted session.

#include "Library/LibraryEntities.h"
#include "Library/LibraryRecords.h"
#include "Study/ResumableSession.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>

namespace tavrel {

class DeckRepository;
class ProgressRepository;
class ResumableSessionStore;

// Every deck here is a deck summary: no cards, with its counts. resumableSession
// and resumeDeck are both present or both absent, and then the deck's id is the
// session's deckId.
struct HomeSnapshot {
    QString greeting;
    DailyGoal dailyGoal;
    std::int64_t dayStreak = 0;
    // The deck with the most due cards; while none is due, the first deck with new cards.
    std::optional<Deck> continueDeck;
    std::optional<ResumableSession> resumableSession;
    std::optional<Deck> resumeDeck;
    std::int64_t totalDue = 0;
    std::int64_t totalNew = 0; // cards never reviewed, over all decks
    QList<Deck> recentDecks;            // at most 6, library order
    QList<ActivityEvent> recentActivity; // at most 4, newest first

    // The greeting for the hour of the instant in the system's current time zone.
    [[nodiscard]] static QString greetingFor(const QDateTime &at);
    // The greeting for the hour of the instant in the zone: 5-11 "Good morning",
    // 12-16 "Good afternoon", 17-21 "Good evening", otherwise "Late night study".
    [[nodiscard]] static QString greetingFor(const QDateTime &at, const QTimeZone &zone);

    friend bool operator==(const HomeSnapshot &, const HomeSnapshot &) = default;
};

struct LoadHomeUseCase {
    static constexpr qsizetype recentDeckLimit = 6;
    static constexpr qsizetype recentActivityLimit = 4;

    std::shared_ptr<DeckRepository> deckRepository;
    std::shared_ptr<ProgressRepository> progressRepository;
    std::shared_ptr<ResumableSessionStore> resumableSessionStore;

    LoadHomeUseCase(std::shared_ptr<DeckRepository> deckRepository,
                    std::shared_ptr<ProgressRepository> progressRepository,
                    std::shared_ptr<ResumableSessionStore> resumableSessionStore)
        : deckRepository(std::move(deckRepository))
        , progressRepository(std::move(progressRepository))
        , resumableSessionStore(std::move(resumableSessionStore))
    {
    }

    // Never fails. A saved session that is not half done, or whose deck is no
    // longer active, is left out of the snapshot but stays in the store.
    [[nodiscard]] HomeSnapshot execute(const QDateTime &now) const;
};

} // namespace tavrel
