#pragma once

// One search box over study notes, cards, decks and folders. The raw text is
// parsed into free words and field filters (course:algebra, tag:"exam prep");
// matching is a plain substring test on lower-cased text, without ranking.

#include "Foundation/TextEnum.h"
#include "Library/LibraryEntities.h"
#include "Notes/StudyNoteSummary.h"
#include "Search/UniversalSearchCardIndex.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace tavrel {

class DeckRepository;
class StudyNoteRepository;

struct UniversalSearchFilter {
    enum class Field { course, semester, topic, type, status, tag, exam, deck };

    Field field = Field::course;
    QString value; // the text after the colon, trimmed; never empty

    // The field a query key names, in any letter case ("term" is the semester,
    // "kind" the type, "examrelevance" the exam relevance).
    [[nodiscard]] static std::optional<Field> fieldForQueryKey(const QString &key);

    // Only a deck filter narrows the card search.
    [[nodiscard]] bool appliesToCards() const { return field == Field::deck; }
    // Whether the note passes the filter.
    [[nodiscard]] bool matches(const StudyNoteSummary &note) const;

    friend bool operator==(const UniversalSearchFilter &, const UniversalSearchFilter &) = default;
};

template <>
inline std::span<const UniversalSearchFilter::Field> allCases<UniversalSearchFilter::Field>()
{
    using F = UniversalSearchFilter::Field;
    static constexpr std::array values{F::course, F::semester, F::topic, F::type, F::status, F::tag, F::exam, F::deck};
    return values;
}

[[nodiscard]] QString rawValue(UniversalSearchFilter::Field field);

struct UniversalSearchQuery {
    QString text;                         // the free words joined with single spaces, trimmed
    QList<UniversalSearchFilter> filters; // in the order typed, repeats included

    // Splits the raw text into tokens (double quotes group, and are dropped; an
    // unclosed quote runs to the end) and each token into a filter or a free word.
    [[nodiscard]] static UniversalSearchQuery parse(const QString &raw);

    [[nodiscard]] bool isEmpty() const { return text.isEmpty() && filters.isEmpty(); }
    // Whether cards, decks and folders are searched: for free words with no filter but deck filters.
    [[nodiscard]] bool searchesLibrary() const;

    friend bool operator==(const UniversalSearchQuery &, const UniversalSearchQuery &) = default;
};

struct UniversalSearchCardHit {
    QUuid cardID;
    QUuid deckID;
    QString deckTitle;
    CardType type = CardType::basic;
    QString questionText; // plain text of the front
    QString answerText;   // plain text of the back

    friend bool operator==(const UniversalSearchCardHit &, const UniversalSearchCardHit &) = default;
};

struct UniversalSearchResults {
    UniversalSearchQuery query;
    QList<StudyNoteSummary> notes;
    QList<UniversalSearchCardHit> cards;
    QList<Deck> decks;     // summary decks
    QList<Folder> folders; // without decks

    [[nodiscard]] static const UniversalSearchResults &empty();
    [[nodiscard]] bool isEmpty() const
    {
        return notes.isEmpty() && cards.isEmpty() && decks.isEmpty() && folders.isEmpty();
    }
    [[nodiscard]] qsizetype totalCount() const
    {
        return notes.size() + cards.size() + decks.size() + folders.size();
    }

    friend bool operator==(const UniversalSearchResults &, const UniversalSearchResults &) = default;
};

struct UniversalSearchUseCase {
    // The per-group limit of the command palette.
    static constexpr qsizetype groupLimit = 20;

    // A number the deck repository's store moves with every write of the deck's cards, their states
    // and their notes; none when it keeps none (or holds writes not saved yet).
    using DeckRevision = std::function<std::optional<std::int64_t>(const QUuid &deckID)>;

    std::shared_ptr<DeckRepository> deckRepository;
    std::shared_ptr<StudyNoteRepository> noteRepository;
    // The card texts kept between searches, filed by the decks' revisions; without both every
    // search reads every deck's cards.
    std::shared_ptr<UniversalSearchCardIndex> cardIndex;
    DeckRevision deckRevision;
    // The texts of a deck's cards for the index, in the deck's card order, read without loading the
    // cards; none when they cannot be read so (the deck's cards are then loaded). Without it the index
    // is filled from the loaded cards.
    using DeckTexts = std::function<std::optional<std::vector<UniversalSearchIndexedCard>>(const QUuid &deckID)>;
    DeckTexts deckTexts;

    UniversalSearchUseCase(std::shared_ptr<DeckRepository> deckRepository,
                           std::shared_ptr<StudyNoteRepository> noteRepository,
                           std::shared_ptr<UniversalSearchCardIndex> cardIndex = {}, DeckRevision deckRevision = {},
                           DeckTexts deckTexts = {})
        : deckRepository(std::move(deckRepository)), noteRepository(std::move(noteRepository)),
          cardIndex(std::move(cardIndex)), deckRevision(std::move(deckRevision)), deckTexts(std::move(deckTexts))
    {
    }

    // The active decks with their revisions (none without an index or revisions), read once: what a
    // fill ahead of a search reads into the index, and what that search then walks rather than read
    // them again. The index's other decks are dropped.
    struct ActiveDecks {
        QList<Deck> headers;
        QList<std::optional<std::int64_t>> revisions; // one per header
    };
    [[nodiscard]] ActiveDecks activeDecks() const;

    // At most `limit` hits per group, each group in the order of its source.
    // Cards, decks and folders are searched only for free text with nothing but
    // deck filters. The card walk checks `stop` before each deck and each card
    // and, once stopped, returns the hits found so far. Never fails.
    [[nodiscard]] UniversalSearchResults execute(const QString &raw, qsizetype limit, std::stop_token stop = {}) const;
    // The same, the cards walked in the decks given as activeDecks read them.
    [[nodiscard]] UniversalSearchResults execute(const QString &raw, qsizetype limit, const ActiveDecks &decks,
                                                 std::stop_token stop = {}) const;

    // Reads one deck into the index unless it holds the deck at its revision, as a search would (a
    // deck another thread reads meanwhile is waited for), so that the next search reads none: for a
    // fill ahead of the searches, shared between threads that each read with their own. Nothing without
    // revisions and texts, or once stopped.
    static void fillIndexWithDeck(UniversalSearchCardIndex &index, const QUuid &deckID, const DeckRevision &deckRevision,
                                  const DeckTexts &deckTexts, const std::stop_token &stop = {});
    // The decks of such a fill: the active ones, the index's others dropped. None without an index.
    [[nodiscard]] QList<QUuid> decksToIndex() const;
};

[[nodiscard]] std::size_t qHash(const UniversalSearchFilter &filter, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const UniversalSearchQuery &query, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const UniversalSearchCardHit &hit, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const UniversalSearchResults &results, std::size_t seed = 0) noexcept;

} // namespace tavrel
