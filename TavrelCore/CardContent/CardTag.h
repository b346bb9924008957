#pragma once

#include "Foundation/CodingField.h"

#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>

namespace tavrel {

class Hasher;

// A tag on a card: a stable identity, the name as typed and the normalised
// form by which tags are compared, de-duplicated and searched.
struct CardTag {
    QUuid id;
    QString name;           // exactly as given, not trimmed or re-cased
    QString normalizedName; // the comparison key

    // `normalizedName` absent: normalize(name); present: stored unchanged.
    [[nodiscard]] static CardTag make(const QUuid &id, QString name, std::optional<QString> normalizedName = std::nullopt);

    // Trims white space and line breaks at both ends, then lower-cases
    // (Unicode default mapping, independent of the locale).
    [[nodiscard]] static QString normalize(const QString &text);

    // Not empty once normalised, and free of "::".
    [[nodiscard]] bool isValid() const;

    friend bool operator==(const CardTag &, const CardTag &) = default;
    using S = CardTag;
    static constexpr std::tuple codingFields{CodingField{"id", &S::id}, CodingField{"name", &S::name},
                                             CodingField{"normalizedName", &S::normalizedName}};
};

void hashInto(Hasher &hasher, const CardTag &tag);
[[nodiscard]] std::size_t qHash(const CardTag &tag, std::size_t seed = 0) noexcept;

// {"id", "name", "normalizedName"}, all required; the normalised name is read as stored.
void to_json(nlohmann::json &json, const CardTag &tag);
void from_json(const nlohmann::json &json, CardTag &tag);

} // namespace tavrel
