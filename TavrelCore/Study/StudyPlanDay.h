#pragma once

// One planned study-plan day as the learning engine answers it, and the capacity of each day it is sent.

#include "Calendar/LocalDate.h"
#include "Foundation/CodingField.h"
#include "Foundation/TextEnum.h"

#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tavrel {

enum class StudyPlanItemReason { overdue, due, newIntroduction, atRisk };

template <>
inline std::span<const StudyPlanItemReason> allCases<StudyPlanItemReason>()
{
    static constexpr std::array values{StudyPlanItemReason::overdue, StudyPlanItemReason::due,
                                       StudyPlanItemReason::newIntroduction, StudyPlanItemReason::atRisk};
    return values;
}
[[nodiscard]] QString rawValue(StudyPlanItemReason value);

// One entry of the day's queue; its identity is the memory unit.
struct StudyPlanItem {
    QUuid memoryUnitID;
    StudyPlanItemReason reason = StudyPlanItemReason::due;

    [[nodiscard]] const QUuid &id() const { return memoryUnitID; }
    friend bool operator==(const StudyPlanItem &, const StudyPlanItem &) = default;
    using S = StudyPlanItem;
    static constexpr std::tuple codingFields{CodingField{"memoryUnitID", &S::memoryUnitID},
                                             CodingField{"reason", &S::reason}};
};

// How much study one calendar day can take: 0.0 on a rest day, 1.0 otherwise.
struct DayCapacity {
    QString localDate; // "yyyy-MM-dd"
    double multiplier = 1.0;

    [[nodiscard]] static DayCapacity forDay(const LocalDate &day, double multiplier)
    {
        return {day.isoString(), multiplier};
    }

    friend bool operator==(const DayCapacity &, const DayCapacity &) = default;
    using S = DayCapacity;
    static constexpr std::tuple codingFields{CodingField{"localDate", &S::localDate},
                                             CodingField{"multiplier", &S::multiplier}};
};

// The engine's plan of one day.
struct StudyPlanDay {
    QString localDate;
    std::vector<StudyPlanItem> items;
    std::int64_t plannedNewQuota = 0;
    std::int64_t selectedNewCount = 0;
    std::int64_t unscheduledNew = 0;
    double currentCoverage = 0.0;
    double projectedCoverage = 0.0;
    std::int64_t atRiskCount = 0;
    std::int64_t requiredDailyWorkload = 0;
    std::optional<QString> introductionDeadline;

    [[nodiscard]] bool hasAtRiskItems() const { return atRiskCount > 0; }

    friend bool operator==(const StudyPlanDay &, const StudyPlanDay &) = default;
    // The keys as written. Not `codingFields`: its counts refuse a number with a fraction as a type
    // mismatch.
    using S = StudyPlanDay;
    static constexpr std::tuple writtenFields{CodingField{"localDate", &S::localDate},
                                              CodingField{"items", &S::items},
                                              CodingField{"plannedNewQuota", &S::plannedNewQuota},
                                              CodingField{"selectedNewCount", &S::selectedNewCount},
                                              CodingField{"unscheduledNew", &S::unscheduledNew},
                                              CodingField{"currentCoverage", &S::currentCoverage},
                                              CodingField{"projectedCoverage", &S::projectedCoverage},
                                              CodingField{"atRiskCount", &S::atRiskCount},
                                              CodingField{"requiredDailyWorkload", &S::requiredDailyWorkload},
                                              CodingField{"introductionDeadline", &S::introductionDeadline}};
};

void to_json(nlohmann::json &json, const StudyPlanItem &value);
void from_json(const nlohmann::json &json, StudyPlanItem &value);
// A non-finite multiplier fails encoding.
void to_json(nlohmann::json &json, const DayCapacity &value);
void from_json(const nlohmann::json &json, DayCapacity &value);
void to_json(nlohmann::json &json, const StudyPlanDay &value);
void from_json(const nlohmann::json &json, StudyPlanDay &value);

} // namespace tavrel
