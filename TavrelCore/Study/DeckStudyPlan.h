#pragma once

#include "Calendar/LocalDate.h"
#include "Foundation/CodingField.h"
#include "Foundation/TextEnum.h"
#include "Library/SchedulerDescriptor.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <set>

namespace tavrel {

// What a study plan covers: one deck or one folder. A deck scope never equals a
// folder scope with the same id.
struct StudyPlanScope {
    enum class Kind { deck, folder };

    Kind kind = Kind::deck;
    QUuid id;

    [[nodiscard]] static StudyPlanScope deck(const QUuid &deckID) { return {Kind::deck, deckID}; }
    [[nodiscard]] static StudyPlanScope folder(const QUuid &folderID) { return {Kind::folder, folderID}; }

    [[nodiscard]] bool isFolder() const { return kind == Kind::folder; }
    // The deck's id for a deck scope, none for a folder scope.
    [[nodiscard]] std::optional<QUuid> deckID() const
    {
        return kind == Kind::deck ? std::optional<QUuid>(id) : std::nullopt;
    }

    friend bool operator==(const StudyPlanScope &, const StudyPlanScope &) = default;
    using S = StudyPlanScope;
    static constexpr std::tuple codingFields{CodingField{"id", &S::id}, CodingField{"kind", &S::kind}};
};

template<> inline std::span<const StudyPlanScope::Kind> allCases<StudyPlanScope::Kind>()
{
    static constexpr std::array values{StudyPlanScope::Kind::deck, StudyPlanScope::Kind::folder};
    return values;
}

[[nodiscard]] inline QString rawValue(StudyPlanScope::Kind kind)
{
    return kind == StudyPlanScope::Kind::deck ? QStringLiteral("deck") : QStringLiteral("folder");
}

[[nodiscard]] inline size_t qHash(const StudyPlanScope &scope, size_t seed = 0) noexcept
{
    return qHashMulti(seed, scope.kind == StudyPlanScope::Kind::deck ? 0 : 1, scope.id);
}

// A study plan towards an exam date. The plan store keeps at most one plan per scope.
struct DeckStudyPlan {
    // The values a new plan starts from.
    struct Defaults {
        static constexpr double targetRetention = 0.9;
        static constexpr std::int64_t maximumNewCardsPerDay = 20;
        static constexpr std::int64_t maximumReviewsPerDay = 200;
    };

    std::int64_t schemaVersion = 1;
    QUuid id;
    StudyPlanScope scope;
    std::optional<QString> title;
    bool isEnabled = true;
    QDateTime examDate;
    QString timezoneID;
    double targetRetention = Defaults::targetRetention;
    std::int64_t maximumNewCardsPerDay = Defaults::maximumNewCardsPerDay;
    std::int64_t maximumReviewsPerDay = Defaults::maximumReviewsPerDay;
    // Weekdays without study, numbered Monday 0 to Sunday 6 as stored and sent to the engine; other
    // numbers are kept as read. restWeekdays() is the one conversion to Weekday.
    std::set<std::int64_t> restDays;
    SchedulerDescriptor scheduler;

    DeckStudyPlan() = default;
    // A new plan for a scope, starting from the defaults.
    explicit DeckStudyPlan(StudyPlanScope planScope) : scope(planScope) {}

    // The scope's deck, none for a folder plan.
    [[nodiscard]] std::optional<QUuid> deckID() const { return scope.deckID(); }

    // The rest days as weekdays; numbers outside 0 to 6 name no weekday and are left out.
    [[nodiscard]] std::set<Weekday> restWeekdays() const;
    [[nodiscard]] bool isRestDay(Weekday weekday) const;

    // A copy with the title trimmed (none when blank), the retention clamped to 0.7...0.99, no negative
    // new-card cap and a review cap of at least 1. Everything else is copied unchanged.
    [[nodiscard]] DeckStudyPlan normalized() const;

    friend bool operator==(const DeckStudyPlan &, const DeckStudyPlan &) = default;
};

// Monday 0 ... Sunday 6 to Weekday (raw 1 ... 7) and back.
[[nodiscard]] std::optional<Weekday> weekdayFromRestDayNumber(std::int64_t number);
[[nodiscard]] std::int64_t restDayNumber(Weekday weekday);

void to_json(nlohmann::json &json, const StudyPlanScope &scope);
void from_json(const nlohmann::json &json, StudyPlanScope &scope);
// Reading accepts a plan without "scope" but with "deckID" as a deck plan; every deck plan written
// carries "deckID" beside "scope". A non-finite retention fails encoding.
void to_json(nlohmann::json &json, const DeckStudyPlan &plan);
void from_json(const nlohmann::json &json, DeckStudyPlan &plan);

} // namespace tavrel
