#pragma once

// The sync payloads of the library's entities as the content outbox stages them. Every builder
// answers a JSON value and never fails: a value the sync coder cannot write gives an empty object.

#include "CardContent/CardContentDocument.h"
#include "CardContent/JSONValue.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace tavrel {

struct ActivityEvent;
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
// The release-domain card: ids, deck, template ordinal, direction, type and tags; no content.
[[nodiscard]] JSONValue cardPayload(const Flashcard &card);
// The release-domain note {schemaVersion 1, id, deckID, noteType, document}.
[[nodiscard]] JSONValue notePayload(const QUuid &noteID, const QUuid &deckID, const QString &noteType,
                                    const CardContentDocument &document);
// The note of a card: the card's note id and deck, its type's raw value and its document in the
// note's forward orientation (a reverse card's sides exchanged).
[[nodiscard]] JSONValue notePayloadForCard(const Flashcard &card);
// The bytes the sync coder writes for a payload, made without its JSON value, so that a new entity's
// change is staged from them alone (StoredContentOutbox::stageEncoded); `namesAttachments` tells
// whether attachmentIDs of the payload would find any.
struct EncodedPayload {
    QByteArray bytes;
    bool namesAttachments = false;
};
// cardPayload's bytes.
[[nodiscard]] EncodedPayload encodedCardPayload(const Flashcard &card);
// notePayloadForCard's bytes.
[[nodiscard]] EncodedPayload encodedNotePayloadForCard(const Flashcard &card);
// One activity-feed entry {"schemaVersion" 1, "id", "kind" (its raw text), "title", "detail", "date",
// "count"?}: the id as lower-case text, the date as RFC 3339 text, the count only when set.
[[nodiscard]] JSONValue activityEventPayload(const ActivityEvent &event);
// Every "attachmentID" found anywhere in the payload; empty for none.
[[nodiscard]] QSet<QUuid> attachmentIDs(const std::optional<JSONValue> &payload);

} // namespace ContentSyncMapper

} // namespace tavrel
