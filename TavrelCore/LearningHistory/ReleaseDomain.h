#pragma once

// The versioned learning model: what a user writes (a note with its document) apart from what gets
// scheduled (a card made from a note, and the memory unit that carries the card's scheduler state).
// Plain values with their JSON form, equality and hashing; the migrator builds them.

#include "CardContent/CardContentDocument.h"
#include "CardContent/CardDirection.h"
#include "CardContent/CardTag.h"
#include "CardContent/CardDirection.h"
#include "Foundation/CodingField.h"
#include "Library/SchedulerDescriptor.h"
#include "Library/SchedulerState.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryEnumerations.h"
#include "Library/SchedulerDescriptor.h"
#include "Library/SchedulerState.h"

#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrel {

// Names the contract; the records the system builds carry this version. Readers accept any number.
namespace ReleaseDomainContract {
inline constexpr std::int64_t schemaVersion = 1;
}

struct ReleaseDeck {
    std::int64_t schemaVersion = ReleaseDomainContract::schemaVersion;
    QUuid id;
    QString title;
    SchedulerDescriptor scheduler;

    friend bool operator==(const ReleaseDeck &, const ReleaseDeck &) = default;
    using S = ReleaseDeck;
    static constexpr std::tuple codingFields{CodingField{"schemaVersion", &S::schemaVersion}, CodingField{"id", &S::id},
                                             CodingField{"title", &S::title}, CodingField{"scheduler", &S::scheduler}};
};

// The written content from which cards are made.
struct Note {
    std::int64_t schemaVersion = ReleaseDomainContract::schemaVersion;
    QUuid id;
    QUuid deckID;
    QString noteType; // the raw value of the CardType of the cards made from it
    CardContentDocument document;

    friend bool operator==(const Note &, const Note &) = default;
    using S = Note;
    static constexpr std::tuple codingFields{CodingField{"schemaVersion", &S::schemaVersion}, CodingField{"id", &S::id},
                                             CodingField{"deckID", &S::deckID}, CodingField{"noteType", &S::noteType},
                                             CodingField{"document", &S::document}};
};

// One schedulable card made from a note. A multiple-choice card's answer options are its own, not
// its note's: they travel with the card, left out when it has none, so that every other card's form
// stays as it was and a reader that knows no options passes over them.
struct Card {
    std::int64_t schemaVersion = ReleaseDomainContract::schemaVersion;
    QUuid id;
    QUuid noteID;
    QUuid deckID;
    std::int64_t templateOrdinal = 0;
    CardDirection direction = CardDirection::forward;
    CardType cardType = CardType::basic;
    std::vector<CardTag> tags;
    std::vector<AnswerOption> options{};

    friend bool operator==(const Card &, const Card &) = default;
    using S = Card;
    static constexpr std::tuple codingFields{CodingField{"schemaVersion", &S::schemaVersion},
                                             CodingField{"id", &S::id},
                                             CodingField{"noteID", &S::noteID},
                                             CodingField{"deckID", &S::deckID},
                                             CodingField{"templateOrdinal", &S::templateOrdinal},
                                             CodingField{"direction", &S::direction},
                                             CodingField{"cardType", &S::cardType},
                                             CodingField{"tags", &S::tags},
                                             CodingField{"options", &S::options, FieldRule::omittedWhenEmpty}};
};

// The unit a card is scheduled as; its id keys the learning history.
struct MemoryUnit {
    std::int64_t schemaVersion = ReleaseDomainContract::schemaVersion;
    QUuid id;
    QUuid cardID;
    SchedulerState state;

    friend bool operator==(const MemoryUnit &, const MemoryUnit &) = default;
    using S = MemoryUnit;
    static constexpr std::tuple codingFields{CodingField{"schemaVersion", &S::schemaVersion}, CodingField{"id", &S::id},
                                             CodingField{"cardID", &S::cardID}, CodingField{"state", &S::state}};
};

// A whole library in the release model; the arrays keep their order.
struct ReleaseDomainSnapshot {
    std::int64_t schemaVersion = ReleaseDomainContract::schemaVersion;
    std::vector<ReleaseDeck> decks;
    std::vector<Note> notes;
    std::vector<Card> cards;
    std::vector<MemoryUnit> memoryUnits;

    friend bool operator==(const ReleaseDomainSnapshot &, const ReleaseDomainSnapshot &) = default;
    using S = ReleaseDomainSnapshot;
    static constexpr std::tuple codingFields{
        CodingField{"schemaVersion", &S::schemaVersion}, CodingField{"decks", &S::decks},
        CodingField{"notes", &S::notes}, CodingField{"cards", &S::cards}, CodingField{"memoryUnits", &S::memoryUnits}};
};

[[nodiscard]] std::size_t qHash(const ReleaseDeck &deck, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const Note &note, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const Card &card, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const MemoryUnit &unit, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const ReleaseDomainSnapshot &snapshot, std::size_t seed = 0) noexcept;

// Every member is written and required, except a card's options (left out and read as none when it
// has none); other keys are ignored. A memory unit's state is read strictly,
// so a damaged state fails the unit and any snapshot holding it.
void to_json(nlohmann::json &json, const ReleaseDeck &deck);
void from_json(const nlohmann::json &json, ReleaseDeck &deck);
void to_json(nlohmann::json &json, const Note &note);
void from_json(const nlohmann::json &json, Note &note);
void to_json(nlohmann::json &json, const Card &card);
void from_json(const nlohmann::json &json, Card &card);
void to_json(nlohmann::json &json, const MemoryUnit &unit);
void from_json(const nlohmann::json &json, MemoryUnit &unit);
void to_json(nlohmann::json &json, const ReleaseDomainSnapshot &snapshot);
void from_json(const nlohmann::json &json, ReleaseDomainSnapshot &snapshot);

} // namespace tavrel
