#include "Foundation/JsonText.h"

namespace tavrel {

nlohmann::json parseJSONText(std::string_view text)
{
    // The library's parser is iterative, so hostile nesting cannot exhaust the
    // stack here; the readers that walk the tree bound their own depth.
    nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded())
        throw DecodingError(DecodingError::Kind::dataCorrupted, "", "The given data was not valid JSON.");
    return parsed;
}

} // namespace tavrel
