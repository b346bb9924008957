/*
 * Builds one page by scanning the cards of the given decks, keeping those of the wanted level
 * whose sort key lies after the cursor, and ordering just enough of them to fill the page. A
 * cursor and its key are made the same way for a scanned row and for the caller's position, so the
 * two compare consistently. The last entry's cursor goes back to the caller, who passes it in
 * again with the same level to continue.
 */
#include "Progress/MasteryListPaging.h"

#include "Library/LibraryEntities.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

namespace tavrel {

namespace {

// An identifier as the store's bytes sort it.
using MasteryPagingIdBytes = std::array<unsigned char, 16>;

// Arrays of unsigned bytes compare from the first byte on, so 0x80 sorts above 0x7f, as in a
// bytewise comparison of the stored form.
MasteryPagingIdBytes masteryPagingIdBytes(const QUuid &id)
{
    const QByteArray bytes = id.toRfc4122();
    MasteryPagingIdBytes result{};
    std::copy_n(reinterpret_cast<const unsigned char *>(bytes.constData()), result.size(), result.begin());
    return result;
}

// An invalid date counts as absent. Milliseconds are scaled up, so 1.5 s after the epoch becomes
// 1500000.
std::optional<std::int64_t> masteryPagingMicroseconds(const std::optional<QDateTime> &instant)
{
    if (!instant || !instant->isValid())
        return std::nullopt;
    return instant->toMSecsSinceEpoch() * 1000;
}

// The whole sort key of one row; std::optional sorts an absent value first, as the store does.
using MasteryPagingKey = std::tuple<MasteryPagingIdBytes, std::int64_t, std::optional<std::int64_t>, std::int64_t,
                                    std::optional<std::int64_t>, MasteryPagingIdBytes>;

// Both orders share one tuple type. The fields a level does not use get the same constant in each
// key, so they tie and leave the decision to the used ones.
MasteryPagingKey masteryPagingKey(MasteryLevel level, const MasteryListCursor &cursor)
{
    if (level == MasteryLevel::new_)
        return {masteryPagingIdBytes(cursor.deckID), cursor.position, std::nullopt, 0, std::nullopt,
                masteryPagingIdBytes(cursor.cardID)};
    return {MasteryPagingIdBytes{}, 0, cursor.dueMicroseconds, cursor.intervalDays, cursor.lastReviewedMicroseconds,
            masteryPagingIdBytes(cursor.cardID)};
}

// The pointers refer into the caller's decks and are valid only while that list is left unchanged,
// here for the length of one call.
struct MasteryPagingRow {
    MasteryPagingKey key;
    MasteryListCursor cursor;
    const Flashcard *card;
    const Deck *deck;
};

} // namespace

MasteryListPage masteryListPageOfDecks(const QList<Deck> &decks, MasteryLevel level, qsizetype limit,
                                       const std::optional<MasteryListCursor> &after)
{
    if (limit < 1)
        return {};
    const std::optional<MasteryPagingKey> start =
        after ? std::optional(masteryPagingKey(level, *after)) : std::nullopt;
    std::vector<MasteryPagingRow> rows;
    for (const Deck &deck : decks) {
        for (qsizetype i = 0; i < deck.cards.size(); ++i) {
            const Flashcard &card = deck.cards.at(i);
            if (card.reviewState.mastery() != level)
                continue;
            MasteryListCursor cursor;
            cursor.cardID = card.id;
            if (level == MasteryLevel::new_) {
                cursor.deckID = deck.id;
                cursor.position = i;
            } else {
                cursor.dueMicroseconds = masteryPagingMicroseconds(card.reviewState.dueDate);
                cursor.intervalDays = card.reviewState.intervalDays;
                cursor.lastReviewedMicroseconds = masteryPagingMicroseconds(card.reviewState.lastReviewedAt);
            }
            MasteryPagingKey key = masteryPagingKey(level, cursor);
            // Strictly after the cursor: the row that ended the previous page has an equal key and
            // is dropped.
            if (start && !(*start < key))
                continue;
            rows.push_back({std::move(key), std::move(cursor), &card, &deck});
        }
    }
    const auto count = static_cast<std::ptrdiff_t>(std::min<std::size_t>(rows.size(), static_cast<std::size_t>(limit)));
    // Only the first count rows need to be in order; the rest stay unsorted behind them and are
    // not read.
    std::partial_sort(rows.begin(), rows.begin() + count, rows.end(),
                      [](const MasteryPagingRow &a, const MasteryPagingRow &b) { return a.key < b.key; });
    MasteryListPage page;
    page.entries.reserve(count);
    for (std::ptrdiff_t i = 0; i < count; ++i)
        page.entries.append(MasteryListEntry{*rows[i].card, rows[i].deck->title});
    if (count > 0)
        page.last = rows[count - 1].cursor;
    return page;
}

} // namespace tavrel
