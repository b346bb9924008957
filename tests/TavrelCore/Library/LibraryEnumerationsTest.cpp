/*
 * Pins the texts, symbols and groupings of the library's enumerations, and which review states
 * each filter matches. Raw texts are the form used in JSON, while titles are a separate set of
 * strings that decoding rejects. Many checks walk allCases, so its order and size matter: some
 * expected tables are matched to it by position alone. The last test classifies review states at
 * one fixed instant, which keeps the due boundary exact.
 */
#include "Foundation/TextEnumJson.h"
#include "Library/LibraryEnumerations.h"
#include "Library/ReviewState.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tavrel;

namespace {

// Lists raw texts in allCases order, so one comparison with a literal list checks spelling, order
// and number of values together.
template <typename E>
std::vector<QString> rawTexts()
{
    std::vector<QString> texts;
    for (E value : allCases<E>())
        texts.push_back(rawValue(value));
    return texts;
}

using Texts = std::vector<QString>;

} // namespace

// Decoding accepts only these exact texts, so renaming one would make JSON written with the old
// text unreadable. Reordering values fails here too.
TEST(LibraryEnumerations, RawTextsInDeclarationOrder)
{
    EXPECT_EQ(rawTexts<CardType>(),
              (Texts{"basic", "basicReverse", "typedAnswer", "cloze", "multipleChoice", "imageBased"}));
    EXPECT_EQ(rawTexts<CardStatus>(), (Texts{"new", "failed", "inProcess", "mastered"}));
    EXPECT_EQ(rawTexts<DeckAccent>(), (Texts{"blue", "teal", "green", "yellow", "warm", "red", "purple", "pink"}));
    EXPECT_EQ(rawTexts<MasteryLevel>(), (Texts{"new", "learning", "mastered"}));
    EXPECT_EQ(rawTexts<ReviewFilter>(), (Texts{"due", "new", "failed", "inProcess", "mastered"}));
    EXPECT_EQ(rawTexts<ReviewRating>(), (Texts{"again", "hard", "good", "easy"}));
    EXPECT_EQ(rawTexts<StudyCardTypeFilter>(), (Texts{"basic", "typedAnswer", "multipleChoice", "cloze"}));
}

TEST(LibraryEnumerations, TitlesAndSymbols)
{
    struct Row {
        CardType type;
        const char *title;
        const char *symbol;
    };
    const Row cardRows[] = {
        {CardType::basic, "Basic", "rectangle.on.rectangle"},
        {CardType::basicReverse, "Basic + Reverse", "arrow.left.arrow.right"},
        {CardType::typedAnswer, "Typed Answer", "keyboard"},
        {CardType::cloze, "Cloze", "ellipsis.rectangle"},
        {CardType::multipleChoice, "Multiple choice", "checklist"},
        {CardType::imageBased, "Image", "photo"},
    };
    for (const Row &row : cardRows) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(title(row.type), QString::fromUtf8(row.title));
        EXPECT_EQ(systemImage(row.type), QString::fromUtf8(row.symbol));
    }

    // The enumerator ends in an underscore because new is a C++ keyword; its raw text is plain
    // "new".
    EXPECT_EQ(title(MasteryLevel::new_), "New");
    EXPECT_EQ(systemImage(MasteryLevel::new_), "sparkles");
    EXPECT_EQ(title(MasteryLevel::learning), "Learning");
    EXPECT_EQ(systemImage(MasteryLevel::learning), "arrow.triangle.2.circlepath");
    EXPECT_EQ(title(MasteryLevel::mastered), "Mastered");
    EXPECT_EQ(systemImage(MasteryLevel::mastered), "checkmark.seal.fill");

    // These rows name no enumerator. The loop below pairs them with allCases by index, so there
    // must be one row for each filter, in declaration order, starting with due.
    const std::pair<const char *, const char *> filterRows[] = {
        {"Due", "clock.fill"},
        {"New", "sparkles"},
        {"Failed", "xmark.circle.fill"},
        {"In Process", "arrow.triangle.2.circlepath"},
        {"Mastered", "checkmark.seal.fill"},
    };
    for (std::size_t i = 0; i < allCases<ReviewFilter>().size(); ++i) {
        const ReviewFilter filter = allCases<ReviewFilter>()[i];
        EXPECT_EQ(title(filter), filterRows[i].first);
        EXPECT_EQ(systemImage(filter), filterRows[i].second);
    }

    // Paired by index like the filter rows. The hints are fixed texts that depend on the rating
    // alone, not on any card's schedule.
    const std::pair<const char *, const char *> ratingRows[] = {
        {"Again", "<1m"}, {"Hard", "6m"}, {"Good", "1d"}, {"Easy", "4d"}};
    for (std::size_t i = 0; i < allCases<ReviewRating>().size(); ++i) {
        EXPECT_EQ(title(allCases<ReviewRating>()[i]), ratingRows[i].first);
        EXPECT_EQ(intervalHint(allCases<ReviewRating>()[i]), ratingRows[i].second);
    }

    EXPECT_EQ(title(StudyCardTypeFilter::basic), "Basic");
    EXPECT_EQ(title(StudyCardTypeFilter::typedAnswer), "Typed Answer");
    // Spelled with a capital C, unlike the card type's "Multiple choice" above. The two titles are
    // separate strings and must not be merged.
    EXPECT_EQ(title(StudyCardTypeFilter::multipleChoice), "Multiple Choice");
    EXPECT_EQ(title(StudyCardTypeFilter::cloze), "Cloze");
    // Basic is the one filter that is not scorable.
    for (StudyCardTypeFilter filter : allCases<StudyCardTypeFilter>())
        EXPECT_EQ(isScorable(filter), filter != StudyCardTypeFilter::basic);
}

TEST(LibraryEnumerations, FromRawValueIsExact)
{
    // For two accents the enumerator and its raw text differ: aqua is "teal" and orange is "warm".
    // Only the raw text is accepted, so the enumerator names give nullopt.
    EXPECT_EQ(fromRawValue<DeckAccent>(u"teal"), DeckAccent::aqua);
    EXPECT_EQ(fromRawValue<DeckAccent>(u"warm"), DeckAccent::orange);
    EXPECT_EQ(fromRawValue<DeckAccent>(u"aqua"), std::nullopt);
    EXPECT_EQ(fromRawValue<DeckAccent>(u"orange"), std::nullopt);
    // Lookup neither folds case, nor trims spaces, nor falls back to titles. Each of these near
    // misses gives nullopt instead of the closest value.
    EXPECT_EQ(fromRawValue<CardType>(u"Basic"), std::nullopt);
    EXPECT_EQ(fromRawValue<CardType>(u"Basic + Reverse"), std::nullopt);
    EXPECT_EQ(fromRawValue<CardType>(u" basic"), std::nullopt);
    EXPECT_EQ(fromRawValue<CardStatus>(u"new"), CardStatus::new_);
    // Round trip: each card type must be found again from its own raw text.
    for (CardType type : allCases<CardType>())
        EXPECT_EQ(fromRawValue<CardType>(rawValue(type)), type);
}

TEST(LibraryEnumerations, JsonFormIsTheRawText)
{
    nlohmann::json encoded = DeckAccent::orange;
    EXPECT_EQ(encoded, "warm");
    EXPECT_EQ(nlohmann::json("teal").get<DeckAccent>(), DeckAccent::aqua);

    // The kind of error matters, so it is caught and inspected instead of using EXPECT_THROW. A
    // string that matches no value is dataCorrupted, while JSON that is not a string at all is
    // typeMismatch. FAIL() returns from the test without throwing, so the handler cannot swallow
    // it.
    try {
        (void)nlohmann::json("Basic").get<CardType>();
        FAIL() << "a title is no raw text";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
    }
    try {
        (void)nlohmann::json(3).get<CardType>();
        FAIL() << "a number is no raw text";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
    }
}

TEST(LibraryEnumerations, AuthoringTypesStatusFiltersAndBuckets)
{
    // Authoring offers five of the six card types. The image type is left out of this list but
    // stays in the enumeration, so its raw text still decodes.
    const auto authoring = releaseAuthoringTypes();
    EXPECT_EQ(authoring.size(), 5u);
    EXPECT_EQ(std::count(authoring.begin(), authoring.end(), CardType::imageBased), 0);
    EXPECT_EQ(allCases<CardType>().size(), 6u);

    EXPECT_EQ(reviewFilter(CardStatus::new_), ReviewFilter::new_);
    EXPECT_EQ(reviewFilter(CardStatus::failed), ReviewFilter::failed);
    EXPECT_EQ(reviewFilter(CardStatus::inProcess), ReviewFilter::inProcess);
    EXPECT_EQ(reviewFilter(CardStatus::mastered), ReviewFilter::mastered);
    // Due depends on the time and not on a status, so no status may map to that filter.
    for (CardStatus status : allCases<CardStatus>())
        EXPECT_NE(reviewFilter(status), ReviewFilter::due);

    // Six card types share four buckets: the reverse and image types fall under basic with the
    // basic type itself, and the other three have a bucket each.
    const std::pair<CardType, StudyCardTypeFilter> buckets[] = {
        {CardType::basic, StudyCardTypeFilter::basic},
        {CardType::basicReverse, StudyCardTypeFilter::basic},
        {CardType::typedAnswer, StudyCardTypeFilter::typedAnswer},
        {CardType::cloze, StudyCardTypeFilter::cloze},
        {CardType::multipleChoice, StudyCardTypeFilter::multipleChoice},
        {CardType::imageBased, StudyCardTypeFilter::basic},
    };
    for (const auto &[type, bucket] : buckets) {
        SCOPED_TRACE(rawValue(type).toStdString());
        EXPECT_EQ(bucketFor(type), bucket);
        // A type belongs to its own bucket and to no other. With 6 types and 4 filters this makes
        // 24 checks, 6 of them expecting true.
        for (StudyCardTypeFilter filter : allCases<StudyCardTypeFilter>())
            EXPECT_EQ(includes(filter, type), filter == bucket);
    }
}

TEST(LibraryEnumerations, ReviewFilterMatches)
{
    const QDateTime now = QDateTime::fromString("2026-03-01T12:00:00Z", Qt::ISODate);
    const QDateTime lastWeek = now.addDays(-7);
    // Setting lastReviewedAt is what makes a state count as reviewed. An empty due date is passed
    // through as it is, which gives the reviewed card without a date.
    auto reviewed = [&](std::int64_t interval, std::int64_t lapses, std::optional<QDateTime> due) {
        ReviewState state;
        state.intervalDays = interval;
        state.lapses = lapses;
        state.lastReviewedAt = lastWeek;
        state.dueDate = due;
        return state;
    };
    // Only the due date is set. With no review on record this state matches the new filter and not
    // the due one, although its date has passed.
    ReviewState neverReviewedPastDue;
    neverReviewedPastDue.dueDate = now.addDays(-3);

    struct Row {
        const char *name;
        ReviewState state;
        bool due, isNew, failed, inProcess, mastered;
    };
    // In each row exactly one of new, failed, inProcess and mastered holds, while due varies on
    // its own. The interval is weighed before the lapses: 21 days with three lapses is mastered,
    // 20 days with two lapses is failed, and 20 days with none is in process. The last row shows
    // failed and due together.
    const Row rows[] = {
        {"never reviewed, past due date", neverReviewedPastDue, false, true, false, false, false},
        {"reviewed, no due date", reviewed(3, 0, std::nullopt), true, false, false, true, false},
        {"reviewed, due exactly now", reviewed(3, 0, now), true, false, false, true, false},
        {"reviewed, due a second later", reviewed(3, 0, now.addSecs(1)), false, false, false, true, false},
        {"interval 20, two lapses", reviewed(20, 2, now.addDays(1)), false, false, true, false, false},
        {"interval 20, no lapses", reviewed(20, 0, now.addDays(1)), false, false, false, true, false},
        {"interval 21, three lapses", reviewed(21, 3, now.addDays(1)), false, false, false, false, true},
        {"failed and overdue", reviewed(2, 1, now.addDays(-1)), true, false, true, false, false},
    };
    // All five filters run on every row, so a state that matches one filter too many fails just
    // like one that misses its own.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(matches(ReviewFilter::due, row.state, now), row.due);
        EXPECT_EQ(matches(ReviewFilter::new_, row.state, now), row.isNew);
        EXPECT_EQ(matches(ReviewFilter::failed, row.state, now), row.failed);
        EXPECT_EQ(matches(ReviewFilter::inProcess, row.state, now), row.inProcess);
        EXPECT_EQ(matches(ReviewFilter::mastered, row.state, now), row.mastered);
    }
}
