#pragma once

#include "CardContent/CardContentDocument.h"
#include "CardContent/JSONValue.h"
#include "TestValues.h"

#include <nlohmann/json.hpp>

#include <string>

namespace tavrel::testing {

// The canonical text of a JSON text: parsed and written back with sorted
// keys, so two texts compare equal exactly when their values (number kinds
// included) are the same.
inline std::string canonicalJSON(const std::string &text)
{
    return nlohmann::json::parse(text).dump();
}

template <typename T>
std::string written(const T &value)
{
    const nlohmann::json json = value;
    return json.dump();
}

template <typename T>
T readJSON(const std::string &text)
{
    return nlohmann::json::parse(text).get<T>();
}

inline CardBlock paragraphBlock(const QUuid &id, const QString &text)
{
    return CardBlock{id, BlockKind::paragraph(ParagraphContent::plain(text))};
}

} // namespace tavrel::testing
