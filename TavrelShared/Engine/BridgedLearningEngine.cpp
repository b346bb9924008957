/*
 * Turns learning-engine operations into JSON requests, sends them to the native library and reads
 * the replies into typed results. Apart from engineVersion and classifyStates, the operations hand
 * `call` a lambda that builds the request; the shared coders encode it, invokeEngine sends it with
 * no coder lock held, and the coders decode the reply. decodeEngineEnvelope splits a reply into
 * versions, result and error, and envelopeResult throws the error or hands on the result.
 * classifyStates writes its own text and turns to the coders only when its plain reader declines
 * the reply. The request counter and the coders' flag are process-wide, shared by every instance.
 */
#include "Engine/BridgedLearningEngine.h"

#include "Engine/ClassifyStatesRequest.h"
#include "Engine/EngineEnvelope.h"
#include "Foundation/JsonRead.h"
#include "Foundation/JsonText.h"
#include "Foundation/QtJson.h"
#include "Foundation/TextEnumJson.h"
#include "LearningEngineNative.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>

namespace tavrel {

Q_LOGGING_CATEGORY(lcEngineBridge, "engine.bridge")

namespace {

// Counts invokeEngine calls, failed ones included. A request that fails while being encoded never
// gets that far and is not counted, nor is a version query.
std::atomic<std::uint64_t> g_requestCount{0};
std::atomic<bool> g_codersCreated{false};

// Starts from an explicit array so that an empty list is sent as [] and not as null, which is what
// a default-constructed json holds. Each number is checked first because nlohmann would otherwise
// dump NaN and the infinities as null; `path` names the field in that error.
nlohmann::json finiteArray(const std::vector<double> &values, const char *path)
{
    nlohmann::json array = nlohmann::json::array();
    for (const double value : values)
        array.push_back(json::finiteNumber(value, path));
    return array;
}

// The engine call for a request encoded under the coders' lock.
std::string invokeEngine(const std::string &request)
{
    try {
        // Counted before the call, so a call that throws still counts. Relaxed order is enough:
        // the number guards no other data.
        g_requestCount.fetch_add(1, std::memory_order_relaxed);
        return LearningEngineNative::invoke(request);
    } catch (const EngineBindingError &error) {
        // A failed engine call ends this request only; the caller decides what the learner sees.
        qCWarning(lcEngineBridge) << "learning engine call failed:" << error.what();
        throw BridgedLearningEngineError::invalidNativeResponse(QString::fromStdString(error.message()));
    }
}

// The engine call and the decoding of its reply.
template <typename Result>
Result exchange(ContractCoders &coders, const std::string &request)
{
    // The argument is evaluated before decode is entered, so the engine has finished by the time
    // the coders' lock is taken for its reply.
    return coders.decode<Result>(invokeEngine(request));
}

// Steps 1 to 8 of one engine call: encode under the lock, call without it, decode under it.
template <typename Result, typename Build>
Result call(Build &&build)
{
    // encode returns the finished text before exchange starts, so a slow engine call does not hold
    // up other threads' coding. The build lambdas capture their method's arguments by reference,
    // which works because they run before `call` returns.
    ContractCoders &coders = ContractCoders::shared();
    return exchange<Result>(coders, coders.encode(std::forward<Build>(build)));
}

struct ClassifyStateResultWire {
    CardStatus status = CardStatus::new_;
};
// nlohmann finds these from_json overloads by argument-dependent lookup, so each has to stay in
// the namespace of the type it reads.
void from_json(const nlohmann::json &json, ClassifyStateResultWire &wire)
{
    json::expectObject(json, "result");
    wire.status = textEnumValue<CardStatus>(json::member(json, "status"), "status");
}

struct ClassifyStatesResultWire {
    std::vector<CardStatus> statuses;
};
void from_json(const nlohmann::json &json, ClassifyStatesResultWire &wire)
{
    json::expectObject(json, "result");
    const auto &statuses = json::member(json, "statuses");
    json::expectArray(statuses, "statuses");
    wire.statuses.reserve(statuses.size());
    for (const auto &status : statuses) {
        // get_ptr gives null for a value that is not a string instead of throwing. An element such
        // as 3 therefore has no text and no known status, and goes to textEnumValue for its error.
        const std::string *text = status.get_ptr<const std::string *>();
        const std::optional<CardStatus> known = text ? cardStatusNamed(*text) : std::nullopt;
        // Anything else is read the usual way, which gives its error.
        wire.statuses.push_back(known ? *known : textEnumValue<CardStatus>(status, "statuses"));
    }
}

// The optimizer's result is a bare array of numbers, not an object with a named member, hence a
// wire type with its own reader.
struct ParametersWire {
    std::vector<double> values;
};
void from_json(const nlohmann::json &json, ParametersWire &wire)
{
    json::expectArray(json, "result");
    for (const auto &value : json)
        wire.values.push_back(json::doubleValue(value, "result"));
}

} // namespace

// Only `kind` is required here. Members that are absent leave their optionals empty, and
// decision() later judges whether what remains is enough. This overload sits outside the unnamed
// namespace because its type is declared in the header.
void from_json(const nlohmann::json &json, InteractionDecisionWire &wire)
{
    json::expectObject(json, "result");
    wire.kind = json::requiredString(json, "kind");
    if (const auto *rating = json::optionalMember(json, "rating"))
        wire.rating = textEnumValue<ReviewRating>(*rating, "rating");
    wire.mode = json::optionalString(json, "mode");
    if (const auto *type = json::optionalMember(json, "questionType"))
        wire.questionType = textEnumValue<StudyQuestionType>(*type, "questionType");
    if (const auto *correct = json::optionalMember(json, "isCorrect"))
        wire.isCorrect = json::boolValue(*correct, "isCorrect");
    if (const auto *time = json::optionalMember(json, "responseTimeMilliseconds"))
        wire.responseTimeMilliseconds = json::int64Value(*time, "responseTimeMilliseconds");
    if (const auto *hints = json::optionalMember(json, "hintsUsed"))
        wire.hintsUsed = json::int64Value(*hints, "hintsUsed");
}

// --- errors ---------------------------------------------------------------------------------------

BridgedLearningEngineError::BridgedLearningEngineError(Kind kind, QString code, QString message, QString detail)
    : Error(kind == Kind::engine ? "learning engine error " + code.toStdString() + ": " + message.toStdString()
                                 : "LearningEngine returned an invalid response." +
                                       (detail.isEmpty() ? std::string() : " (" + detail.toStdString() + ")"))
    , m_kind(kind)
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_detail(std::move(detail))
{
}

// Carries no detail: the engine's code and message already say everything, and description() shows
// the message.
BridgedLearningEngineError BridgedLearningEngineError::engine(QString code, QString message)
{
    return {Kind::engine, std::move(code), std::move(message), {}};
}

// Leaves code and message empty. The detail reaches what() in brackets after the fixed sentence,
// while description() gives the sentence alone.
BridgedLearningEngineError BridgedLearningEngineError::invalidNativeResponse(QString detail)
{
    return {Kind::invalidNativeResponse, {}, {}, std::move(detail)};
}

QString BridgedLearningEngineError::description() const
{
    return m_kind == Kind::engine ? m_message : QStringLiteral("LearningEngine returned an invalid response.");
}

// --- envelope and coders --------------------------------------------------------------------------

EngineEnvelope decodeEngineEnvelope(std::string_view replyText)
{
    // Not const, so that the result can be moved out below. Both versions must be present and of
    // the right type, but their values are not compared with anything here.
    nlohmann::json reply = parseJSONText(replyText);
    json::expectObject(reply, "");
    EngineEnvelope envelope;
    envelope.schemaVersion = json::requiredInt64(reply, "schemaVersion");
    envelope.engineVersion = json::requiredString(reply, "engineVersion");
    // Moved out of the reply rather than copied: a batch's result is large. Null means absent.
    if (const auto result = reply.find("result"); result != reply.end() && !result->is_null())
        envelope.result = std::move(*result);
    // Read after the result has been moved, which leaves the other members of the reply untouched.
    if (const auto *error = json::optionalMember(reply, "error")) {
        json::expectObject(*error, "error");
        envelope.error = EngineErrorWire{json::requiredString(*error, "code"), json::requiredString(*error, "message")};
    }
    return envelope;
}

// The reference points into the envelope, so the envelope must outlive every use of it.
const nlohmann::json &envelopeResult(const EngineEnvelope &envelope)
{
    // Checked before the result, so a reply holding both counts as a failure. A reply with
    // "result":null and no error passes this test and fails the next one.
    if (envelope.error)
        throw BridgedLearningEngineError::engine(envelope.error->code, envelope.error->message);
    if (!envelope.result)
        throw BridgedLearningEngineError::invalidNativeResponse(QStringLiteral("the reply holds no result"));
    return *envelope.result;
}

ContractCoders &ContractCoders::shared()
{
    // C++ runs a static's initializer once even when several threads arrive together. The object
    // is never deleted, so a call made while other statics are being destroyed at exit still finds
    // it.
    static ContractCoders *const coders = [] {
        g_codersCreated.store(true, std::memory_order_release);
        return new ContractCoders(); // kept for the life of the process
    }();
    return *coders;
}

std::string ContractCoders::text(const nlohmann::json &request)
{
    try {
        // An indent of -1 gives compact text and `false` keeps non-ASCII characters as UTF-8. The
        // strict handler throws on malformed UTF-8 where the other handlers would silently replace
        // or drop bytes and so change the learner's data.
        return request.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::type_error &) {
        throw BridgedLearningEngineError::invalidNativeResponse(QStringLiteral("the request is not valid UTF-8"));
    }
}

// --- operations -----------------------------------------------------------------------------------

QString BridgedLearningEngine::engineVersion() const
{
    // Goes to the binding directly, not through invokeEngine, so it leaves the request count alone
    // and turns a binding failure into an empty string instead of an exception.
    try {
        return QString::fromStdString(LearningEngineNative::engineVersion());
    } catch (const EngineBindingError &error) {
        // Asking for the version never fails: an engine that cannot answer has no version to show.
        qCWarning(lcEngineBridge) << "learning engine version query failed:" << error.what();
        return {};
    }
}

LearningScheduleResult BridgedLearningEngine::schedule(const SchedulerState &state, ReviewRating rating,
                                                       const QDateTime &reviewedAt, const QString &timezoneID,
                                                       double desiredRetention,
                                                       const std::vector<double> &fsrsParameters) const
{
    return call<LearningScheduleResult>([&] {
        nlohmann::json request = nlohmann::json::object();
        request["operation"] = "schedule";
        request["schemaVersion"] = 1;
        request["state"] = state;
        request["rating"] = rating;
        request["reviewedAt"] = reviewedAt;
        request["timezoneID"] = timezoneID;
        // A value that is not finite throws while the request is being built, before the engine is
        // reached.
        request["desiredRetention"] = json::finiteNumber(desiredRetention, "desiredRetention");
        request["fsrsParameters"] = finiteArray(fsrsParameters, "fsrsParameters");
        return request;
    });
}

PlannedLearningSession BridgedLearningEngine::planSession(const SessionPlan &plan,
                                                          const std::vector<LearningSessionCandidate> &candidates,
                                                          const QDateTime &now) const
{
    // The order of these assignments does not affect the text: nlohmann keeps object keys sorted.
    return call<PlannedLearningSession>([&] {
        nlohmann::json request = nlohmann::json::object();
        request["operation"] = "planSession";
        request["plan"] = plan;
        request["candidates"] = candidates;
        request["now"] = now;
        return request;
    });
}

LearningInteractionDecision BridgedLearningEngine::decideInteraction(const LearningInteraction &interaction) const
{
    const auto wire = call<InteractionDecisionWire>([&] {
        // The conversion fills the whole object, so the operation must be added afterwards; set
        // earlier, it would be overwritten.
        nlohmann::json request = interaction; // the interaction's nine fields under their own keys
        request["operation"] = "decideInteraction";
        return request;
    });
    return decision(wire, interaction.plan);
}

LearningInteractionDecision BridgedLearningEngine::decision(const InteractionDecisionWire &wire,
                                                            const SessionPlan &plan)
{
    // A "reviewEvent" without a rating does not stop here. It falls through and becomes a practice
    // attempt if it names a question type, as does an answer of any other kind; `kind` is not
    // looked at again.
    if (wire.kind == u"reviewEvent" && wire.rating)
        return LearningInteractionDecision::reviewEvent(*wire.rating);
    if (!wire.questionType)
        throw BridgedLearningEngineError::invalidNativeResponse(
            QStringLiteral("the interaction decision names no question type"));
    LearningInteractionDecision::PracticeAttemptCase attempt;
    // With no mode in the answer and a plan whose preset has the raw value "x", the attempt's mode
    // is "x".
    attempt.mode = wire.mode.value_or(rawValue(plan.preset));
    attempt.questionType = *wire.questionType;
    // Correctness and response time stay absent when the engine gives none, so unknown remains
    // distinct from false or 0. Only the hint count has a default, 0.
    attempt.isCorrect = wire.isCorrect;
    attempt.responseTimeMilliseconds = wire.responseTimeMilliseconds;
    attempt.hintsUsed = wire.hintsUsed.value_or(0);
    return {std::move(attempt)};
}

RecoveredLearningSession BridgedLearningEngine::recoverSession(const LearningSessionSnapshot &snapshot) const
{
    return call<RecoveredLearningSession>([&] {
        nlohmann::json request = nlohmann::json::object();
        request["operation"] = "recoverSession";
        request["snapshot"] = snapshot;
        return request;
    });
}

StudyPlanSimulation BridgedLearningEngine::simulateStudyPlan(const DeckStudyPlan &plan,
                                                             const std::vector<StudyPlanCard> &cards,
                                                             const QDateTime &now) const
{
    return call<StudyPlanSimulation>([&] {
        nlohmann::json request = nlohmann::json::object();
        request["operation"] = "simulateStudyPlan";
        request["plan"] = plan;
        request["cards"] = cards;
        request["now"] = now;
        return request;
    });
}

StudyPlanDay BridgedLearningEngine::planStudyPlanDay(const DeckStudyPlan &plan, const std::vector<StudyPlanCard> &cards,
                                                     const std::vector<DayCapacity> &capacities,
                                                     const QDateTime &now) const
{
    return call<StudyPlanDay>([&] {
        nlohmann::json request = nlohmann::json::object();
        request["operation"] = "planStudyPlanDay";
        request["plan"] = plan;
        request["cards"] = cards;
        request["capacities"] = capacities;
        request["now"] = now;
        return request;
    });
}

std::vector<double> BridgedLearningEngine::optimizeFSRS(const std::vector<FSRSOptimizationHistory> &histories) const
{
    // `call` returns a temporary, so taking `.values` from it moves the vector out instead of
    // copying it. An empty array from the engine gives an empty vector.
    return call<ParametersWire>([&] {
               nlohmann::json request = nlohmann::json::object();
               // The text is the engine's name for the operation and differs from the method's in
               // case; the two are not interchangeable.
               request["operation"] = "optimizeFsrs";
               request["histories"] = histories;
               return request;
           })
        .values;
}

CardStatus BridgedLearningEngine::classifyState(const SchedulerState &state, const QDateTime &now,
                                                double desiredRetention,
                                                const std::vector<double> &fsrsParameters) const
{
    return call<ClassifyStateResultWire>([&] {
               nlohmann::json request = nlohmann::json::object();
               request["operation"] = "classifyState";
               request["schemaVersion"] = 1;
               request["state"] = state;
               request["now"] = now;
               request["desiredRetention"] = json::finiteNumber(desiredRetention, "desiredRetention");
               request["fsrsParameters"] = finiteArray(fsrsParameters, "fsrsParameters");
               return request;
           })
        .status;
}

std::vector<CardStatus> BridgedLearningEngine::classifyStates(const std::vector<SchedulerState> &states,
                                                              const QDateTime &now, double desiredRetention,
                                                              const std::vector<double> &fsrsParameters) const
{
    if (states.empty())
        return {};
    // A library's worth of states: written straight to text, as a tree of them costs far more than
    // the engine's own work. That writer shares nothing between calls, so it takes no lock: surveys
    // on several threads classify at the same time.
    ClassifyStatesRequest request;
    request.states = states;
    request.now = now;
    request.desiredRetention = desiredRetention;
    request.fsrsParameters = fsrsParameters;
    // Kept in a local because two readers may need it: if the plain one declines, the same text is
    // decoded again without a second engine call.
    const std::string reply = invokeEngine(classifyStatesRequestText(request));
    // The engine's own form is read without a tree of a library's worth of statuses.
    if (std::optional<std::vector<CardStatus>> statuses = readPlainClassifyStatesReply(reply))
        return *std::move(statuses);
    // Reached for any departure from the plain form, such as other spacing, another key order, an
    // unknown status or an error object. The coders then read the reply in full and raise the
    // proper error if there is one.
    return ContractCoders::shared().decode<ClassifyStatesResultWire>(reply).statuses;
}

PomodoroTransition BridgedLearningEngine::apply(PomodoroCommand command,
                                                const std::optional<PomodoroSettings> &settings,
                                                const std::optional<PomodoroRun> &run, const QDateTime &now) const
{
    return call<PomodoroTransition>([&] {
        nlohmann::json request = nlohmann::json::object();
        request["operation"] = "pomodoro";
        request["schemaVersion"] = 1;
        request["command"] = command;
        // Absent settings or run are left out of the request altogether, not sent as null.
        if (settings)
            request["settings"] = *settings;
        if (run)
            request["run"] = *run;
        request["now"] = now;
        return request;
    });
}

std::uint64_t BridgedLearningEngine::requestCount() noexcept
{
    return g_requestCount.load(std::memory_order_relaxed);
}

bool BridgedLearningEngine::codersCreated() noexcept
{
    // Reading the flag creates nothing, whereas asking shared() would make the coders.
    return g_codersCreated.load(std::memory_order_acquire);
}

} // namespace tavrel
