#include "Study/Pomodoro.h"

#include "Study/ContractCoding.h"

namespace tavrel {

using namespace contract;

QString rawValue(PomodoroCommand value)
{
    switch (value) {
    case PomodoroCommand::start: return QStringLiteral("start");
    case PomodoroCommand::pause: return QStringLiteral("pause");
    case PomodoroCommand::resume: return QStringLiteral("resume");
    case PomodoroCommand::advance: return QStringLiteral("advance");
    case PomodoroCommand::stop: return QStringLiteral("stop");
    case PomodoroCommand::project: return QStringLiteral("project");
    case PomodoroCommand::applySettings: return QStringLiteral("applySettings");
    }
    return {};
}

QString rawValue(PomodoroPhase value)
{
    switch (value) {
    case PomodoroPhase::focus: return QStringLiteral("focus");
    case PomodoroPhase::shortBreak: return QStringLiteral("shortBreak");
    case PomodoroPhase::longBreak: return QStringLiteral("longBreak");
    }
    return {};
}

void to_json(nlohmann::json &json, const PomodoroSettings &value)
{
    json = nlohmann::json{{"focusSeconds", value.focusSeconds},
                          {"shortBreakSeconds", value.shortBreakSeconds},
                          {"longBreakSeconds", value.longBreakSeconds},
                          {"focusPhasesPerCycle", value.focusPhasesPerCycle},
                          {"autoContinue", value.autoContinue}};
}

void from_json(const nlohmann::json &json, PomodoroSettings &value)
{
    json::expectObject(json, "settings");
    value = PomodoroSettings{json::requiredInt64(json, "focusSeconds"), json::requiredInt64(json, "shortBreakSeconds"),
                             json::requiredInt64(json, "longBreakSeconds"),
                             json::requiredInt64(json, "focusPhasesPerCycle"), requiredBool(json, "autoContinue")};
}

void to_json(nlohmann::json &out, const PomodoroRun &value)
{
    nlohmann::json json = nlohmann::json::object();
    json["schemaVersion"] = value.schemaVersion;
    json["settings"] = value.settings;
    json["phase"] = value.phase;
    json["startedAt"] = value.startedAt;
    if (value.pausedAt)
        json["pausedAt"] = *value.pausedAt;
    json["pausedSeconds"] = value.pausedSeconds;
    json["completedFocusPhases"] = value.completedFocusPhases;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, PomodoroRun &value)
{
    json::expectObject(json, "run");
    PomodoroRun read;
    read.schemaVersion = json::requiredInt64(json, "schemaVersion");
    read.settings = json::member(json, "settings").get<PomodoroSettings>();
    read.phase = requiredEnum<PomodoroPhase>(json, "phase");
    read.startedAt = requiredInstant(json, "startedAt");
    read.pausedAt = optionalInstant(json, "pausedAt");
    read.pausedSeconds = json::requiredInt64(json, "pausedSeconds");
    read.completedFocusPhases = json::requiredInt64(json, "completedFocusPhases");
    value = std::move(read);
}

void to_json(nlohmann::json &out, const PomodoroSnapshot &value)
{
    nlohmann::json json = nlohmann::json::object();
    json["phase"] = value.phase;
    json["isRunning"] = value.isRunning;
    json["isPaused"] = value.isPaused;
    json["isFinished"] = value.isFinished;
    json["phaseSeconds"] = value.phaseSeconds;
    json["elapsedSeconds"] = value.elapsedSeconds;
    json["remainingSeconds"] = value.remainingSeconds;
    json["progress"] = json::finiteNumber(value.progress, "progress");
    json["completedFocusPhases"] = value.completedFocusPhases;
    json["completedFocusPhasesInCycle"] = value.completedFocusPhasesInCycle;
    json["focusPhasesPerCycle"] = value.focusPhasesPerCycle;
    json["nextPhase"] = value.nextPhase;
    if (value.endsAt)
        json["endsAt"] = *value.endsAt;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, PomodoroSnapshot &value)
{
    json::expectObject(json, "snapshot");
    PomodoroSnapshot read;
    read.phase = requiredEnum<PomodoroPhase>(json, "phase");
    read.isRunning = requiredBool(json, "isRunning");
    read.isPaused = requiredBool(json, "isPaused");
    read.isFinished = requiredBool(json, "isFinished");
    read.phaseSeconds = json::requiredInt64(json, "phaseSeconds");
    read.elapsedSeconds = json::requiredInt64(json, "elapsedSeconds");
    read.remainingSeconds = json::requiredInt64(json, "remainingSeconds");
    read.progress = requiredDouble(json, "progress");
    read.completedFocusPhases = json::requiredInt64(json, "completedFocusPhases");
    read.completedFocusPhasesInCycle = json::requiredInt64(json, "completedFocusPhasesInCycle");
    read.focusPhasesPerCycle = json::requiredInt64(json, "focusPhasesPerCycle");
    read.nextPhase = requiredEnum<PomodoroPhase>(json, "nextPhase");
    read.endsAt = optionalInstant(json, "endsAt");
    value = std::move(read);
}

void to_json(nlohmann::json &out, const PomodoroTransition &value)
{
    nlohmann::json json = nlohmann::json::object();
    if (value.run)
        json["run"] = *value.run;
    json["snapshot"] = value.snapshot;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, PomodoroTransition &value)
{
    json::expectObject(json, "result");
    PomodoroTransition read;
    if (const auto *run = json::optionalMember(json, "run"))
        read.run = run->get<PomodoroRun>();
    read.snapshot = json::member(json, "snapshot").get<PomodoroSnapshot>();
    value = std::move(read);
}

} // namespace tavrel
