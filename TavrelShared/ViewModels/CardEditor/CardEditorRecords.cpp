/*
 * Supplies the text forms of the card editor's two enums, builds its editable blocks and options,
 * and hashes its records. Block kinds read their texts from one table indexed by the enum value,
 * and parsing goes back through the shared fromRawValue template. Blocks come out of one factory,
 * which also snapshots kind and text when a source block is given, and that snapshot is what later
 * tells an untouched block from an edited one. The hash functions cover the same fields that the
 * defaulted comparisons use, so equal records hash alike.
 */
#include "ViewModels/CardEditor/CardEditorRecords.h"

#include "Foundation/TextEnum.h"
#include "Foundation/Uuid.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>

namespace tavrel {

namespace {

constexpr std::array<CardEditorPreviewSide, 2> cardEditorPreviewSides = {CardEditorPreviewSide::front,
                                                                        CardEditorPreviewSide::back};
constexpr std::array<EditableBlockKind, 3> editableBlockKinds = {EditableBlockKind::text, EditableBlockKind::formula,
                                                                 EditableBlockKind::image};

// A block kind's texts, one row per case in declaration order; a value outside the cases reads as an image.
struct EditableBlockKindTexts {
    QStringView raw;
    QStringView title;
    QStringView symbol;
};

// The enum value is the row index, so the rows must stay in step with the enum's order. The index
// is clamped to the last row: formula is 1 and reads row 1, while a stray 7 becomes min(7, 2) = 2.
// A negative value turns into a huge unsigned number and is clamped the same way.
const EditableBlockKindTexts &editableBlockKindTexts(EditableBlockKind kind)
{
    static constexpr std::array<EditableBlockKindTexts, 3> texts{{
        {u"text", u"Text", u"text.alignleft"},
        {u"formula", u"Formula", u"function"},
        {u"image", u"Image", u"photo"},
    }};
    return texts[std::min(static_cast<std::size_t>(kind), texts.size() - 1)];
}

} // namespace

std::size_t qHash(const CardEditorSeed &seed, std::size_t hashSeed) noexcept
{
    std::size_t hash = qHashMulti(hashSeed, seed.id, static_cast<int>(seed.type), seed.document);
    // Folding the options in one after another makes their order count, as it does in the list
    // comparison.
    for (const AnswerOption &option : seed.options)
        hash = qHashMulti(hash, option);
    return hash;
}

QString rawValue(CardEditorPreviewSide side)
{
    return side == CardEditorPreviewSide::front ? QStringLiteral("front") : QStringLiteral("back");
}

QString title(CardEditorPreviewSide side)
{
    return side == CardEditorPreviewSide::front ? QStringLiteral("Front") : QStringLiteral("Back");
}

std::optional<CardEditorPreviewSide> cardEditorPreviewSideFromRawValue(QStringView text)
{
    return fromRawValue<CardEditorPreviewSide>(text);
}

QString rawValue(EditableBlockKind kind)
{
    return editableBlockKindTexts(kind).raw.toString();
}

QString title(EditableBlockKind kind)
{
    return editableBlockKindTexts(kind).title.toString();
}

QString symbolName(EditableBlockKind kind)
{
    return editableBlockKindTexts(kind).symbol.toString();
}

std::optional<EditableBlockKind> editableBlockKindFromRawValue(QStringView text)
{
    return fromRawValue<EditableBlockKind>(text);
}

template <>
std::span<const CardEditorPreviewSide> allCases<CardEditorPreviewSide>()
{
    // The span points at a namespace-scope array, so it stays valid after the return.
    return cardEditorPreviewSides;
}

template <>
std::span<const EditableBlockKind> allCases<EditableBlockKind>()
{
    return editableBlockKinds;
}

EditableBlock EditableBlock::make(const QUuid &id, EditableBlockKind kind, QString text,
                                  std::optional<QByteArray> imageData, bool imageLoadFailed,
                                  std::optional<CardBlock> sourceBlock)
{
    EditableBlock block;
    block.id = id;
    block.kind = kind;
    block.text = std::move(text);
    block.imageData = std::move(imageData);
    block.imageLoadFailed = imageLoadFailed;
    if (sourceBlock) {
        block.sourceKind = kind;
        // Read from block.text because the parameter has already been moved from. If the block
        // starts as "Hi" and is edited to "Hi!", it counts as changed; typing "Hi" again makes it
        // unchanged once more.
        block.sourceText = block.text;
    }
    block.sourceBlock = std::move(sourceBlock);
    return block;
}

EditableBlock EditableBlock::emptyText()
{
    return make(QUuid::createUuid(), EditableBlockKind::text, QString());
}

QString EditableBlock::idText() const
{
    return uuidUpperText(id);
}

QList<EditableOption> EditableOption::defaultOptions()
{
    // One option starts out correct because a multiple-choice card needs exactly one correct
    // answer.
    return {EditableOption{QUuid::createUuid(), QString(), true}, EditableOption{QUuid::createUuid(), QString(), false}};
}

QString EditableOption::idText() const
{
    return uuidUpperText(id);
}

std::size_t qHash(const EditableBlock &block, std::size_t seed) noexcept
{
    // Absent and empty image data give the same bytes here, so the has_value flag is hashed as
    // well to tell them apart.
    std::size_t hash = qHashMulti(seed, block.id, static_cast<int>(block.kind), block.text, block.imageLoadFailed,
                                  block.imageData.has_value(), block.imageData.value_or(QByteArray()));
    hash = qHashMulti(hash, block.sourceBlock.has_value(), block.sourceKind.has_value(),
                      block.sourceText.value_or(QString()));
    if (block.sourceBlock)
        hash = qHashMulti(hash, *block.sourceBlock);
    if (block.sourceKind)
        hash = qHashMulti(hash, static_cast<int>(*block.sourceKind));
    return hash;
}

std::size_t qHash(const EditableOption &option, std::size_t seed) noexcept
{
    return qHashMulti(seed, option.id, option.text, option.isCorrect);
}

} // namespace tavrel
