#pragma once

// The sync payloads of the library's entities as the content outbox stages them, and the readers that
// turn incoming payloads back into local values.
//
// A builder answers the payload the sync coder will send, or throws EncodingError when its record has
// no JSON form (an invalid instant, text that is not UTF-8, a number that is not finite, nesting
// deeper than a JSON value holds): an empty upsert would blank the entity on every other device, so
// no builder ever answers a stand-in. The folder, deck and card readers never fail: every missing or
// mistyped member takes its default; review and scheduler state are never read from a payload.

#include "CardContent/CardContentDocument.h"
#include "CardContent/JSONValue.h"
#include "CardContent/LegacyCardBlocks.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrel {

struct ActivityEvent;
struct AnswerOption;
struct CardTag;
struct DeckStudyPlan;
struct Folder;
struct Deck;
struct Flashcard;

namespace ContentSyncMapper {

// {"name", "symbolName", "accent", "archivedAt"?}: texts as strings, the accent's raw value, the
// archive instant as seconds since 1970 (a double) only when set.
[[nodiscard]] JSONValue folderPayload(const Folder &folder);
// {"title", "subtitle", "symbolName", "accent", "domainContractVersion" 1,
//  "scheduler" {"algorithmID", "algorithmVersion"}, "archivedAt"?}.
[[nodiscard]] JSONValue deckPayload(const Deck &deck);
// The release-domain card: ids, deck, template ordinal, direction, type, tags and the answer options
// ("options", left out when there are none); the note carries the rest of its content.
[[nodiscard]] JSONValue cardPayload(const Flashcard &card);
// The release-domain note {schemaVersion 1, id, deckID, noteType, document}.
[[nodiscard]] JSONValue notePayload(const QUuid &noteID, const QUuid &deckID, const QString &noteType,
                                    const CardContentDocument &document);
// The note of a card: the card's note id and deck, its type's raw value and its document in the
// note's forward orientation (a reverse card's sides exchanged).
[[nodiscard]] JSONValue notePayloadForCard(const Flashcard &card);
// The bytes the sync coder writes for a payload, made without its JSON value, so that a new entity's
// change is staged from them alone (the staged change's `payloadData`); `namesAttachments` tells
// whether attachmentIDs of the payload would find any.
struct EncodedPayload {
    QByteArray bytes;
    bool namesAttachments = false;
};
// cardPayload's bytes; throws as it does.
[[nodiscard]] EncodedPayload encodedCardPayload(const Flashcard &card);
// notePayloadForCard's bytes; throws as it does.
[[nodiscard]] EncodedPayload encodedNotePayloadForCard(const Flashcard &card);
// One activity-feed entry, ActivityEventSyncPayload's JSON form.
[[nodiscard]] JSONValue activityEventPayload(const ActivityEvent &event);

// Readers. `folderID`/`parentFolderID` and the ids are the change's own; the payload supplies the rest.
// An absent payload, or one that is not an object, reads as an empty object.
[[nodiscard]] Folder decodeFolder(const QUuid &folderID, const std::optional<QUuid> &parentFolderID,
                                  const std::optional<JSONValue> &payload);
[[nodiscard]] Deck decodeDeck(const QUuid &deckID, const std::optional<QUuid> &folderID,
                              const std::optional<JSONValue> &payload);
// The release-domain card form, or the full card form with its content ("type", "noteId",
// "memoryUnitId", "document", "options", legacy "front" and "back").
[[nodiscard]] Flashcard decodeCard(const QUuid &cardID, const QUuid &deckID, const std::optional<JSONValue> &payload);
// None without an "id" that is UUID text.
[[nodiscard]] std::optional<AnswerOption> decodeAnswerOption(const JSONValue &value);
// None without an "id" that is UUID text; without "normalizedName" the name normalised.
[[nodiscard]] std::optional<CardTag> decodeCardTag(const JSONValue &value);
// {"type": "text" | "formula" | "imageReference", "value": text} elements of an array; others dropped.
[[nodiscard]] std::vector<CardContentBlock> decodeLegacyBlocks(const std::optional<JSONValue> &value);

// The settings fragment {"dailyGoal": target} the progress store stages; the outbox sends the whole
// settings document in its place.
[[nodiscard]] JSONValue dailyGoalPayload(std::int64_t target);
// The plan of a single-plan settings payload {"studyPlan": plan}; none for any other payload or a plan
// that does not read.
[[nodiscard]] std::optional<DeckStudyPlan> decodeStudyPlan(const std::optional<JSONValue> &payload);

// Image references at any depth: an object whose "attachmentID" is UUID text (image blocks and inline
// images), and an object whose "type" is "imageReference" with UUID text in "value" (a legacy image
// of the full card form). Text that is no UUID is no reference; either case reads.
// Every UUID referenced in the payload; empty for none or an absent payload.
[[nodiscard]] QSet<QUuid> attachmentIDs(const std::optional<JSONValue> &payload);
// Adds every UUID referenced in `value` to `into`.
void collectAttachmentIDs(const JSONValue &value, QSet<QUuid> &into);
// The payload with every reference whose UUID is a key of `mapping` holding the mapped UUID as
// upper-case text; every other value, text and case kept as it was.
[[nodiscard]] JSONValue remapAttachmentIDs(const JSONValue &payload, const QHash<QUuid, QUuid> &mapping);

} // namespace ContentSyncMapper

} // namespace tavrel
