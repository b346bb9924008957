#include "Study/Pomodoro.h"

#include "Foundation/FieldCoding.h"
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
    json = fieldcoding::encodeFields(value);
}

void from_json(const nlohmann::json &json, PomodoroSettings &value)
{
    value = fieldcoding::decodeFields<PomodoroSettings>(json, "settings");
}

void to_json(nlohmann::json &json, const PomodoroRun &value)
{
    json = fieldcoding::encodeFields(value);
}

void from_json(const nlohmann::json &json, PomodoroRun &value)
{
    value = fieldcoding::decodeFields<PomodoroRun>(json, "run");
}

void to_json(nlohmann::json &json, const PomodoroSnapshot &value)
{
    json = fieldcoding::encodeFields(value);
}

void from_json(const nlohmann::json &json, PomodoroSnapshot &value)
{
    value = fieldcoding::decodeFields<PomodoroSnapshot>(json, "snapshot");
}

void to_json(nlohmann::json &json, const PomodoroTransition &value)
{
    json = fieldcoding::encodeFields(value);
}

void from_json(const nlohmann::json &json, PomodoroTransition &value)
{
    value = fieldcoding::decodeFields<PomodoroTransition>(json, "result");
}

} // namespace tavrel
