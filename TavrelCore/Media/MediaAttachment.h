#pragma once

// One stored media file as the media index knows it. A plain value: the file itself, its owners and
// its sync state are kept elsewhere.

#include "Foundation/CodingField.h"

#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace tavrel {

struct MediaAttachment {
    QUuid id;
    // The name the file is known by in the media folder.
    QString filename;
    QString mimeType;
    std::int64_t byteCount = 0;
    // Pixel size, when known.
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    // SHA-256 of the stored bytes, lower-case hexadecimal.
    QString checksum;
    // The backend's key of its copy; absent while the file exists only on this device.
    std::optional<QString> remoteKey;

    friend bool operator==(const MediaAttachment &, const MediaAttachment &) = default;
    using S = MediaAttachment;
    static constexpr std::tuple codingFields{CodingField{"id", &S::id},
                                             CodingField{"filename", &S::filename},
                                             CodingField{"mimeType", &S::mimeType},
                                             CodingField{"byteCount", &S::byteCount},
                                             CodingField{"width", &S::width},
                                             CodingField{"height", &S::height},
                                             CodingField{"checksum", &S::checksum},
                                             CodingField{"remoteKey", &S::remoteKey}};
};

// JSON form of the media index: "id" upper case (read in either case, canonical text only),
// "width", "height" and "remoteKey" omitted when absent and read as absent when null.
void to_json(nlohmann::json &json, const MediaAttachment &attachment);
void from_json(const nlohmann::json &json, MediaAttachment &attachment);

} // namespace tavrel
