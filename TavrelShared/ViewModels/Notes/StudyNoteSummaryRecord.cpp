/*
 * Wraps note summaries as QVariant rows for QML; a title counts as blank only when trimming leaves
 * nothing, so "  " gives "Untitled note" while " Bio " keeps its spaces.
 */
#include "ViewModels/Notes/StudyNoteSummaryRecord.h"

#include <QVariant>

namespace tavrel {

QString displayTitle(const StudyNoteSummary &summary)
{
    if (summary.title.trimmed().isEmpty())
        return QStringLiteral("Untitled note");
    return summary.title;
}

QVariantList studyNoteSummaryRecords(const QList<StudyNoteSummary> &summaries)
{
    QVariantList rows;
    rows.reserve(summaries.size());
    for (const StudyNoteSummary &summary : summaries)
        rows.append(QVariant::fromValue(StudyNoteSummaryRecord{summary}));
    return rows;
}

} // namespace tavrel
