/*
 * Defines two enums with their raw texts and their allCases lists, through which generic code can
 * walk the cases. For SyncKind the enum, the allCases list and the text table are separate lists
 * that must be changed together.
 */
#pragma once

// The synced entity kinds and the two operations of an outgoing change; the raw texts are the case
// names, as every scoped entity key and sync message carries them.

#include "Foundation/TextEnum.h"

#include <QString>

#include <array>

namespace tavrel {

// The order matters: rawValue uses the enumerator's number as an index, so a case inserted here
// needs its text at the same position there.
enum class SyncKind {
    folder,
    deck,
    note,
    card,
    settings,
    deckInstallation,
    calendarEvent,
    classSchedule,
    classScheduleException,
    studyNote,
    studyNoteBlock,
    studyNoteCardOrigin,
    activityEvent,
};

template <>
inline std::span<const SyncKind> allCases<SyncKind>()
{
    // Static, so the returned span still points at live storage after the call.
    static constexpr std::array values{SyncKind::folder,           SyncKind::deck,
                                       SyncKind::note,             SyncKind::card,
                                       SyncKind::settings,         SyncKind::deckInstallation,
                                       SyncKind::calendarEvent,    SyncKind::classSchedule,
                                       SyncKind::classScheduleException, SyncKind::studyNote,
                                       SyncKind::studyNoteBlock,   SyncKind::studyNoteCardOrigin,
                                       SyncKind::activityEvent};
    return values;
}

[[nodiscard]] inline QString rawValue(SyncKind kind)
{
    // Built once, on the first call. SyncKind::card is 3 and picks texts[3], "card". The size must
    // grow with the enum, as the index is not checked.
    static const std::array<QString, 13> texts{
        QStringLiteral("folder"),         QStringLiteral("deck"),
        QStringLiteral("note"),           QStringLiteral("card"),
        QStringLiteral("settings"),       QStringLiteral("deckInstallation"),
        QStringLiteral("calendarEvent"),  QStringLiteral("classSchedule"),
        QStringLiteral("classScheduleException"), QStringLiteral("studyNote"),
        QStringLiteral("studyNoteBlock"), QStringLiteral("studyNoteCardOrigin"),
        QStringLiteral("activityEvent")};
    return texts[static_cast<std::size_t>(kind)];
}

// remove has the raw text "delete", a word C++ reserves and so cannot be an enumerator.
enum class SyncOp { upsert, remove };

template <>
inline std::span<const SyncOp> allCases<SyncOp>()
{
    static constexpr std::array values{SyncOp::upsert, SyncOp::remove};
    return values;
}

// "upsert" and "delete".
[[nodiscard]] inline QString rawValue(SyncOp op)
{
    return op == SyncOp::upsert ? QStringLiteral("upsert") : QStringLiteral("delete");
}

} // namespace tavrel
