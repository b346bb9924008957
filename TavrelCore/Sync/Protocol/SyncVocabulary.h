#pragma once

// The typed identifier of one installation of the application. Its own JSON form is {"rawValue":
// "<upper-case UUID>"}; messages that carry an installation carry the bare UUID text under a key of
// their own instead.

#include "Foundation/CodingField.h"

#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>

namespace tavrel {

struct DeviceInstallationID {
    QUuid rawValue;

    friend bool operator==(const DeviceInstallationID &, const DeviceInstallationID &) = default;
    using S = DeviceInstallationID;
    static constexpr std::tuple codingFields{CodingField{"rawValue", &S::rawValue}};
};

[[nodiscard]] std::size_t qHash(const DeviceInstallationID &id, std::size_t seed = 0) noexcept;

// "rawValue" is required and must be UUID text in either case.
void to_json(nlohmann::json &json, const DeviceInstallationID &id);
void from_json(const nlohmann::json &json, DeviceInstallationID &id);

} // namespace tavrel
