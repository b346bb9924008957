/*
 * Builds session plans and turns plans, selections and completion policies into JSON and back.
 * make settles the preset's rules and hands them to withFields, which fills in a profile or
 * question types left out. The two variant types are written as an object whose kind key names the
 * held alternative, and are read by matching that text again. Decoding a plan uses the selection,
 * question and policy decoders for its nested parts.
 */
#include "Study/SessionPlan.h"

#include "Foundation/FieldCoding.h"
#include "Study/ContractCoding.h"

namespace tavrel {

namespace {

using contract::arrayOf;
using contract::requiredUuidArray;

// Each element is converted under the list's own key, so an error about one element carries that
// key and not its position. Order and duplicates are kept.
std::vector<QString> stringArray(const nlohmann::json &object, const char *key)
{
    const auto &value = json::member(object, key);
    json::expectArray(value, key);
    std::vector<QString> result;
    for (const auto &element : value)
        result.push_back(json::stringValue(element, key));
    return result;
}

DecodingError unknownKind(const QString &kind)
{
    return DecodingError(DecodingError::Kind::dataCorrupted, "kind",
                         "Cannot initialize from invalid raw value " + kind.toStdString());
}

} // namespace

SessionPlan SessionPlan::withFields(std::int64_t schemaVersion, QUuid id, QUuid deckID, StudyPreset preset,
                                    std::optional<StudyExecutionProfile> profile, SessionSelection selection,
                                    std::vector<PlannedQuestion> questions,
                                    std::optional<std::vector<StudyQuestionType>> questionTypes,
                                    FeedbackPolicy feedbackPolicy, SchedulingPolicy schedulingPolicy,
                                    CompletionPolicy completionPolicy)
{
    SessionPlan plan;
    plan.schemaVersion = schemaVersion;
    plan.id = id;
    plan.deckID = deckID;
    plan.preset = preset;
    plan.profile = profile.value_or(executionProfile(preset));
    plan.selection = std::move(selection);
    plan.questions = std::move(questions);
    // Only an absent list is replaced here. A list that is given but empty stays empty, unlike in
    // make, which swaps it for the preset's types before the call.
    plan.questionTypes = questionTypes ? std::move(*questionTypes) : defaultQuestionTypes(preset);
    plan.feedbackPolicy = feedbackPolicy;
    plan.schedulingPolicy = schedulingPolicy;
    plan.completionPolicy = std::move(completionPolicy);
    return plan;
}

SessionPlan SessionPlan::make(const QUuid &deckID, StudyPreset preset, std::optional<std::int64_t> questionCount,
                              std::optional<SessionSelection> selection,
                              std::optional<std::vector<StudyQuestionType>> questionTypes)
{
    const std::int64_t count = questionCount.value_or(StudyPresetDescriptor::descriptor(preset).defaultQuestionCount);
    const bool typesGiven = questionTypes && !questionTypes->empty();
    // Study pairs immediate feedback with manualRating, practice pairs it with practiceOnly, and
    // test pairs delayedScored with practiceOnly. The summaries in the descriptor list tell the
    // user the same, so change both together.
    const FeedbackPolicy feedback = preset == StudyPreset::test ? FeedbackPolicy::delayedScored : FeedbackPolicy::immediate;
    const SchedulingPolicy scheduling =
        preset == StudyPreset::study ? SchedulingPolicy::manualRating : SchedulingPolicy::practiceOnly;
    // The new id is random, so two calls with equal arguments give plans that do not compare
    // equal. The question list starts empty. A count of 0 or -5 becomes 1, while 2 and above pass
    // unchanged.
    return withFields(1, QUuid::createUuid(), deckID, preset, executionProfile(preset),
                      selection.value_or(SessionSelection::all()), {},
                      typesGiven ? std::move(*questionTypes) : defaultQuestionTypes(preset), feedback, scheduling,
                      CompletionPolicy::questionCount(count >= 2 ? count : 1));
}

const std::vector<StudyPresetDescriptor> &StudyPresetDescriptor::all()
{
    // Built once on the first call and kept until the program ends, so references into it stay
    // valid. Study has to stay first, because descriptor falls back on the front entry.
    static const std::vector<StudyPresetDescriptor> descriptors{
        {StudyPreset::study, QStringLiteral("Study"), QStringLiteral("Updates card progress and FSRS schedule."),
         QStringLiteral("graduationcap.fill"), 20},
        {StudyPreset::practice, QStringLiteral("Practice"),
         QStringLiteral("Immediate feedback. Does not affect progress or schedule."), QStringLiteral("dumbbell.fill"),
         20},
        {StudyPreset::test, QStringLiteral("Test"),
         QStringLiteral("Feedback at the end. Does not affect progress or schedule."), QStringLiteral("checklist"), 20},
    };
    return descriptors;
}

const StudyPresetDescriptor &StudyPresetDescriptor::descriptor(StudyPreset preset)
{
    for (const auto &entry : all()) {
        if (entry.preset == preset)
            return entry;
    }
    // Reached only for a preset that has no entry in the list; it gets the study descriptor
    // instead of an error.
    return all().front();
}

// Hand-coded: the "kind" key picks the case and so its other keys.
void to_json(nlohmann::json &out, const SessionSelection &selection)
{
    nlohmann::json json = nlohmann::json::object();
    std::visit(
        [&](const auto &value) {
            using T = std::decay_t<decltype(value)>;
            // The branch must be chosen at compile time, because value has a different type in
            // each: reading tagIDs from Due would not compile. The last else takes whatever type
            // is left, here CategoriesAndTags.
            if constexpr (std::is_same_v<T, SessionSelection::Due>) {
                json["kind"] = "due";
            } else if constexpr (std::is_same_v<T, SessionSelection::New>) {
                json["kind"] = "new";
            } else if constexpr (std::is_same_v<T, SessionSelection::All>) {
                json["kind"] = "all";
            } else if constexpr (std::is_same_v<T, SessionSelection::Tags>) {
                json["kind"] = "tags";
                json["tagIDs"] = value.tagIDs;
            } else if constexpr (std::is_same_v<T, SessionSelection::Categories>) {
                json["kind"] = "categories";
                json["categories"] = value.categories;
            } else {
                json["kind"] = "categoriesAndTags";
                json["categories"] = value.categories;
                json["tagIDs"] = value.tagIDs;
            }
        },
        selection.value);
    out = std::move(json);
}

void from_json(const nlohmann::json &json, SessionSelection &selection)
{
    json::expectObject(json, "selection");
    // The match is exact, so "Due" is refused. Keys that belong to another kind are ignored: "due"
    // with a tagIDs list reads as plain Due. The selection is assigned after its lists are
    // decoded, so a failure there leaves it as it was.
    const QString kind = json::requiredString(json, "kind");
    if (kind == u"due")
        selection.value = SessionSelection::Due{};
    else if (kind == u"new")
        selection.value = SessionSelection::New{};
    else if (kind == u"all")
        selection.value = SessionSelection::All{};
    else if (kind == u"tags")
        selection.value = SessionSelection::Tags{requiredUuidArray(json, "tagIDs")};
    else if (kind == u"categories")
        selection.value = SessionSelection::Categories{stringArray(json, "categories")};
    else if (kind == u"categoriesAndTags") {
        auto categories = stringArray(json, "categories");
        selection.value = SessionSelection::CategoriesAndTags{std::move(categories), requiredUuidArray(json, "tagIDs")};
    } else
        throw unknownKind(kind);
}

// Hand-coded: the "kind" key picks the case and so its other keys.
void to_json(nlohmann::json &out, const CompletionPolicy &policy)
{
    nlohmann::json json = nlohmann::json::object();
    std::visit(
        [&](const auto &value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, CompletionPolicy::QuestionCount>) {
                json["kind"] = "questionCount";
                json["count"] = value.count;
            } else if constexpr (std::is_same_v<T, CompletionPolicy::MasteryThreshold>) {
                json["kind"] = "masteryThreshold";
                // JSON has no notation for NaN or infinity, so the threshold passes through
                // finiteNumber. The json before the colons is the namespace, since name lookup
                // there skips the local variable.
                json["threshold"] = json::finiteNumber(value.threshold, "completionPolicy.threshold");
            } else {
                // A new alternative added to the variant would also land here and be written as
                // exhaustSelection, so it needs its own branch above.
                json["kind"] = "exhaustSelection";
            }
        },
        policy.value);
    out = std::move(json);
}

void from_json(const nlohmann::json &json, CompletionPolicy &policy)
{
    json::expectObject(json, "completionPolicy");
    const QString kind = json::requiredString(json, "kind");
    if (kind == u"questionCount")
        policy.value = CompletionPolicy::QuestionCount{json::requiredInt64(json, "count")};
    else if (kind == u"masteryThreshold")
        policy.value = CompletionPolicy::MasteryThreshold{json::doubleValue(json::member(json, "threshold"), "threshold")};
    else if (kind == u"exhaustSelection")
        policy.value = CompletionPolicy::ExhaustSelection{};
    else
        throw unknownKind(kind);
}

TAVREL_CODED_RECORD_JSON(PlannedQuestion, "question")

void to_json(nlohmann::json &json, const SessionPlan &value)
{
    json = fieldcoding::encodeFields(value, SessionPlan::writtenFields);
}

// Hand-coded: a plan of an earlier form takes its profile and question types from its preset.
void from_json(const nlohmann::json &json, SessionPlan &plan)
{
    json::expectObject(json, "plan");
    // Fields are collected in a local first, so a throw halfway leaves the caller's plan
    // untouched.
    SessionPlan read;
    const auto *version = json::optionalMember(json, "schemaVersion");
    // The version is kept but not acted on: the defaults below depend on whether a key is present,
    // not on this number.
    read.schemaVersion = version ? json::int64Value(*version, "schemaVersion") : 1;
    read.id = json::requiredUuid(json, "id");
    read.deckID = json::requiredUuid(json, "deckID");
    // Has to be read before profile and questionTypes, which fall back on it. A test plan with
    // neither key gets the execution profile and the question types of test.
    read.preset = textEnumValue<StudyPreset>(json::member(json, "preset"), "preset");
    const auto *profile = json::optionalMember(json, "profile");
    read.profile = profile ? textEnumValue<StudyExecutionProfile>(*profile, "profile") : executionProfile(read.preset);
    read.selection = json::member(json, "selection").get<SessionSelection>();
    if (const auto *questions = json::optionalMember(json, "questions"))
        read.questions = arrayOf<PlannedQuestion>(*questions, "questions");
    if (const auto *types = json::optionalMember(json, "questionTypes"))
        read.questionTypes = arrayOf<StudyQuestionType>(*types, "questionTypes");
    else
        read.questionTypes = defaultQuestionTypes(read.preset);
    read.feedbackPolicy = textEnumValue<FeedbackPolicy>(json::member(json, "feedbackPolicy"), "feedbackPolicy");
    read.schedulingPolicy = textEnumValue<SchedulingPolicy>(json::member(json, "schedulingPolicy"), "schedulingPolicy");
    read.completionPolicy = json::member(json, "completionPolicy").get<CompletionPolicy>();
    plan = std::move(read);
}

} // namespace tavrel
