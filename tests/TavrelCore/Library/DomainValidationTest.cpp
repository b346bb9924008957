/*
 * Checks the validation rules of decks, folders, calendar events, cards, class schedules and
 * schedule exceptions. Most tests walk a table: a row holds a name for the trace, an input and the
 * expected error, where an empty optional stands for valid input. The loop runs validate() through
 * raised(), which turns a thrown DomainValidationError into a value that can be compared, and then
 * checks that isValid() gives the same verdict. Rows that break two rules at once fix the order of
 * the checks, because validate() reports the first broken rule and stops there.
 */
#include "LibraryFixtures.h"

#include "Calendar/CalendarRecords.h"
#include "Foundation/DomainValidationError.h"
#include "Library/LibraryEntities.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavrel;
using namespace tavrel::testing;
using VCase = DomainValidationError::Case;

namespace {

// The error the check raises, or none.
std::optional<DomainValidationError> raised(const std::function<void()> &check)
{
    // Only DomainValidationError becomes a return value. An exception of another type leaves this
    // function and fails the running test, so it cannot pass for a valid input.
    try {
        check();
    } catch (const DomainValidationError &error) {
        return error;
    }
    return std::nullopt;
}

// The piece is decoded on its own in each round, so it has to be a complete UTF-8 sequence. A
// count of zero gives an empty text.
QString repeated(const char *piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += QString::fromUtf8(piece);
    return text;
}

} // namespace

TEST(DomainValidation, NameRuleOnEveryNamedValue)
{
    // tooLong holds the limit that the error must carry, not the length of the text. No row sets
    // both tooLong and blank.
    struct Row {
        const char *name;
        QString text;
        std::optional<std::int64_t> tooLong; // nameTooLong expected
        bool blank;
    };
    // The limit counts characters as a reader sees them, not UTF-16 units. A flag is two code
    // points of two units each, so 80 flags take 320 units and pass, while 81 flags fail. A family
    // emoji takes 8 units, three surrogate pairs and two joiners, so 80 of them take 640. Blanks
    // at the ends are left out, so 3 + 80 + 3 passes; blanks inside count, so 1 + 79 + 1 = 81
    // fails.
    const Row rows[] = {
        {"80 letters with blanks around", "   " + repeated("a", 80) + "   ", std::nullopt, false},
        {"81 letters", repeated("a", 81), 80, false},
        {"80 flags", repeated("\U0001F1E9\U0001F1EA", 80), std::nullopt, false},
        {"81 flags", repeated("\U0001F1E9\U0001F1EA", 81), 80, false},
        {"80 decomposed letters", repeated("e\u0301", 80), std::nullopt, false},
        {"80 family emoji", repeated("\U0001F468\u200D\U0001F469\u200D\U0001F467", 80), std::nullopt, false},
        {"80 CJK characters", repeated("字", 80), std::nullopt, false},
        {"81 Cyrillic letters", repeated("ж", 81), 80, false},
        {"blanks and line breaks", " \n\t\u00A0\u2028 ", std::nullopt, true},
        {"empty", "", std::nullopt, true},
        {"inner blanks count", "a" + repeated(" ", 79) + "b", 80, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Deck d = deck(row.text);
        Folder f = folder(row.text);
        const PersonalCalendarEvent event{QUuid::createUuid(), row.text, LocalDate{2026, 1, 1}};
        // The three types share the length rule but report a blank name under a case of their own,
        // so each check travels with that case. The lambdas capture by reference and have to run
        // within this iteration.
        const std::pair<std::function<void()>, VCase> checks[] = {
            {[&] { d.validate(); }, VCase::emptyDeckTitle},
            {[&] { f.validate(); }, VCase::emptyFolderName},
            {[&] { event.validate(); }, VCase::emptyCalendarEventTitle},
        };
        for (const auto &[check, blankCase] : checks) {
            const auto error = raised(check);
            if (row.blank) {
                // The assertion ends the test when there is no error, because the next line
                // dereferences the optional.
                ASSERT_TRUE(error);
                EXPECT_EQ(*error, DomainValidationError(blankCase));
            } else if (row.tooLong) {
                ASSERT_TRUE(error);
                EXPECT_EQ(*error, DomainValidationError::nameTooLong(80));
                EXPECT_EQ(error->maxLength(), 80);
            } else {
                EXPECT_FALSE(error);
            }
        }
        EXPECT_EQ(d.isValid(), !row.blank && !row.tooLong);
        EXPECT_EQ(f.isValid(), !row.blank && !row.tooLong);
        EXPECT_EQ(event.isValid(), !row.blank && !row.tooLong);
    }
    // Validation leaves the name as it is.
    Deck padded = deck("  Bio  ");
    // Blanks at the ends are ignored for the check alone: the stored title keeps its 7 characters.
    padded.validate();
    EXPECT_EQ(padded.title, "  Bio  ");
    // The table above exercises the limit through three types. The limit of ClassSchedule is
    // exercised in the ClassSchedules test, with a title of 81 letters.
    EXPECT_EQ(Deck::maximumTitleLength, 80);
    EXPECT_EQ(Folder::maximumNameLength, 80);
    EXPECT_EQ(PersonalCalendarEvent::maximumTitleLength, 80);
    EXPECT_EQ(ClassSchedule::maximumTitleLength, 80);
}

TEST(DomainValidation, CardsByType)
{
    const QUuid d = QUuid::createUuid();
    // Builds a multiple-choice card with one option per flag, marked as correct where the flag is
    // true. The back and the option texts stay empty, so the row that passes also shows that this
    // type requires neither.
    auto withOptions = [&](std::initializer_list<const char *> front, std::initializer_list<bool> flags) {
        Flashcard c = card(d, CardType::multipleChoice, front, {});
        for (bool flag : flags)
            c.options.append(AnswerOption{QUuid::createUuid(), QString(), flag});
        return c;
    };
    struct Row {
        const char *name;
        Flashcard card;
        std::optional<DomainValidationError> error;
    };
    using E = DomainValidationError;
    // Order of the checks: front before back, cloze marker before back, number of options before
    // number of marked ones. One unmarked option therefore gives notEnoughOptions(2), not
    // wrongCorrectOptionCount(1, 0). A cloze marker needs double braces, a lower-case c and a
    // number; it may have an empty answer, carry a hint, or start in one paragraph and end in the
    // next.
    const Row rows[] = {
        {"basic, both empty", card(d, CardType::basic, {" "}, {}), E(VCase::emptyFront)},
        {"basic, empty back", card(d, CardType::basic, {"Q"}, {"  \n"}), E(VCase::emptyBack)},
        {"basic, complete", card(d, CardType::basic, {"Q"}, {"A"}), std::nullopt},
        {"typed answer, empty back", card(d, CardType::typedAnswer, {"Q"}, {}), E(VCase::emptyBack)},
        {"image, empty front", card(d, CardType::imageBased, {}, {"A"}), E(VCase::emptyFront)},
        {"reverse, empty back", card(d, CardType::basicReverse, {"Q"}, {""}), E(VCase::emptyBack)},
        {"cloze, empty back", card(d, CardType::cloze, {"{{c1::Paris}}"}, {}), E(VCase::emptyBack)},
        {"cloze, no digit", card(d, CardType::cloze, {"{{c::Paris}}"}, {"A"}), E(VCase::missingClozeDeletion)},
        {"cloze, capital C", card(d, CardType::cloze, {"{{C1::Paris}}"}, {"A"}), E(VCase::missingClozeDeletion)},
        {"cloze, single braces", card(d, CardType::cloze, {"{c1::Paris}"}, {"A"}), E(VCase::missingClozeDeletion)},
        {"cloze, marker comes before an empty back", card(d, CardType::cloze, {"no marker"}, {}),
         E(VCase::missingClozeDeletion)},
        {"cloze, empty answer", card(d, CardType::cloze, {"{{c12::}}"}, {"A"}), std::nullopt},
        {"cloze, across two paragraphs", card(d, CardType::cloze, {"Capital: {{c1::Par", "is}}"}, {"A"}),
         std::nullopt},
        {"cloze, hint", card(d, CardType::cloze, {"Ich {{c2::bin::sein}} hier"}, {"A"}), std::nullopt},
        {"cloze, empty front", card(d, CardType::cloze, {}, {"A"}), E(VCase::emptyFront)},
        {"choice, empty front and one option", withOptions({}, {true}), E(VCase::emptyFront)},
        {"choice, one option", withOptions({"Q"}, {true}), E::notEnoughOptions(2)},
        {"choice, one unmarked option", withOptions({"Q"}, {false}), E::notEnoughOptions(2)},
        {"choice, none marked", withOptions({"Q"}, {false, false, false}), E::wrongCorrectOptionCount(1, 0)},
        {"choice, two marked", withOptions({"Q"}, {true, true, false}), E::wrongCorrectOptionCount(1, 2)},
        {"choice, one marked, empty back", withOptions({"Q"}, {false, true}), std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto error = raised([&] { row.card.validate(); });
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(row.card.isValid(), !row.error.has_value());
    }
}

TEST(DomainValidation, CardValidationReadsTheStoredSides)
{
    // A reverse card is judged as it shows itself, not in its note's order.
    Flashcard c = card(QUuid::createUuid(), CardType::basicReverse, {"shown front"}, {});
    // The direction must not swap the sides during validation. With a swap the empty side would
    // count as the front and the error would be emptyFront instead of emptyBack.
    c.direction = CardDirection::reverse;
    EXPECT_EQ(raised([&] { c.validate(); }), DomainValidationError(VCase::emptyBack));
}

TEST(DomainValidation, ClassSchedules)
{
    // The base for all rows. A row changes just the fields it is about, so the expected error can
    // come from nothing else.
    const ClassSchedule valid{QUuid::createUuid(), "Linear Algebra", {Weekday::monday, Weekday::thursday},
                              LocalTime(9, 0), LocalTime(10, 30), LocalDate{2025, 2, 1}, LocalDate{2025, 6, 30},
                              "Europe/Berlin"};
    struct Row {
        const char *name;
        std::function<void(ClassSchedule &)> change;
        std::optional<DomainValidationError> error;
    };
    using E = DomainValidationError;
    // The title is checked before the weekdays and the times before the dates. The two ranges
    // differ at their edge: equal times are rejected, while a term whose first and last day are
    // the same is valid. The zone identifier is taken literally, so a trailing blank makes a known
    // zone unknown, and the error carries the text with that blank.
    const Row rows[] = {
        {"valid", [](ClassSchedule &) {}, std::nullopt},
        {"empty title and no weekdays", [](ClassSchedule &s) { s.title = " "; s.weekdays.clear(); },
         E(VCase::emptyCalendarEventTitle)},
        {"long title", [](ClassSchedule &s) { s.title = QString(81, 'x'); }, E::nameTooLong(80)},
        {"no weekdays", [](ClassSchedule &s) { s.weekdays.clear(); }, E(VCase::noWeekdaysSelected)},
        {"equal times", [](ClassSchedule &s) { s.startTime = LocalTime(9, 0); s.endTime = LocalTime(9, 0); },
         E(VCase::invalidTimeRange)},
        {"end before start", [](ClassSchedule &s) { s.endTime = LocalTime(8, 59); }, E(VCase::invalidTimeRange)},
        {"times before dates", [](ClassSchedule &s) { s.endTime = LocalTime(8, 0); s.endDate = LocalDate{2024, 1, 1}; },
         E(VCase::invalidTimeRange)},
        {"one-day term", [](ClassSchedule &s) { s.endDate = s.startDate; }, std::nullopt},
        {"term ends before it starts", [](ClassSchedule &s) { s.endDate = LocalDate{2025, 1, 31}; },
         E(VCase::invalidDateRange)},
        {"zone with trailing blank", [](ClassSchedule &s) { s.timeZoneIdentifier = "Europe/Berlin "; },
         E::unknownTimeZone("Europe/Berlin ")},
        {"unknown zone", [](ClassSchedule &s) { s.timeZoneIdentifier = "Mars/Olympus"; },
         E::unknownTimeZone("Mars/Olympus")},
        {"empty zone", [](ClassSchedule &s) { s.timeZoneIdentifier.clear(); }, E::unknownTimeZone("")},
        {"zone with non-ASCII text", [](ClassSchedule &s) { s.timeZoneIdentifier = QString::fromUtf8("Europe/Zürich"); },
         E::unknownTimeZone(QString::fromUtf8("Europe/Zürich"))},
        {"another valid zone", [](ClassSchedule &s) { s.timeZoneIdentifier = "Asia/Tokyo"; }, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy per row keeps the change of one row from leaking into the next.
        ClassSchedule schedule = valid;
        row.change(schedule);
        const auto error = raised([&] { schedule.validate(); });
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(schedule.isValid(), !row.error.has_value());
        // The error has to hand back the identifier exactly as the schedule stores it, so that a
        // message can show what was entered.
        if (error && error->errorCase() == VCase::unknownTimeZone) {
            EXPECT_EQ(error->identifier(), schedule.timeZoneIdentifier);
        }
    }
}

TEST(DomainValidation, ScheduleExceptions)
{
    using R = ClassScheduleException::Rescheduled;
    // Only the case is stored here, so the loop compares errorCase() and leaves the values of the
    // error aside.
    struct Row {
        const char *name;
        ClassScheduleException::Kind kind;
        std::optional<VCase> error;
    };
    // A rescheduling has to change something, but one new value is enough. The time range is
    // judged when both times are given; a new start of 14:00 alone passes. The new date may lie
    // before the original one: 2020-01-01 is accepted for a class of 2025-03-03.
    const Row rows[] = {
        {"cancelled", ClassScheduleException::Cancelled{}, std::nullopt},
        {"nothing new", R{}, VCase::emptyScheduleException},
        {"only a new start", R{std::nullopt, LocalTime(14, 0), std::nullopt}, std::nullopt},
        {"only a new date", R{LocalDate{2020, 1, 1}, std::nullopt, std::nullopt}, std::nullopt},
        {"times reversed", R{std::nullopt, LocalTime(14, 0), LocalTime(13, 0)}, VCase::invalidTimeRange},
        {"times equal", R{std::nullopt, LocalTime(14, 0), LocalTime(14, 0)}, VCase::invalidTimeRange},
        {"times in order", R{LocalDate{2025, 3, 3}, LocalTime(13, 0), LocalTime(14, 0)}, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const ClassScheduleException exception{QUuid::createUuid(), QUuid::createUuid(), LocalDate{2025, 3, 3},
                                               row.kind};
        const auto error = raised([&] { exception.validate(); });
        EXPECT_EQ(error.has_value(), row.error.has_value());
        // Both optionals are dereferenced below. If just one is set, the comparison above has
        // already reported it.
        if (error && row.error) {
            EXPECT_EQ(error->errorCase(), *row.error);
        }
        EXPECT_EQ(exception.isValid(), !row.error.has_value());
    }
}

TEST(DomainValidation, ErrorsCompareCaseAndValues)
{
    using E = DomainValidationError;
    EXPECT_EQ(E::wrongCorrectOptionCount(1, 0), E::wrongCorrectOptionCount(1, 0));
    // Same case, different second value: 0 marked options against 2. Were the values left out of
    // the comparison, the tables above would accept an error with wrong numbers.
    EXPECT_NE(E::wrongCorrectOptionCount(1, 0), E::wrongCorrectOptionCount(1, 2));
    EXPECT_NE(E(VCase::emptyFront), E(VCase::emptyBack));
    EXPECT_NE(E::unknownTimeZone("A"), E::unknownTimeZone("B"));
    EXPECT_STREQ(caseName(VCase::folderNotEmpty), "folderNotEmpty");
}
