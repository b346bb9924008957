/*
 * Gives the timer's enumerations their texts and defines the JSON functions of its four records.
 */
#include "Study/Pomodoro.h"

#include "Foundation/FieldCoding.h"
#include "Study/ContractCoding.h"

namespace tavrel {

using namespace contract;

QString rawValue(PomodoroCommand value)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a command is added.
    switch (value) {
    case PomodoroCommand::start: return QStringLiteral("start");
    case PomodoroCommand::pause: return QStringLiteral("pause");
    case PomodoroCommand::resume: return QStringLiteral("resume");
    case PomodoroCommand::advance: return QStringLiteral("advance");
    case PomodoroCommand::stop: return QStringLiteral("stop");
    case PomodoroCommand::project: return QStringLiteral("project");
    case PomodoroCommand::applySettings: return QStringLiteral("applySettings");
    }
    // Reached only by a value outside the enumeration, such as one made by a cast; the result is
    // then a null QString.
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

TAVREL_CODED_RECORD_JSON(PomodoroSettings, "settings")
TAVREL_CODED_RECORD_JSON(PomodoroRun, "run")
TAVREL_CODED_RECORD_JSON(PomodoroSnapshot, "snapshot")
TAVREL_CODED_RECORD_JSON(PomodoroTransition, "result")

} // namespace tavrel
