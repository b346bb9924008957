/*
 * Names the algorithm and version that schedule a deck or a state, and gives them a text form,
 * equality, a hash and a JSON field table. The two parts are independent values: nothing here ties
 * a version to its algorithm, so the named factories are the way to get a matching pair.
 */
#pragma once

#include "Foundation/CodingField.h"
#include "Foundation/TextEnum.h"

#include <array>

#include <QHashFunctions>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <tuple>

namespace tavrel {

enum class SchedulerAlgorithmID { fsrs, sm2 };

template <>
inline std::span<const SchedulerAlgorithmID> allCases<SchedulerAlgorithmID>()
{
    // The returned span only points at this array, so it must be static; a local one would be gone
    // after the return.
    static constexpr std::array values{SchedulerAlgorithmID::fsrs, SchedulerAlgorithmID::sm2};
    return values;
}

[[nodiscard]] inline QString rawValue(SchedulerAlgorithmID id)
{
    // Every value but fsrs gives "sm2", so a further enumerator needs its own branch here and an
    // entry in allCases.
    return id == SchedulerAlgorithmID::fsrs ? QStringLiteral("fsrs") : QStringLiteral("sm2");
}

// The algorithm and version with which a deck's cards, or one state, are scheduled.
struct SchedulerDescriptor {
    SchedulerAlgorithmID algorithmID = SchedulerAlgorithmID::fsrs;
    // Together with the algorithm above, a default-constructed descriptor equals fsrs6().
    std::int64_t algorithmVersion = 6;

    [[nodiscard]] static constexpr SchedulerDescriptor fsrs6() { return {SchedulerAlgorithmID::fsrs, 6}; }
    [[nodiscard]] static constexpr SchedulerDescriptor sm2v1() { return {SchedulerAlgorithmID::sm2, 1}; }
    [[nodiscard]] static constexpr SchedulerDescriptor fsrs1() { return {SchedulerAlgorithmID::fsrs, 1}; }

    friend bool operator==(const SchedulerDescriptor &, const SchedulerDescriptor &) = default;
    using S = SchedulerDescriptor;
    static constexpr std::tuple codingFields{
        CodingField<S, SchedulerAlgorithmID>{"algorithmID", &S::algorithmID},
        CodingField<S, std::int64_t>{"algorithmVersion", &S::algorithmVersion}};
};

[[nodiscard]] inline size_t qHash(const SchedulerDescriptor &descriptor, size_t seed = 0) noexcept
{
    return qHashMulti(seed, static_cast<int>(descriptor.algorithmID), descriptor.algorithmVersion);
}

// JSON: {"algorithmID", "algorithmVersion"} (the table above), both required.
void to_json(nlohmann::json &json, const SchedulerDescriptor &descriptor);
void from_json(const nlohmann::json &json, SchedulerDescriptor &descriptor);

} // namespace tavrel
