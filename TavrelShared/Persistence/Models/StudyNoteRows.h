#pragma once

// The study-note rows as domain values, and back: a note row's three JSON columns, a block row's
// payload and type, and the card-origin row. Reading never fails: an undecodable column reads as its
// empty value and a block row that cannot be read is none, nothing rewritten. Writing fails with the
// encoder's EncodingError before the row is touched, so a value that cannot be written never takes
// the place of a stored one.

#include "Notes/StudyNoteRecords.h"
#include "Persistence/Models/PersistedRecords.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace tavrel::persistence {

// The note row with the caller's title (the row stores none).
[[nodiscard]] StudyNote toDomain(const PersistedStudyNote &row, const QString &title);
// None when the payload is not a card block or the order key is not a valid key.
[[nodiscard]] std::optional<StudyNoteBlock> toDomain(const PersistedStudyNoteBlock &row);
[[nodiscard]] StudyNoteCardOrigin toDomain(const PersistedStudyNoteCardOrigin &row);

// The JSON columns of a note row: absent or undecodable bytes read as no decks, no tags or
// StudyNoteProperties::empty(). Identifiers are written upper case and read in either case.
[[nodiscard]] QList<QUuid> decodeLinkedDeckIds(const std::optional<QByteArray> &data);
[[nodiscard]] QList<StudyNoteTag> decodeStudyNoteTags(const std::optional<QByteArray> &data);
[[nodiscard]] StudyNoteProperties decodeStudyNoteProperties(const std::optional<QByteArray> &data);
[[nodiscard]] QByteArray encodeLinkedDeckIds(const QList<QUuid> &deckIDs);
[[nodiscard]] QByteArray encodeStudyNoteTags(const QList<StudyNoteTag> &tags);
[[nodiscard]] QByteArray encodeStudyNoteProperties(const StudyNoteProperties &properties);

// The three columns of a note's metadata, each encoded; throws EncodingError when one cannot be written.
struct StudyNoteMetadataColumns {
    QByteArray linkedDeckIdsData;
    QByteArray tagsData;
    QByteArray propertiesData;

    [[nodiscard]] static StudyNoteMetadataColumns encode(const StudyNote &note);
    void writeTo(PersistedStudyNote &row) const;
};

// A new note row of the scope under the note's id with its folder, the encoded columns and both
// instants; not inserted yet.
[[nodiscard]] PersistedStudyNote makeStudyNoteRow(const std::shared_ptr<const store::Schema> &schema,
                                                  const QString &scope, const StudyNote &note,
                                                  const StudyNoteMetadataColumns &columns);

// A stored note's folder, encoded columns and metadata instant written over; key, id and creation
// instant stay. The columns are encoded first, so nothing here fails.
void updateStudyNoteRow(PersistedStudyNote &row, const StudyNote &note, const StudyNoteMetadataColumns &columns);

// A block's stored payload and the text of its "type" member ("unknown" without a text member).
struct EncodedStudyNoteBlock {
    QByteArray payloadData;
    QString blockType;

    // Throws EncodingError when the block cannot be written.
    [[nodiscard]] static EncodedStudyNoteBlock encode(const CardBlock &block);
    // The same from the block's JSON form (what its to_json writes), for a caller that keeps it.
    [[nodiscard]] static EncodedStudyNoteBlock encode(const nlohmann::json &blockJSON);
};

// The card block of a payload; none when it does not decode.
[[nodiscard]] std::optional<CardBlock> decodeStudyNoteBlockPayload(QByteArrayView payloadData);

// Replaces the row's payload, then its type, then `updatedAt`; id, note, order key stay. Throws
// EncodingError, with the row unchanged, when the block cannot be written.
void applyContent(PersistedStudyNoteBlock &row, const CardBlock &block, const QDateTime &updatedAt);
// The same with the block encoded already; nothing can fail.
void applyContent(PersistedStudyNoteBlock &row, const EncodedStudyNoteBlock &encoded, const QDateTime &updatedAt);

// A new block row of the scope under `blockID` with its note id, order key and content; its note link
// is the caller's. Not inserted yet.
[[nodiscard]] PersistedStudyNoteBlock makeStudyNoteBlockRow(const std::shared_ptr<const store::Schema> &schema,
                                                            const QString &scope, const QUuid &blockID,
                                                            const QUuid &noteID, const QString &orderKey,
                                                            const EncodedStudyNoteBlock &encoded,
                                                            const QDateTime &updatedAt);

// A new card-origin row of the scope under the origin's card, its columns written; not inserted yet.
[[nodiscard]] PersistedStudyNoteCardOrigin makeStudyNoteCardOriginRow(const std::shared_ptr<const store::Schema> &schema,
                                                                      const QString &scope,
                                                                      const StudyNoteCardOrigin &origin);
// A stored origin's note, block and creation instant written over; key and card stay.
void updateStudyNoteCardOriginRow(PersistedStudyNoteCardOrigin &row, const StudyNoteCardOrigin &origin);

} // namespace tavrel::persistence
