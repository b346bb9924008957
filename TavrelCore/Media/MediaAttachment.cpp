#include "Media/MediaAttachment.h"

#include "Foundation/FieldCoding.h"
#include "Foundation/JsonRead.h"
#include "Foundation/Uuid.h"

namespace tavrel {

void to_json(nlohmann::json &json, const MediaAttachment &value)
{
    json = fieldcoding::encodeFields(value);
}

void from_json(const nlohmann::json &json, MediaAttachment &value)
{
    value = fieldcoding::decodeFields<MediaAttachment>(json, "attachment");
}

} // namespace tavrel
