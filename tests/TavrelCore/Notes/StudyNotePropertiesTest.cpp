/*
 * Checks the values that describe a study note apart from its blocks: its properties, its tags and
 * the summary that carries both. Text typed by a user goes through the make functions, which trim
 * and normalise it, while text read from JSON is taken as stored, and the tests pin both paths.
 * Larger sets of inputs are tables run in a loop under SCOPED_TRACE, so that a failure names its
 * row. The tag counting and search tests fill their summaries with tags from StudyNoteTag::make,
 * so they rely on the rules checked before them.
 */
#include "Notes/StudyNoteProperties.h"
#include "Notes/StudyNoteSummary.h"
#include "Notes/StudyNoteTag.h"

#include "Foundation/DecodingError.h"
#include "TestValues.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tavrel {
namespace {

TEST(StudyNotePropertiesTest, TheInitializerTrimsTextsAndDropsBlankOnes)
{
    const auto properties = StudyNoteProperties::make(QStringLiteral(" \n\t "), QStringLiteral(" WS 26\n"),
                                                      std::nullopt, StudyNoteKind::exam, StudyNoteStatus::inProgress,
                                                      StudyNoteExamRelevance::high);
    // A text of nothing but whitespace becomes absent, not an empty string. The semester loses its
    // outer whitespace and keeps the space inside.
    EXPECT_EQ(properties.course, std::nullopt);
    EXPECT_EQ(properties.semester, QStringLiteral("WS 26"));
    // Absent fields give no row. The values are display words, "In progress" and not the stored
    // "inProgress".
    EXPECT_EQ(properties.displayRows(), (QList<StudyNotePropertyRow>{{"Semester", "WS 26"},
                                                                      {"Type", "Exam"},
                                                                      {"Status", "In progress"},
                                                                      {"Exam relevance", "High"}}));
    // The search text has an order of its own: the status comes last, while the rows put it before
    // the exam relevance.
    EXPECT_EQ(properties.searchText(), QStringLiteral("WS 26 Exam High In progress"));
    EXPECT_EQ(StudyNoteProperties::empty().displayRows(), (QList<StudyNotePropertyRow>{{"Status", "New"}}));
    EXPECT_EQ(StudyNoteProperties::empty().searchText(), QStringLiteral("New"));
    // The status new_ does not count as content, so once the blank course is dropped the value is
    // empty, although it still has a status row.
    EXPECT_TRUE(StudyNoteProperties::make(QStringLiteral("  "), {}, {}, {}, StudyNoteStatus::new_, {}).isEmpty());
}

TEST(StudyNotePropertiesTest, FilterValuesAreRawTextsByLowerCasedFieldWord)
{
    StudyNoteProperties properties;
    properties.topic = QStringLiteral("Mitosis");
    properties.kind = StudyNoteKind::lecture;
    properties.status = StudyNoteStatus::inProgress;
    // Field words match in any letter case, and "type" is a second word for the kind. An absent
    // field and a word that names no property, such as "tag", both give nullopt, so a caller
    // cannot tell them apart.
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {"Topic", QStringLiteral("Mitosis")}, {"Kind", QStringLiteral("lecture")}, {"TYPE", QStringLiteral("lecture")},
        {"status", QStringLiteral("inProgress")}, {"ExamRelevance", std::nullopt}, {"course", std::nullopt},
        {"tag", std::nullopt},
    };
    for (const auto &[field, expected] : cases) {
        SCOPED_TRACE(field.toStdString());
        EXPECT_EQ(properties.filterValue(field), expected);
    }
    EXPECT_EQ(symbolName(StudyNoteKind::definition), QStringLiteral("character.book.closed"));
}

TEST(StudyNotePropertiesTest, JSONLeavesOutAbsentFieldsAndRequiresStatus)
{
    // The status is written even when nothing else is set, because reading refuses an object
    // without it.
    EXPECT_EQ(nlohmann::json(StudyNoteProperties::empty()), (nlohmann::json{{"status", "new"}}));
    const auto read = nlohmann::json::parse(R"({"course":" Bio ","kind":"lecture","status":"inProgress"})")
                          .get<StudyNoteProperties>();
    EXPECT_EQ(read.course, QStringLiteral(" Bio ")); // stored texts are kept as they are
    EXPECT_EQ(read.kind, StudyNoteKind::lecture);
    EXPECT_EQ(read.status, StudyNoteStatus::inProgress);
    EXPECT_EQ(read.examRelevance, std::nullopt);
    EXPECT_EQ(nlohmann::json(read).get<StudyNoteProperties>(), read);

    StudyNoteProperties reviewed;
    reviewed.status = StudyNoteStatus::reviewed;
    EXPECT_NE(reviewed, StudyNoteProperties::empty());
    // Unequal values may share a hash in general. This pair differs in status alone, so the check
    // shows that the status takes part in the hash.
    EXPECT_NE(qHash(reviewed), qHash(StudyNoteProperties::empty()));

    // In order: no status, an unknown status, an unknown kind and a number where text belongs. An
    // optional field may be missing, but a bad value in it fails the whole read instead of
    // counting as absent.
    for (const char *text : {R"({"course":"Bio"})", R"({"status":"done"})", R"({"status":"new","kind":"essay"})",
                             R"({"status":"new","topic":4})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)nlohmann::json::parse(text).get<StudyNoteProperties>(), DecodingError);
    }
}

TEST(StudyNoteTagTest, TagsFromUserText)
{
    struct Case {
        QString text;
        QString name;
        QString normalizedName;
        bool valid;
    };
    // "  #  Physics \n" comes down to "Physics": outer whitespace, one "#" and the whitespace
    // after it all go. Only one leading "#" is taken, so "##Physics" keeps the other. A "#" or
    // "::" left in the name makes the tag invalid, as does an empty name.
    const std::vector<Case> cases{
        {"#Physics", "Physics", "physics", true},
        {"  #  Physics \n", "Physics", "physics", true},
        {"##Physics", "#Physics", "#physics", false},
        {"C#", "C#", "c#", false},
        {"a::b", "a::b", "a::b", false},
        {"", "", "", false},
        {"   ", "", "", false},
        {"#", "", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const StudyNoteTag tag = StudyNoteTag::make(c.text);
        // Invalid text still yields a tag and raises no error, so callers have to ask isValid.
        EXPECT_EQ(tag, (StudyNoteTag{c.name, c.normalizedName}));
        EXPECT_EQ(StudyNoteTag::normalized(c.text), c.normalizedName);
        EXPECT_EQ(tag.isValid(), c.valid);
    }
    EXPECT_EQ(StudyNoteTag::make(QStringLiteral("Physics")).displayName(), QStringLiteral("#Physics"));
}

TEST(StudyNoteTagTest, ListOperationsCompareNormalizedNames)
{
    QList<StudyNoteTag> tags;
    StudyNoteTag::appendUnique(StudyNoteTag::make(QStringLiteral("Physics")), tags);
    // Same normalised name as the first tag, so nothing is added and the first spelling,
    // "Physics", stays.
    StudyNoteTag::appendUnique(StudyNoteTag::make(QStringLiteral("#PHYSICS")), tags);
    // An invalid tag is skipped silently.
    StudyNoteTag::appendUnique(StudyNoteTag::make(QStringLiteral("a::b")), tags);
    StudyNoteTag::appendUnique(StudyNoteTag::make(QStringLiteral("Chemistry")), tags);
    EXPECT_EQ(tags, (QList<StudyNoteTag>{{"Physics", "physics"}, {"Chemistry", "chemistry"}}));
    EXPECT_TRUE(StudyNoteTag::contains(QStringLiteral("physics"), tags));

    // A list read from storage may hold one name twice: removing takes both.
    tags.append(StudyNoteTag{"physics", "physics"});
    StudyNoteTag::remove(QStringLiteral("biology"), tags);
    EXPECT_EQ(tags.size(), 3);
    StudyNoteTag::remove(QStringLiteral("physics"), tags);
    EXPECT_EQ(tags, (QList<StudyNoteTag>{{"Chemistry", "chemistry"}}));
}

TEST(StudyNoteTagTest, AllTagsAreOrderedByUseThenName)
{
    const auto notesTagged = [](const QList<QList<const char *>> &tagLists) {
        QList<StudyNoteSummary> notes;
        for (const auto &texts : tagLists) {
            StudyNoteSummary note;
            for (const char *text : texts)
                note.tags.append(StudyNoteTag::make(QString::fromUtf8(text)));
            notes.append(note);
        }
        return notes;
    };
    EXPECT_EQ(StudyNoteTag::allTags(notesTagged({{"Physics"}, {"physics"}, {"PHYSICS"}})),
              (QList<StudyNoteTag>{{"Physics", "physics"}}));
    // zoo is used three times, alpha and beta twice each, so zoo leads and the tie goes by name.
    // Comparing the shown names by character code would put "Beta" before "alpha", as capitals
    // sort first. "Beta" is the spelling met first.
    EXPECT_EQ(StudyNoteTag::allTags(notesTagged({{"zoo", "Beta"}, {"alpha", "zoo"}, {"beta", "alpha", "zoo"}})),
              (QList<StudyNoteTag>{{"zoo", "zoo"}, {"alpha", "alpha"}, {"Beta", "beta"}}));
}

TEST(StudyNoteTagTest, JSONKeepsBothTextsAsStored)
{
    // "other" is not the normalised form of "Bio", so equality here shows that reading does not
    // work the second text out again.
    const auto tag = nlohmann::json::parse(R"({"name":"Bio","normalizedName":"other"})").get<StudyNoteTag>();
    EXPECT_EQ(tag, (StudyNoteTag{"Bio", "other"}));
    EXPECT_EQ(nlohmann::json(tag), nlohmann::json::parse(R"({"name":"Bio","normalizedName":"other"})"));
    EXPECT_THROW((void)nlohmann::json::parse(R"({"name":"Bio"})").get<StudyNoteTag>(), DecodingError);
}

TEST(StudyNoteSummaryTest, SearchTermsAgainstTitlePreviewTagsAndProperties)
{
    const auto summary = [](const char *title, const char *preview, QList<const char *> tags,
                            std::optional<StudyNoteKind> kind = std::nullopt) {
        StudyNoteSummary note;
        note.title = QString::fromUtf8(title);
        note.preview = QString::fromUtf8(preview);
        for (const char *tag : tags)
            note.tags.append(StudyNoteTag::make(QString::fromUtf8(tag)));
        note.properties.kind = kind;
        return note;
    };
    const StudyNoteSummary cellTitle = summary("Cell biology", "", {});
    const StudyNoteSummary tagged = summary("Untitled", "", {"Biology"});
    const StudyNoteSummary lecture = summary("Week 3", "", {}, StudyNoteKind::lecture);
    // The rows point at the summaries above, which must therefore outlive the table.
    struct Case {
        const char *term;
        const StudyNoteSummary *note;
        bool matches;
    };
    // A leading "#" limits the search to tags: "# Bio" finds the tag Biology by a part of its name
    // but not the title "Cell biology", and "#" alone asks for a note with some tag. Without it
    // the term is one piece of text in any letter case, so "cell bio" matches "Cell biology" and
    // "bio cell" does not.
    const std::vector<Case> cases{
        {" \n ", &cellTitle, true},     {"#", &tagged, true},         {"#", &cellTitle, false},
        {" # Bio ", &tagged, true},     {"# Bio", &cellTitle, false}, {"#cell", &cellTitle, false},
        {"BIO", &cellTitle, true},      {"BIO", &tagged, true},       {"lecture", &lecture, true},
        {"cell bio", &cellTitle, true}, {"bio cell", &cellTitle, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.term) + " / " + c.note->title.toStdString());
        EXPECT_EQ(c.note->matches(QString::fromUtf8(c.term)), c.matches);
    }
}

} // namespace
} // namespace tavrel
