#pragma once

// The stored shape of a study note as the note store and sync see it: the note's metadata, one block
// of its content with its order key, and the note block a card was drafted from.

#include "CardContent/CardContentDocument.h"
#include "Notes/StudyNoteSummary.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace tavrel {

// A block's place among its note's blocks: a key over a base-62 alphabet, compared as bytes. Only
// validated texts become keys.
class FractionalOrderKey {
public:
    // The key of a valid text: a head letter fixing the integer part's length (a..z for 2..27,
    // Z..A for 2..27), alphabet digits, a fraction not ending in "0", and not the reserved smallest
    // integer on its own. Nothing otherwise.
    [[nodiscard]] static std::optional<FractionalOrderKey> validating(QStringView text);

    [[nodiscard]] const QString &rawValue() const { return m_rawValue; }

    friend bool operator==(const FractionalOrderKey &, const FractionalOrderKey &) = default;

private:
    explicit FractionalOrderKey(QString rawValue) : m_rawValue(std::move(rawValue)) {}
    QString m_rawValue;
};

struct StudyNote {
    QUuid id;
    QString title; // never stored: derived from the note's first block
    std::optional<QUuid> folderID;
    QList<QUuid> linkedDeckIDs;
    QList<StudyNoteTag> tags;
    StudyNoteProperties properties;
    QDateTime createdAt;
    QDateTime metadataUpdatedAt;

    friend bool operator==(const StudyNote &, const StudyNote &) = default;
};

// Its identifier is its block's id.
struct StudyNoteBlock {
    QUuid noteID;
    FractionalOrderKey orderKey;
    CardBlock block;
    QDateTime updatedAt;
};

// Identified by its card.
struct StudyNoteCardOrigin {
    QUuid cardID;
    QUuid noteID;
    std::optional<QUuid> blockID;
    QDateTime createdAt;

    friend bool operator==(const StudyNoteCardOrigin &, const StudyNoteCardOrigin &) = default;
};

} // namespace tavrel
