/*
 * Declares one in-memory description of five linked entities that store tests share: a test opens
 * its container with the returned pointer and creates its records from that same schema, as the
 * value-row insert tests do with Folder.
 */
#pragma once

#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/Schema.h"

#include <QTemporaryDir>

namespace tavrel::store::testing {

// A small library-shaped schema: folders hold decks, decks hold cards (both cascade), a card
// owns its review state (one-to-one, cascade) and a note lists its cards (nullify).
inline std::shared_ptr<const Schema> librarySchema(SchemaVersion version = {1, 0, 0})
{
    using namespace properties;
    // Every relationship is declared on both sides and each inverseOf names the property at the
    // other end, so renaming one means changing its partner too. Folder's parentId is a plain
    // optional uuid, so no delete rule here ties a folder to its parent. The insert tests rely on
    // scopedKey being unique: repeating row 0's key must raise uniqueViolation. They also store
    // absent values in parentId and archivedAt, which therefore stay optional.
    return Schema::make(version, {
        {"Folder", {
            text("scopedKey").unique().generatedBy(generators::freshUuidText()),
            text("scopeId").defaultsTo("anonymous:unmigrated"),
            uuid("id"),
            uuid("parentId").optional(),
            int64("order"),
            text("name"),
            instant("archivedAt").optional(),
            toMany("decks", "Deck").inverseOf("folder").onDelete(DeleteRule::cascade),
        }},
        {"Deck", {
            uuid("id").unique(),
            text("title"),
            int64("order").defaultsTo(0),
            toOne("folder", "Folder").inverseOf("decks"),
            toMany("cards", "Card").inverseOf("deck").onDelete(DeleteRule::cascade),
        }},
        {"Card", {
            uuid("id"),
            text("front"),
            bytes("frontData").optional(),
            real("ease").optional(),
            boolean("flagged").optional(),
            int64Array("weekdays").optional(),
            toOne("deck", "Deck").inverseOf("cards"),
            toOne("note", "Note").inverseOf("cards"),
            toOne("reviewState", "ReviewState").inverseOf("card").onDelete(DeleteRule::cascade),
        }},
        {"ReviewState", {
            int64("repetitions"),
            toOne("card", "Card").inverseOf("reviewState"),
        }},
        {"Note", {
            uuid("id"),
            toMany("cards", "Card").inverseOf("note").onDelete(DeleteRule::nullify),
        }},
    });
}

} // namespace tavrel::store::testing
