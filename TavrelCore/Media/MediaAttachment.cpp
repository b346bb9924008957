#include "Media/MediaAttachment.h"

#include "Foundation/JsonRead.h"
#include "Foundation/Uuid.h"

namespace tavrel {

void to_json(nlohmann::json &json, const MediaAttachment &attachment)
{
    nlohmann::json object = nlohmann::json::object();
    object["id"] = uuidUpperText(attachment.id).toStdString();
    object["filename"] = json::fromQString(attachment.filename);
    object["mimeType"] = json::fromQString(attachment.mimeType);
    object["byteCount"] = attachment.byteCount;
    if (attachment.width)
        object["width"] = *attachment.width;
    if (attachment.height)
        object["height"] = *attachment.height;
    object["checksum"] = json::fromQString(attachment.checksum);
    if (attachment.remoteKey)
        object["remoteKey"] = json::fromQString(*attachment.remoteKey);
    json = std::move(object);
}

void from_json(const nlohmann::json &json, MediaAttachment &attachment)
{
    json::expectObject(json, "attachment");
    MediaAttachment result;
    result.id = json::requiredUuid(json, "id");
    result.filename = json::requiredString(json, "filename");
    result.mimeType = json::requiredString(json, "mimeType");
    result.byteCount = json::requiredInt64(json, "byteCount");
    if (const auto *width = json::optionalMember(json, "width"))
        result.width = json::int64Value(*width, "width");
    if (const auto *height = json::optionalMember(json, "height"))
        result.height = json::int64Value(*height, "height");
    result.checksum = json::requiredString(json, "checksum");
    result.remoteKey = json::optionalString(json, "remoteKey");
    attachment = std::move(result);
}

} // namespace tavrel
