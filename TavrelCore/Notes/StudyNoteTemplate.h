#pragma once
// The outlines a new note can start from: a title line, headings, empty paragraphs, empty bullet
// lists and dividers, turned into the note's first blocks and its initial properties.

#include "Notes/StudyNoteProperties.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace tavrel {

struct CardBlock;

struct StudyNoteTemplate {
    struct Item {
        struct TitlePlaceholder {
            QString text;
            friend bool operator==(const TitlePlaceholder &, const TitlePlaceholder &) = default;
        };
        struct Heading {
            std::int64_t level = 2;
            QString text;
            friend bool operator==(const Heading &, const Heading &) = default;
        };
        struct Paragraph {
            QString text;
            friend bool operator==(const Paragraph &, const Paragraph &) = default;
        };
        struct BulletPlaceholder {
            qsizetype count = 0; // a negative count is taken as 0
            friend bool operator==(const BulletPlaceholder &, const BulletPlaceholder &) = default;
        };
        struct Divider {
            friend bool operator==(const Divider &, const Divider &) = default;
        };
        std::variant<TitlePlaceholder, Heading, Paragraph, BulletPlaceholder, Divider> value;

        // Exactly one block, with a fresh id.
        [[nodiscard]] QList<CardBlock> makeBlocks() const;
        friend bool operator==(const Item &, const Item &) = default;
    };

    QString id; // stable; also selects the note kind
    QString name;
    QString symbolName;
    QString summary;
    QList<Item> outline;

    // Lecture, exercise, exam, summary.
    [[nodiscard]] static const QList<StudyNoteTemplate> &builtIns();
    [[nodiscard]] static const StudyNoteTemplate &lecture();
    [[nodiscard]] static const StudyNoteTemplate &exercise();
    [[nodiscard]] static const StudyNoteTemplate &exam();
    [[nodiscard]] static const StudyNoteTemplate &summaryTemplate();

    // One block per outline item, in order, each with a fresh id.
    [[nodiscard]] QList<CardBlock> makeBlocks() const;
    // Status new; the kind of a built-in id, none for any other.
    [[nodiscard]] StudyNoteProperties initialProperties() const;
    friend bool operator==(const StudyNoteTemplate &, const StudyNoteTemplate &) = default;
};

[[nodiscard]] std::size_t qHash(const StudyNoteTemplate::Item &item, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const StudyNoteTemplate &noteTemplate, std::size_t seed = 0) noexcept;

} // namespace tavrel
