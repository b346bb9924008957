#pragma once

// The sample library and the figures around it, for the preview form of the container: three folders
// holding seven decks with 21 cards of three kinds in every learning state, a daily goal, a week of
// review counts, five activity events and a sample profile.

#include "Library/LibraryEntities.h"
#include "Library/LibraryRecords.h"

#include <QList>

#include <cstdint>

namespace tavrel::MockDataFactory {

// Built once per process on first use (thread-safe), so identifiers and dates stay the same for the
// run; the cards' review dates are whole days from that moment.
[[nodiscard]] const QList<Folder> &folders();
// Every deck of every folder, folder by folder; every card of those decks, deck by deck.
[[nodiscard]] QList<Deck> decks();
[[nodiscard]] QList<Flashcard> cards();
// 40 cards a day, 26 done.
[[nodiscard]] DailyGoal dailyGoal();
[[nodiscard]] QList<std::int64_t> weeklyReviewCounts();
// Built anew at every call: fresh identifiers, dates counted back from the call.
[[nodiscard]] QList<ActivityEvent> activity();
[[nodiscard]] UserProfile profile();

} // namespace tavrel::MockDataFactory
