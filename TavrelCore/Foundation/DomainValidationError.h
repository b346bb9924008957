#pragma once

#include "Foundation/Error.h"

#include <QString>

#include <cstdint>

namespace tavrel {

// The validation failures of library and calendar edits. It carries values but
// no user-facing text: the view model that catches it chooses the sentence.
class DomainValidationError : public Error {
public:
    enum class Case {
        notEnoughOptions,        // minimum
        wrongCorrectOptionCount, // expected, found
        nameTooLong,             // maxLength
        unknownTimeZone,         // identifier
        emptyFront,
        emptyBack,
        missingClozeDeletion,
        emptyFolderName,
        emptyDeckTitle,
        duplicateFolderName,
        duplicateDeckTitle,
        folderNotFound,
        deckNotFound,
        folderNotEmpty,
        invalidFolderMove,
        emptyCalendarEventTitle,
        noWeekdaysSelected,
        invalidTimeRange,
        invalidDateRange,
        emptyScheduleException,
    };

    explicit DomainValidationError(Case errorCase);

    [[nodiscard]] static DomainValidationError notEnoughOptions(std::int64_t minimum);
    [[nodiscard]] static DomainValidationError wrongCorrectOptionCount(std::int64_t expected, std::int64_t found);
    [[nodiscard]] static DomainValidationError nameTooLong(std::int64_t maxLength);
    [[nodiscard]] static DomainValidationError unknownTimeZone(const QString &identifier);

    [[nodiscard]] Case errorCase() const noexcept { return m_case; }
    // The case's values; zero or empty where the case carries none.
    [[nodiscard]] std::int64_t minimum() const noexcept { return m_first; }
    [[nodiscard]] std::int64_t expected() const noexcept { return m_first; }
    [[nodiscard]] std::int64_t found() const noexcept { return m_second; }
    [[nodiscard]] std::int64_t maxLength() const noexcept { return m_first; }
    [[nodiscard]] const QString &identifier() const noexcept { return m_identifier; }

    // Same case with equal values.
    friend bool operator==(const DomainValidationError &a, const DomainValidationError &b)
    {
        return a.m_case == b.m_case && a.m_first == b.m_first && a.m_second == b.m_second &&
            a.m_identifier == b.m_identifier;
    }

private:
    DomainValidationError(Case errorCase, std::int64_t first, std::int64_t second, QString identifier);

    Case m_case;
    std::int64_t m_first = 0;
    std::int64_t m_second = 0;
    QString m_identifier;
};

[[nodiscard]] const char *caseName(DomainValidationError::Case errorCase);

} // namespace tavrel
