#pragma once

#include <QHashFunctions>
#include <QUuid>

#include <optional>

namespace tavrel {

// What a study plan covers: one deck or one folder. A deck scope never equals a
// folder scope with the same id.
struct StudyPlanScope {
    enum class Kind { deck, folder };

    Kind kind = Kind::deck;
    QUuid id;

    [[nodiscard]] static StudyPlanScope deck(const QUuid &deckID) { return {Kind::deck, deckID}; }
    [[nodiscard]] static StudyPlanScope folder(const QUuid &folderID) { return {Kind::folder, folderID}; }

    // The deck's id for a deck scope, none for a folder scope.
    [[nodiscard]] std::optional<QUuid> deckID() const
    {
        return kind == Kind::deck ? std::optional<QUuid>(id) : std::nullopt;
    }

    friend bool operator==(const StudyPlanScope &, const StudyPlanScope &) = default;
};

[[nodiscard]] inline size_t qHash(const StudyPlanScope &scope, size_t seed = 0) noexcept
{
    return qHashMulti(seed, scope.kind == StudyPlanScope::Kind::deck ? 0 : 1, scope.id);
}

// A study plan towards an exam date. The plan store keeps at most one plan per scope.
struct DeckStudyPlan {
    StudyPlanScope scope;

    friend bool operator==(const DeckStudyPlan &, const DeckStudyPlan &) = default;
};

} // namespace tavrel
