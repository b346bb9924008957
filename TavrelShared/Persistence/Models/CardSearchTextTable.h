#pragma once

// The texts the universal search matches, one row per card row, kept by triggers on the card and card
// note tables (every insert, delete and change of a column the texts come from, whoever writes), so
// that the search reads a deck's texts without decoding any card's content: keyed by the card's scope,
// deck, order and row (_pk), with the card's id and type and its search text (the lower-cased question
// and answer and the tags' normalised names, each ended by a NUL) as the loaded card gives them.
//
// Made and filled from the card rows when new, like every derived table. Its triggers call no function
// of the app's, so that a plain SQLite writer may change card and note rows: they leave the text of a
// row they touch stale (NULL), and the app derives it again before each save it commits and at open.
// The first fill of a file store's table leaves every text to the container's fill after the open
// (the row marked `later`); a search meanwhile derives those rows' texts as it reads them.

#include "CardContent/CardContentDocument.h"
#include "Library/LibraryEntities.h"
#include "ObjectStore/DerivedTables.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <vector>

namespace tavrel::persistence {

namespace CardSearchTextTable {
inline constexpr const char *name = "_tavrel_derived_cardSearchText";

// A card row's search text from its content columns (the linked note's document, if any), as the
// table derives it. Any thread.
[[nodiscard]] QByteArray searchText(const std::optional<QByteArray> &noteDocumentData,
                                    const std::optional<QByteArray> &documentData,
                                    const std::optional<QByteArray> &frontData, const std::optional<QByteArray> &backData,
                                    const std::optional<QByteArray> &directionRaw,
                                    const std::optional<QByteArray> &tagsData);
// The text of a card whose content is `document` (as the card reads it) with the tags `tags`: what
// the columns above give for a card stored with them. Any thread.
[[nodiscard]] QByteArray searchText(const CardContentDocument &document, const QList<CardTag> &tags);
// The same with the digest of those columns, for a batch that works the texts out ahead (any thread);
// the caller sets the value's row once the card is inserted.
[[nodiscard]] store::PreparedDerivedValue prepared(const std::optional<QByteArray> &noteDocumentData,
                                                   const std::optional<QByteArray> &documentData,
                                                   const std::optional<QByteArray> &frontData,
                                                   const std::optional<QByteArray> &backData,
                                                   const std::optional<QByteArray> &directionRaw,
                                                   const std::optional<QByteArray> &tagsData);
// The same for a card written with its note: the text from the document and tags it is written
// from, which those bytes encode, so that they are not decoded again; the digest from the bytes.
[[nodiscard]] store::PreparedDerivedValue prepared(const CardContentDocument &document, const QList<CardTag> &tags,
                                                   const std::optional<QByteArray> &noteDocumentData,
                                                   const std::optional<QByteArray> &documentData,
                                                   const std::optional<QByteArray> &frontData,
                                                   const std::optional<QByteArray> &backData,
                                                   const std::optional<QByteArray> &directionRaw,
                                                   const std::optional<QByteArray> &tagsData);
// The SQL expression of the text of the table's row `row` (an alias): its stored text, or where
// another writer left it stale, the text derived from the card row as it is now.
[[nodiscard]] std::string currentSearchText(const std::string &row);
// Hands a batch under way the texts of its cards worked out ahead; a card whose content columns
// changed since is derived as it is when the batch ends.
void prepare(store::ModelContext &context, const std::vector<store::PreparedDerivedValue> &texts);
} // namespace CardSearchTextTable

[[nodiscard]] store::DerivedTableDeclaration cardSearchTextTable();

} // namespace tavrel::persistence
