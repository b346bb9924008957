#pragma once

// The records of the card editor: its limits, a proposed new card, and the simple blocks and answer
// options it edits. An editable block remembers the card block it was made from, so that a block the
// user did not touch is written back exactly as it came (formatting, headings, lists and all).

#include "CardContent/CardContentDocument.h"
#include "Foundation/Enumerations.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryEnumerations.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <cstddef>
#include <optional>
#include <span>

namespace tavrel {

struct CardEditorLimits {
    CardEditorLimits() = delete;
    static constexpr int maxAnswerOptions = 8;
    // User-perceived characters per formula block, counted before trimming.
    static constexpr int maxFormulaLength = 1000;
};

// One proposed new card, offered to a new-card editor (for instance drafted from a study note).
struct CardEditorSeed {
    QUuid id;
    CardType type = CardType::basic;
    CardContentDocument document;
    QList<AnswerOption> options;

    friend bool operator==(const CardEditorSeed &, const CardEditorSeed &) = default;
};

[[nodiscard]] std::size_t qHash(const CardEditorSeed &seed, std::size_t hashSeed = 0) noexcept;

enum class CardEditorPreviewSide { front, back };
enum class EditableBlockKind { text, formula, image };

// "front", "back"; titles "Front", "Back".
[[nodiscard]] QString rawValue(CardEditorPreviewSide side);
[[nodiscard]] QString title(CardEditorPreviewSide side);
[[nodiscard]] std::optional<CardEditorPreviewSide> cardEditorPreviewSideFromRawValue(QStringView text);
// "text", "formula", "image"; titles "Text", "Formula", "Image"; symbols "text.alignleft", "function", "photo".
[[nodiscard]] QString rawValue(EditableBlockKind kind);
[[nodiscard]] QString title(EditableBlockKind kind);
[[nodiscard]] QString symbolName(EditableBlockKind kind);
[[nodiscard]] std::optional<EditableBlockKind> editableBlockKindFromRawValue(QStringView text);
template <>
std::span<const CardEditorPreviewSide> allCases<CardEditorPreviewSide>();
template <>
std::span<const EditableBlockKind> allCases<EditableBlockKind>();

struct EditableBlock {
    Q_GADGET
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString kind READ kindText)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(bool hasImageData READ hasImageData)
    Q_PROPERTY(QByteArray imageData READ imageBytes)
    Q_PROPERTY(bool imageLoadFailed MEMBER imageLoadFailed)

public:
    QUuid id;
    EditableBlockKind kind = EditableBlockKind::text;
    // Paragraph text, formula source, or an image block's attachment id as upper-case UUID text (a
    // legacy image name for blocks made from legacy image references).
    QString text;
    std::optional<QByteArray> imageData;
    bool imageLoadFailed = false;
    std::optional<CardBlock> sourceBlock;
    std::optional<EditableBlockKind> sourceKind; // `kind` when made from sourceBlock
    std::optional<QString> sourceText;           // `text` when made from sourceBlock

    // Source kind and text are taken from kind and text when a source block is given.
    [[nodiscard]] static EditableBlock make(const QUuid &id, EditableBlockKind kind, QString text,
                                            std::optional<QByteArray> imageData = std::nullopt,
                                            bool imageLoadFailed = false,
                                            std::optional<CardBlock> sourceBlock = std::nullopt);
    // A new id, kind text, empty text, no source.
    [[nodiscard]] static EditableBlock emptyText();

    // Made from a source block and neither its kind nor its text changed since (untrimmed comparison).
    [[nodiscard]] bool isUnchangedFromSource() const
    {
        return sourceBlock.has_value() && sourceKind == kind && sourceText == text;
    }

    [[nodiscard]] QString idText() const;
    [[nodiscard]] QString kindText() const { return rawValue(kind); }
    [[nodiscard]] bool hasImageData() const { return imageData.has_value(); }
    [[nodiscard]] QByteArray imageBytes() const { return imageData.value_or(QByteArray()); }

    friend bool operator==(const EditableBlock &, const EditableBlock &) = default;
};

struct EditableOption {
    Q_GADGET
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(bool isCorrect MEMBER isCorrect)

public:
    QUuid id;
    QString text;
    bool isCorrect = false;

    // Two empty options with new ids, the first correct.
    [[nodiscard]] static QList<EditableOption> defaultOptions();

    [[nodiscard]] QString idText() const;

    friend bool operator==(const EditableOption &, const EditableOption &) = default;
};

[[nodiscard]] std::size_t qHash(const EditableBlock &block, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const EditableOption &option, std::size_t seed = 0) noexcept;

} // namespace tavrel

Q_DECLARE_METATYPE(tavrel::EditableBlock)
Q_DECLARE_METATYPE(tavrel::EditableOption)
