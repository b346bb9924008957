#pragma once

// Session planning: which offered cards enter a study session, in which order, how many, how each is asked,
// and the identifier of each question. A pure function of its request, so a session planned twice is
// planned identically, identifiers included.

#include "model/engine_error.h"
#include "model/session_messages.h"
#include "time/rfc3339.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::engine {

// The question type used when a plan names none.
inline constexpr std::string_view kDefaultQuestionType = "revealAndRate";

// The question count of a "questionCount" policy that gives no count.
inline constexpr std::uint32_t kDefaultQuestionCount = 20;

[[nodiscard]] EngineResult<PlannedSession> plan_session(const PlanSessionRequest &request);

// The selection filter, prepared once per plan: list memberships are looked up rather than scanned, which
// keeps planning linear in the candidates for any size of the selection's lists.
class SelectionFilter {
public:
    SelectionFilter(const SessionSelection &selection, Instant now);

    [[nodiscard]] bool matches(const SessionCandidate &candidate) const;

private:
    enum class Rule : std::uint8_t { due, fresh, tags, categories, categoriesAndTags, everything };

    [[nodiscard]] bool matchesTags(const SessionCandidate &candidate) const;
    [[nodiscard]] bool matchesCategory(const SessionCandidate &candidate) const;

    Rule rule_ = Rule::everything;
    Instant now_;
    std::vector<std::string_view> categories_;    // sorted, for binary search
    std::vector<std::string_view> tagIDs_;        // sorted, for binary search
};

[[nodiscard]] bool candidate_matches_selection(const SessionCandidate &candidate, const SessionSelection &selection,
                                               Instant now);

// The question type of a candidate at a position: the plan's types rotate by position, and a card that
// supports only some of them takes the nearest supported one from its rotation point. `types` is never
// empty; a candidate with supported types must share at least one with it.
[[nodiscard]] const std::string &choose_question_type(const SessionCandidate &candidate,
                                                      std::span<const std::string> types, std::uint64_t position);

// A UUID-shaped identifier derived from the plan, the memory unit and the position (two FNV-1a 64-bit hashes
// of "planID:memoryUnitID:position", version digit 5 and variant digit a forced).
[[nodiscard]] std::string make_question_id(std::string_view planID, std::string_view memoryUnitID,
                                           std::uint64_t position);

} // namespace tavrel::engine
