/*
 * Keeps a session's figures as a plain value that C++ code and QML can both read. Simple figures
 * are gadget properties bound straight to their fields, while the preset, the rating counts and
 * the optional due date pass through READ functions that convert them to types the property system
 * can carry.
 */
#pragma once

// The figures of a finished review session, made once when the summary shows and unchanged after.

#include "Library/LibraryEnumerations.h"
#include "Study/StudyPreset.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrel {

struct StudySummary {
    // A gadget has properties but no signals, and unlike a QObject it can be copied.
    Q_GADGET
    Q_PROPERTY(QString deckTitle MEMBER deckTitle)
    Q_PROPERTY(QString presetText READ presetText)
    Q_PROPERTY(qint64 reviewedCount MEMBER reviewedCount)
    Q_PROPERTY(qint64 multipleChoiceTotal MEMBER multipleChoiceTotal)
    Q_PROPERTY(qint64 multipleChoiceCorrect MEMBER multipleChoiceCorrect)
    // One {rating, count} map per rating, again to easy.
    Q_PROPERTY(QVariantList ratingCountValues READ ratingCountValues)
    Q_PROPERTY(qint64 dueNextCount MEMBER dueNextCount)
    // Invalid when there is none.
    Q_PROPERTY(QDateTime nextDueDate READ nextDueDateValue)
    Q_PROPERTY(qint64 answeredCount MEMBER answeredCount)
    Q_PROPERTY(qint64 correctCount MEMBER correctCount)
    Q_PROPERTY(qint64 incorrectCount MEMBER incorrectCount)
    Q_PROPERTY(bool isFirstSessionOfDay MEMBER isFirstSessionOfDay)
    Q_PROPERTY(qint64 dayStreak MEMBER dayStreak)

public:
    struct RatingCount {
        ReviewRating rating = ReviewRating::again;
        std::int64_t count = 0;

        friend bool operator==(const RatingCount &, const RatingCount &) = default;
    };

    QString deckTitle;
    StudyPreset preset = StudyPreset::study;
    qint64 reviewedCount = 0;
    qint64 multipleChoiceTotal = 0;
    qint64 multipleChoiceCorrect = 0;
    std::vector<RatingCount> ratingCounts;
    qint64 dueNextCount = 0;
    std::optional<QDateTime> nextDueDate;
    qint64 answeredCount = 0;
    qint64 correctCount = 0;
    qint64 incorrectCount = 0;
    bool isFirstSessionOfDay = false;
    qint64 dayStreak = 0;

    [[nodiscard]] QString presetText() const { return rawValue(preset); }
    [[nodiscard]] QVariantList ratingCountValues() const;
    // A missing date becomes a default QDateTime, whose isValid() is false, because the property
    // type cannot carry an empty optional.
    [[nodiscard]] QDateTime nextDueDateValue() const { return nextDueDate.value_or(QDateTime()); }

    // Vectors compare element by element, so the same counts in another order make two summaries
    // unequal.
    friend bool operator==(const StudySummary &, const StudySummary &) = default;
};

} // namespace tavrel

// The macro has to stand outside the namespace with the full type name.
Q_DECLARE_METATYPE(tavrel::StudySummary)
