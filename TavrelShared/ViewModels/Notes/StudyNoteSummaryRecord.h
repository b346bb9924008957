#pragma once

// A note's list row as QML reads it, and the title every row and search hit shows.

#include "Notes/StudyNoteSummary.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantList>

namespace tavrel {

// The title itself, untrimmed, unless it is blank; "Untitled note" then.
[[nodiscard]] QString displayTitle(const StudyNoteSummary &summary);

struct StudyNoteSummaryRecord {
    Q_GADGET
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString displayTitle READ displayTitleText)
    Q_PROPERTY(QString preview READ preview)
    // Empty for a note in no folder.
    Q_PROPERTY(QString folderID READ folderID)
    Q_PROPERTY(QDateTime updatedAt READ updatedAt)
    Q_PROPERTY(qint64 blockCount READ blockCount)

public:
    StudyNoteSummary value;

    [[nodiscard]] QString id() const { return value.id.toString(QUuid::WithoutBraces); }
    [[nodiscard]] QString displayTitleText() const { return displayTitle(value); }
    [[nodiscard]] QString preview() const { return value.preview; }
    [[nodiscard]] QString folderID() const
    {
        return value.folderID ? value.folderID->toString(QUuid::WithoutBraces) : QString();
    }
    [[nodiscard]] QDateTime updatedAt() const { return value.updatedAt; }
    [[nodiscard]] qint64 blockCount() const { return value.blockCount; }

    friend bool operator==(const StudyNoteSummaryRecord &, const StudyNoteSummaryRecord &) = default;
};

// The rows in order, each a StudyNoteSummaryRecord.
[[nodiscard]] QVariantList studyNoteSummaryRecords(const QList<StudyNoteSummary> &summaries);

} // namespace tavrel
