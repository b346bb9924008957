#include "session/plan_session.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <tuple>
#include <variant>

namespace tavrel::engine {

namespace {

constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
// The offset basis with its two 32-bit halves exchanged, for the second, independent hash.
constexpr std::uint64_t kFnvSwappedBasis = 0x84222325cbf29ce4ULL;

struct FnvPair {
    std::uint64_t first = kFnvOffsetBasis;
    std::uint64_t second = kFnvSwappedBasis;

    void add(std::string_view bytes)
    {
        for (const char c : bytes) {
            const auto byte = static_cast<std::uint8_t>(c);
            first = (first ^ byte) * kFnvPrime;
            second = (second ^ byte) * kFnvPrime;
        }
    }
};

bool atOrBefore(const Instant &a, const Instant &b)
{
    return std::tie(a.seconds, a.nanoseconds) <= std::tie(b.seconds, b.nanoseconds);
}

std::vector<std::string_view> sortedViews(const std::vector<std::string> &texts)
{
    std::vector<std::string_view> views(texts.begin(), texts.end());
    std::sort(views.begin(), views.end());
    views.erase(std::unique(views.begin(), views.end()), views.end());
    return views;
}

bool containsView(const std::vector<std::string_view> &sorted, std::string_view text)
{
    return std::binary_search(sorted.begin(), sorted.end(), text);
}

bool containsText(const std::vector<std::string> &texts, std::string_view text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Whether a candidate can be asked in at least one of the plan's types; one that cannot is skipped
// without using up a position.
bool canBeAsked(const SessionCandidate &candidate, const std::vector<std::string_view> &sortedTypes)
{
    if (candidate.supportedQuestionTypes.empty())
        return true;
    return std::any_of(candidate.supportedQuestionTypes.begin(), candidate.supportedQuestionTypes.end(),
                       [&](const std::string &type) { return containsView(sortedTypes, type); });
}

// Eight bytes of a text from `offset` on, big-endian and zero-padded, so that comparing two such words orders
// like comparing the texts byte by byte; equal words leave the order to the full texts.
std::uint64_t packedBytes(std::string_view text, std::size_t offset)
{
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t at = offset + i;
        const std::uint64_t byte = at < text.size() ? static_cast<std::uint8_t>(text[at]) : 0;
        word = (word << 8) | byte;
    }
    return word;
}

// A kept candidate with its ordering key: review cards before new ones, then the due text (empty for a new
// card or a review card without one), then the memory unit, then request order. The leading bytes of both
// texts are kept packed beside them, so most comparisons of a large sort touch neither the texts nor the
// candidate.
struct OrderedCandidate {
    bool isNew = false;
    std::uint64_t duePrefix[2] = {0, 0};    // bytes 0-15 of the due text: "YYYY-MM-DDTHH:MM"
    std::uint64_t unitPrefix = 0;
    std::string_view dueKey;
    std::string_view unitKey;
    std::size_t requestIndex = 0;
    const SessionCandidate *candidate = nullptr;

    OrderedCandidate(const SessionCandidate &c, std::size_t index)
        : isNew(c.isNew),
          dueKey((!c.isNew && c.dueAt) ? std::string_view(*c.dueAt) : std::string_view()),
          unitKey(c.memoryUnitID),
          requestIndex(index),
          candidate(&c)
    {
        duePrefix[0] = packedBytes(dueKey, 0);
        duePrefix[1] = packedBytes(dueKey, 8);
        unitPrefix = packedBytes(unitKey, 0);
    }
};

// Byte order of two texts whose packed first `prefix` bytes are equal. When both are at least that long those
// bytes are the same and only the rest needs comparing. Otherwise the shorter one ends inside the packed bytes,
// and since its zero padding matched the other's bytes it is a prefix of the other: the shorter comes first.
int compareAfterPrefix(std::string_view a, std::string_view b, std::size_t prefix)
{
    if (a.size() >= prefix && b.size() >= prefix)
        return a.substr(prefix).compare(b.substr(prefix));
    return (a.size() > b.size()) - (a.size() < b.size());
}

bool orderedBefore(const OrderedCandidate &a, const OrderedCandidate &b)
{
    if (a.isNew != b.isNew)
        return !a.isNew;
    if (a.duePrefix[0] != b.duePrefix[0])
        return a.duePrefix[0] < b.duePrefix[0];
    if (a.duePrefix[1] != b.duePrefix[1])
        return a.duePrefix[1] < b.duePrefix[1];
    if (const int due = compareAfterPrefix(a.dueKey, b.dueKey, 16); due != 0)
        return due < 0;
    if (a.unitPrefix != b.unitPrefix)
        return a.unitPrefix < b.unitPrefix;
    if (const int unit = compareAfterPrefix(a.unitKey, b.unitKey, 8); unit != 0)
        return unit < 0;
    return a.requestIndex < b.requestIndex;
}

} // namespace

SelectionFilter::SelectionFilter(const SessionSelection &selection, Instant now) : now_(now)
{
    const std::string &kind = selection.kind;
    if (kind == "due")
        rule_ = Rule::due;
    else if (kind == "new")
        rule_ = Rule::fresh;
    else if (kind == "tags")
        rule_ = Rule::tags;
    else if (kind == "categories")
        rule_ = Rule::categories;
    else if (kind == "categoriesAndTags")
        rule_ = Rule::categoriesAndTags;
    else
        rule_ = Rule::everything;
    if (rule_ == Rule::categories || rule_ == Rule::categoriesAndTags)
        categories_ = sortedViews(selection.categories);
    if (rule_ == Rule::tags || rule_ == Rule::categoriesAndTags)
        tagIDs_ = sortedViews(selection.tagIDs);
}

bool SelectionFilter::matchesTags(const SessionCandidate &candidate) const
{
    return std::any_of(candidate.tagIDs.begin(), candidate.tagIDs.end(),
                       [&](const std::string &tag) { return containsView(tagIDs_, tag); });
}

bool SelectionFilter::matchesCategory(const SessionCandidate &candidate) const
{
    return containsView(categories_, candidate.category);
}

bool SelectionFilter::matches(const SessionCandidate &candidate) const
{
    switch (rule_) {
    case Rule::due: {
        if (candidate.isNew || !candidate.dueAt)
            return false;
        // A due text that does not parse only keeps the card out of the session.
        const auto parsed = parseRfc3339(*candidate.dueAt);
        const auto *due = std::get_if<Timestamp>(&parsed);
        return due != nullptr && atOrBefore(due->instant, now_);
    }
    case Rule::fresh: return candidate.isNew;
    case Rule::tags: return matchesTags(candidate);
    case Rule::categories: return matchesCategory(candidate);
    case Rule::categoriesAndTags: return matchesCategory(candidate) && matchesTags(candidate);
    case Rule::everything: return true;
    }
    return true;
}

bool candidate_matches_selection(const SessionCandidate &candidate, const SessionSelection &selection, Instant now)
{
    return SelectionFilter(selection, now).matches(candidate);
}

const std::string &choose_question_type(const SessionCandidate &candidate, std::span<const std::string> types,
                                        std::uint64_t position)
{
    const std::size_t n = types.size();
    const std::size_t start = static_cast<std::size_t>(position % n);
    if (candidate.supportedQuestionTypes.empty())
        return types[start];
    for (std::size_t k = 0; k < n; ++k) {
        const std::string &type = types[(start + k) % n];
        if (containsText(candidate.supportedQuestionTypes, type))
            return type;
    }
    // Planning skips candidates that share no type with the plan, so this is not reached from there.
    return types[start];
}

std::string make_question_id(std::string_view planID, std::string_view memoryUnitID, std::uint64_t position)
{
    std::array<char, 20> digits{};
    std::size_t length = 0;
    do {
        digits[digits.size() - 1 - length] = static_cast<char>('0' + position % 10);
        position /= 10;
        ++length;
    } while (position != 0);

    FnvPair hash;
    hash.add(planID);
    hash.add(":");
    hash.add(memoryUnitID);
    hash.add(":");
    hash.add(std::string_view(digits.data() + digits.size() - length, length));

    static constexpr char kHex[] = "0123456789abcdef";
    std::array<char, 32> x{};
    for (int i = 0; i < 16; ++i) {
        x[static_cast<std::size_t>(i)] = kHex[(hash.first >> (60 - 4 * i)) & 0xF];
        x[static_cast<std::size_t>(16 + i)] = kHex[(hash.second >> (60 - 4 * i)) & 0xF];
    }

    std::string id;
    id.reserve(36);
    id.append(x.data(), 8).push_back('-');
    id.append(x.data() + 8, 4).append("-5");
    id.append(x.data() + 13, 3).append("-a");
    id.append(x.data() + 17, 3).push_back('-');
    id.append(x.data() + 20, 12);
    return id;
}

EngineResult<PlannedSession> plan_session(const PlanSessionRequest &request)
{
    const SessionPlanInput &plan = request.plan;
    if (plan.schemaVersion != kSessionSchemaVersion)
        return EngineError::unsupportedVersion(plan.schemaVersion);

    const auto parsedNow = parseRfc3339(request.now);
    if (const auto *error = std::get_if<TimestampParseError>(&parsedNow))
        return EngineError::invalidRequest(std::string(describe(*error)));
    const Instant now = std::get<Timestamp>(parsedNow).instant;

    PlannedSession session;
    session.planID = plan.id;
    if (!plan.questions.empty()) {
        session.questions = plan.questions;
        return session;
    }

    const std::vector<std::string> defaultTypes{std::string(kDefaultQuestionType)};
    const std::vector<std::string> &types = plan.questionTypes.empty() ? defaultTypes : plan.questionTypes;
    const std::vector<std::string_view> sortedTypes = sortedViews(types);

    // Candidates the plan's types cannot ask are dropped before ordering: they would be skipped in the walk
    // anyway and take no position, so the outcome is the same and the sort has less to do.
    const SelectionFilter filter(plan.selection, now);
    std::vector<OrderedCandidate> kept;
    kept.reserve(request.candidates.size());
    for (std::size_t i = 0; i < request.candidates.size(); ++i) {
        const SessionCandidate &candidate = request.candidates[i];
        if (!filter.matches(candidate) || !canBeAsked(candidate, sortedTypes))
            continue;
        kept.emplace_back(candidate, i);
    }

    std::size_t limit = kept.size();
    if (plan.completionPolicy.kind == "questionCount")
        limit = std::min<std::size_t>(limit, plan.completionPolicy.count.value_or(kDefaultQuestionCount));

    // The request index is the last key, so the order is total and equals a stable sort; only the questions
    // asked need to be in order.
    if (limit < kept.size())
        std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(limit), kept.end(), orderedBefore);
    else
        std::sort(kept.begin(), kept.end(), orderedBefore);

    session.questions.reserve(limit);
    for (std::size_t position = 0; position < limit; ++position) {
        const SessionCandidate &candidate = *kept[position].candidate;
        session.questions.push_back({make_question_id(plan.id, candidate.memoryUnitID, position),
                                     candidate.memoryUnitID, choose_question_type(candidate, types, position)});
    }
    return session;
}

} // namespace tavrel::engine
