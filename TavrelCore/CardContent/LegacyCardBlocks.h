#pragma once

#include "Foundation/CodingField.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <vector>

namespace tavrel {

class Hasher;

// The unsupported-block type under which an earlier side's image name is carried in a document.
[[nodiscard]] inline QString legacyImageReferenceType() { return QStringLiteral("legacyImageReference"); }

// A block of the earlier, flat form of a card side: plain text, a formula's
// LaTeX source, or the stored name of an image. Build with the named
// constructors.
struct CardContentBlock {
    enum class Kind { text, formula, imagePlaceholder };

    Kind kind = Kind::text;
    QString value; // the text, the LaTeX source or the image name

    [[nodiscard]] static CardContentBlock text(QString text) { return {Kind::text, std::move(text)}; }
    [[nodiscard]] static CardContentBlock formula(QString latex) { return {Kind::formula, std::move(latex)}; }
    [[nodiscard]] static CardContentBlock imagePlaceholder(QString name) { return {Kind::imagePlaceholder, std::move(name)}; }

    // "text:" + text, "formula:" + source or "image:" + name.
    [[nodiscard]] QString id() const;

    friend bool operator==(const CardContentBlock &, const CardContentBlock &) = default;
};

// A card side in the earlier form.
struct CardSide {
    std::vector<CardContentBlock> blocks;

    // A side of exactly one text block (also for empty text).
    [[nodiscard]] static CardSide withText(QString text);

    // Blocks joined with " · "; an image shows as "🖼 " + its name.
    [[nodiscard]] QString previewText() const;
    // Some image, or some text or formula that is not blank.
    [[nodiscard]] bool hasContent() const;

    friend bool operator==(const CardSide &, const CardSide &) = default;
    using S = CardSide;
    static constexpr std::tuple codingFields{CodingField{"blocks", &S::blocks}};
};

void hashInto(Hasher &hasher, const CardContentBlock &block);
void hashInto(Hasher &hasher, const CardSide &side);
[[nodiscard]] std::size_t qHash(const CardContentBlock &block, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const CardSide &side, std::size_t seed = 0) noexcept;

void to_json(nlohmann::json &json, const CardContentBlock &block);
void from_json(const nlohmann::json &json, CardContentBlock &block);
void to_json(nlohmann::json &json, const CardSide &side);
void from_json(const nlohmann::json &json, CardSide &side);

} // namespace tavrel
