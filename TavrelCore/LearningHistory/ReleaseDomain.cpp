#include "LearningHistory/ReleaseDomain.h"

#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"
#include "Foundation/TextEnumJson.h"
#include "Study/ContractCoding.h"

#include <QHashFunctions>

namespace tavrel {

std::size_t qHash(const ReleaseDeck &deck, std::size_t seed) noexcept
{
    return qHashMulti(seed, deck.schemaVersion, deck.id, deck.title, deck.scheduler);
}

std::size_t qHash(const Note &note, std::size_t seed) noexcept
{
    return qHashMulti(seed, note.schemaVersion, note.id, note.deckID, note.noteType, note.document);
}

std::size_t qHash(const Card &card, std::size_t seed) noexcept
{
    seed = qHashMulti(seed, card.schemaVersion, card.id, card.noteID, card.deckID, card.templateOrdinal,
                      static_cast<int>(card.direction), static_cast<int>(card.cardType), card.tags.size());
    return qHashRange(card.tags.cbegin(), card.tags.cend(), seed);
}

std::size_t qHash(const MemoryUnit &unit, std::size_t seed) noexcept
{
    return qHashMulti(seed, unit.schemaVersion, unit.id, unit.cardID, unit.state);
}

std::size_t qHash(const ReleaseDomainSnapshot &snapshot, std::size_t seed) noexcept
{
    // The lengths go in too, so that moving an element from one list to the next changes the hash.
    seed = qHashMulti(seed, snapshot.schemaVersion, snapshot.decks.size(), snapshot.notes.size(),
                      snapshot.cards.size(), snapshot.memoryUnits.size());
    seed = qHashRange(snapshot.decks.cbegin(), snapshot.decks.cend(), seed);
    seed = qHashRange(snapshot.notes.cbegin(), snapshot.notes.cend(), seed);
    seed = qHashRange(snapshot.cards.cbegin(), snapshot.cards.cend(), seed);
    return qHashRange(snapshot.memoryUnits.cbegin(), snapshot.memoryUnits.cend(), seed);
}

void to_json(nlohmann::json &out, const ReleaseDeck &deck)
{
    nlohmann::json json = nlohmann::json::object();
    json["schemaVersion"] = deck.schemaVersion;
    json["id"] = deck.id;
    json["title"] = deck.title;
    json["scheduler"] = deck.scheduler;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, ReleaseDeck &deck)
{
    json::expectObject(json, "deck");
    ReleaseDeck read;
    read.schemaVersion = json::requiredInt64(json, "schemaVersion");
    read.id = json::requiredUuid(json, "id");
    read.title = json::requiredString(json, "title");
    read.scheduler = json::member(json, "scheduler").get<SchedulerDescriptor>();
    deck = std::move(read);
}

void to_json(nlohmann::json &out, const Note &note)
{
    nlohmann::json json = nlohmann::json::object();
    json["schemaVersion"] = note.schemaVersion;
    json["id"] = note.id;
    json["deckID"] = note.deckID;
    json["noteType"] = note.noteType;
    json["document"] = note.document;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, Note &note)
{
    json::expectObject(json, "note");
    Note read;
    read.schemaVersion = json::requiredInt64(json, "schemaVersion");
    read.id = json::requiredUuid(json, "id");
    read.deckID = json::requiredUuid(json, "deckID");
    read.noteType = json::requiredString(json, "noteType");
    read.document = json::member(json, "document").get<CardContentDocument>();
    note = std::move(read);
}

void to_json(nlohmann::json &out, const Card &card)
{
    nlohmann::json json = nlohmann::json::object();
    json["schemaVersion"] = card.schemaVersion;
    json["id"] = card.id;
    json["noteID"] = card.noteID;
    json["deckID"] = card.deckID;
    json["templateOrdinal"] = card.templateOrdinal;
    json["direction"] = card.direction;
    json["cardType"] = card.cardType;
    json["tags"] = card.tags;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, Card &card)
{
    json::expectObject(json, "card");
    Card read;
    read.schemaVersion = json::requiredInt64(json, "schemaVersion");
    read.id = json::requiredUuid(json, "id");
    read.noteID = json::requiredUuid(json, "noteID");
    read.deckID = json::requiredUuid(json, "deckID");
    read.templateOrdinal = json::requiredInt64(json, "templateOrdinal");
    read.direction = contract::requiredEnum<CardDirection>(json, "direction");
    read.cardType = contract::requiredEnum<CardType>(json, "cardType");
    read.tags = contract::requiredArray<CardTag>(json, "tags");
    card = std::move(read);
}

void to_json(nlohmann::json &out, const MemoryUnit &unit)
{
    nlohmann::json json = nlohmann::json::object();
    json["schemaVersion"] = unit.schemaVersion;
    json["id"] = unit.id;
    json["cardID"] = unit.cardID;
    json["state"] = unit.state;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, MemoryUnit &unit)
{
    json::expectObject(json, "memoryUnit");
    MemoryUnit read;
    read.schemaVersion = json::requiredInt64(json, "schemaVersion");
    read.id = json::requiredUuid(json, "id");
    read.cardID = json::requiredUuid(json, "cardID");
    // Strict: unlike a review event, a memory unit does not carry a state it cannot read.
    read.state = json::member(json, "state").get<SchedulerState>();
    unit = std::move(read);
}

void to_json(nlohmann::json &out, const ReleaseDomainSnapshot &snapshot)
{
    nlohmann::json json = nlohmann::json::object();
    json["schemaVersion"] = snapshot.schemaVersion;
    json["decks"] = snapshot.decks;
    json["notes"] = snapshot.notes;
    json["cards"] = snapshot.cards;
    json["memoryUnits"] = snapshot.memoryUnits;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, ReleaseDomainSnapshot &snapshot)
{
    json::expectObject(json, "snapshot");
    ReleaseDomainSnapshot read;
    read.schemaVersion = json::requiredInt64(json, "schemaVersion");
    read.decks = contract::requiredArray<ReleaseDeck>(json, "decks");
    read.notes = contract::requiredArray<Note>(json, "notes");
    read.cards = contract::requiredArray<Card>(json, "cards");
    read.memoryUnits = contract::requiredArray<MemoryUnit>(json, "memoryUnits");
    snapshot = std::move(read);
}

} // namespace tavrel
