#include "ViewModels/CardEditor/CardEditorRecords.h"

#include "Foundation/Uuid.h"

#include <QHashFunctions>

#include <array>

namespace tavrel {

namespace {

constexpr std::array<CardEditorPreviewSide, 2> cardEditorPreviewSides = {CardEditorPreviewSide::front,
                                                                        CardEditorPreviewSide::back};
constexpr std::array<EditableBlockKind, 3> editableBlockKinds = {EditableBlockKind::text, EditableBlockKind::formula,
                                                                 EditableBlockKind::image};

template <typename E, std::size_t N>
std::optional<E> editorCaseFromRawValue(const std::array<E, N> &cases, QStringView text)
{
    for (const E value : cases) {
        if (text == rawValue(value))
            return value;
    }
    return std::nullopt;
}

} // namespace

std::size_t qHash(const CardEditorSeed &seed, std::size_t hashSeed) noexcept
{
    std::size_t hash = qHashMulti(hashSeed, seed.id, static_cast<int>(seed.type), seed.document);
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
    return editorCaseFromRawValue(cardEditorPreviewSides, text);
}

QString rawValue(EditableBlockKind kind)
{
    switch (kind) {
    case EditableBlockKind::text:
        return QStringLiteral("text");
    case EditableBlockKind::formula:
        return QStringLiteral("formula");
    case EditableBlockKind::image:
        break;
    }
    return QStringLiteral("image");
}

QString title(EditableBlockKind kind)
{
    switch (kind) {
    case EditableBlockKind::text:
        return QStringLiteral("Text");
    case EditableBlockKind::formula:
        return QStringLiteral("Formula");
    case EditableBlockKind::image:
        break;
    }
    return QStringLiteral("Image");
}

QString symbolName(EditableBlockKind kind)
{
    switch (kind) {
    case EditableBlockKind::text:
        return QStringLiteral("text.alignleft");
    case EditableBlockKind::formula:
        return QStringLiteral("function");
    case EditableBlockKind::image:
        break;
    }
    return QStringLiteral("photo");
}

std::optional<EditableBlockKind> editableBlockKindFromRawValue(QStringView text)
{
    return editorCaseFromRawValue(editableBlockKinds, text);
}

template <>
std::span<const CardEditorPreviewSide> allCases<CardEditorPreviewSide>()
{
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
    return {EditableOption{QUuid::createUuid(), QString(), true}, EditableOption{QUuid::createUuid(), QString(), false}};
}

QString EditableOption::idText() const
{
    return uuidUpperText(id);
}

std::size_t qHash(const EditableBlock &block, std::size_t seed) noexcept
{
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
