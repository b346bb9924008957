#pragma once

// A whole study note in memory, its blocks in block order, and the single edits of its block list
// that the document diff produces, the edit rebase replays and the note store applies.

#include "Notes/StudyNoteRecords.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <variant>
#include <vector>

namespace tavrel {

class StudyNoteDocument {
public:
    StudyNoteDocument() = default;
    // Keeps the blocks sorted by StudyNoteBlock::orderPrecedes, stably. Nothing is validated: blocks
    // of another note and duplicate ids are kept.
    StudyNoteDocument(StudyNote note, QList<StudyNoteBlock> blocks);

    [[nodiscard]] const StudyNote &note() const noexcept { return m_note; }
    // In block order; a caller that sets them keeps them in that order.
    [[nodiscard]] const QList<StudyNoteBlock> &blocks() const noexcept { return m_blocks; }
    void setBlocks(QList<StudyNoteBlock> blocks) { m_blocks = std::move(blocks); }

    // From the first block; empty without one.
    [[nodiscard]] QString title() const;
    // From the blocks after the first, so the title never repeats in it.
    [[nodiscard]] QString preview() const;
    [[nodiscard]] QList<CardBlock> cardBlocks() const;
    // The later of the note's metadataUpdatedAt and its latest block change.
    [[nodiscard]] QDateTime updatedAt() const;

    friend bool operator==(const StudyNoteDocument &, const StudyNoteDocument &) = default;

private:
    StudyNote m_note;
    QList<StudyNoteBlock> m_blocks;
};

[[nodiscard]] std::size_t qHash(const StudyNoteDocument &document, std::size_t seed = 0) noexcept;

// One edit of a note's block list; a block is named by its card block's id.
struct StudyNoteBlockOperation {
    struct Insert {
        StudyNoteBlock block;
        friend bool operator==(const Insert &, const Insert &) = default;
    };
    struct Update {
        QUuid id;
        CardBlock block;
        QDateTime updatedAt;
        friend bool operator==(const Update &, const Update &) = default;
    };
    struct Move {
        QUuid id;
        FractionalOrderKey orderKey;
        QDateTime updatedAt;
        friend bool operator==(const Move &, const Move &) = default;
    };
    struct Delete {
        QUuid id;
        friend bool operator==(const Delete &, const Delete &) = default;
    };

    std::variant<Insert, Update, Move, Delete> value;

    [[nodiscard]] static StudyNoteBlockOperation insert(StudyNoteBlock block) { return {Insert{std::move(block)}}; }
    [[nodiscard]] static StudyNoteBlockOperation update(QUuid id, CardBlock block, QDateTime updatedAt)
    {
        return {Update{id, std::move(block), std::move(updatedAt)}};
    }
    [[nodiscard]] static StudyNoteBlockOperation move(QUuid id, FractionalOrderKey orderKey, QDateTime updatedAt)
    {
        return {Move{id, std::move(orderKey), std::move(updatedAt)}};
    }
    [[nodiscard]] static StudyNoteBlockOperation remove(QUuid id) { return {Delete{id}}; }

    friend bool operator==(const StudyNoteBlockOperation &, const StudyNoteBlockOperation &) = default;
};

// The case's position, then its values.
[[nodiscard]] std::size_t qHash(const StudyNoteBlockOperation &operation, std::size_t seed = 0) noexcept;

} // namespace tavrel
