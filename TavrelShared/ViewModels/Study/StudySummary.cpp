/*
 * Turns the typed per-rating counts into a list of string-keyed maps that QML can read, in the
 * order ratingCounts holds them.
 */
#include "ViewModels/Study/StudySummary.h"

#include <QVariantMap>

namespace tavrel {

QVariantList StudySummary::ratingCountValues() const
{
    QVariantList values;
    for (const RatingCount &entry : ratingCounts)
        values.push_back(QVariantMap{{QStringLiteral("rating"), rawValue(entry.rating)},
                                     {QStringLiteral("count"), static_cast<qint64>(entry.count)}});
    return values;
}

} // namespace tavrel
