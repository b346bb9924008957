/*
 * Checks the universal search from the parsing of a typed query to the grouped results for notes,
 * cards, decks and folders. The first tests take the parser, the note filters and the note term
 * matching on their own. The later ones run whole searches over an in-memory library and note
 * store filled in SetUp. A repository that records which decks are loaded, and can stop the search
 * during a load, shows how far the walk over the cards goes.
 */
#include "Library/LibraryFixtures.h"

#include "LoadRecordingDeckRepository.h"

#include "Library/InMemoryDeckRepository.h"
#include "Notes/StudyNoteRepository.h"
#include "Search/UniversalSearch.h"

#include <gtest/gtest.h>

#include <QSet>

#include <memory>
#include <stop_token>

using namespace tavrel;
using namespace tavrel::testing;
using Field = UniversalSearchFilter::Field;

namespace {

// The value is kept exactly as written, so the expected filters also show that parsing preserves
// letter case and a leading hash sign.
UniversalSearchFilter filter(Field field, const char *value)
{
    return UniversalSearchFilter{field, QString::fromUtf8(value)};
}

// Quotes keep spaces inside one token and are then dropped: tag:"exam prep" cells gives the tag
// filter exam prep and the text cells. A token becomes a filter if the part before its first colon
// is a known name in any letter case and a value follows, so course:a:b has the value a:b while
// a:b:c stays text. Extra names map to the same fields: term to semester, kind to type,
// examrelevance to exam.
TEST(UniversalSearchQueryTest, TokensAndFilters)
{
    struct Row {
        const char *raw;
        const char *text;
        // Filters are expected in the order typed, and repeated ones are kept: status appears
        // twice in one row.
        QList<UniversalSearchFilter> filters;
    } const rows[] = {
        {"", "", {}},
        {"  \n\t ", "", {}},
        {"\"\"", "", {}},
        {"  cells   and\nmore ", "cells and more", {}},
        {"foo:bar", "foo:bar", {}},
        {"COURSE:Algebra", "", {filter(Field::course, "Algebra")}},
        {"term:2024", "", {filter(Field::semester, "2024")}},
        {"kind:lecture type:lecture", "", {filter(Field::type, "lecture"), filter(Field::type, "lecture")}},
        {"examrelevance:high Exam:high", "", {filter(Field::exam, "high"), filter(Field::exam, "high")}},
        {"course:", "course:", {}},
        {":course", ":course", {}},
        {"a:b:c", "a:b:c", {}},
        {"course:a:b", "", {filter(Field::course, "a:b")}},
        {"\"linear algebra\"", "linear algebra", {}},
        {"course:\"linear algebra\"", "", {filter(Field::course, "linear algebra")}},
        {"\"course:linear algebra\"", "", {filter(Field::course, "linear algebra")}},
        {"tag:\"exam prep\" cells", "cells", {filter(Field::tag, "exam prep")}},
        {"course:\" \" cells", "course:  cells", {}}, // a blank value leaves the token as it stands
        {"deck:bio \"unclosed quote runs on", "unclosed quote runs on", {filter(Field::deck, "bio")}},
        {"status:new tag:#Exam status:done", "", {filter(Field::status, "new"), filter(Field::tag, "#Exam"),
                                                  filter(Field::status, "done")}},
        {"topic:x semester:y", "", {filter(Field::topic, "x"), filter(Field::semester, "y")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.raw);
        const UniversalSearchQuery query = UniversalSearchQuery::parse(QString::fromUtf8(row.raw));
        EXPECT_EQ(query.text, QString::fromUtf8(row.text));
        EXPECT_EQ(query.filters, row.filters);
        // A query made only of filters is not empty, though its text is.
        EXPECT_EQ(query.isEmpty(), query.text.isEmpty() && row.filters.isEmpty());
    }
}

TEST(UniversalSearchQueryTest, FieldVocabulary)
{
    QStringList raw;
    for (Field field : allCases<Field>())
        raw.append(rawValue(field));
    // These names are also the words a user types, so renaming or reordering a field shows up
    // here.
    EXPECT_EQ(raw, (QStringList{"course", "semester", "topic", "type", "status", "tag", "exam", "deck"}));
    EXPECT_EQ(fromRawValue<Field>(u"deck"), Field::deck);
    EXPECT_EQ(fromRawValue<Field>(u"term"), std::nullopt); // an accepted query name, not a raw value
    // Raw names are matched exactly; accepting COURSE or term is the work of the query parser.
    EXPECT_EQ(fromRawValue<Field>(u"Course"), std::nullopt);
    // Deck is the one field that can narrow cards; the others describe properties of notes.
    for (Field field : allCases<Field>())
        EXPECT_EQ((UniversalSearchFilter{field, "x"}.appliesToCards()), field == Field::deck);
}

// Builds a note with a new random id. Whatever a test leaves out stays at its default, which
// includes the status new that several tests below rely on.
StudyNoteSummary note(const char *title, QList<const char *> tags = {}, StudyNoteProperties properties = {},
                      QList<QUuid> linkedDecks = {}, const char *preview = "")
{
    StudyNoteSummary summary;
    summary.id = QUuid::createUuid();
    summary.title = QString::fromUtf8(title);
    summary.preview = QString::fromUtf8(preview);
    // Tags go through make, which also produces the normalised form that matching uses, so
    // "#Exam-Prep" can be found as exam.
    for (const char *tag : tags)
        summary.tags.append(StudyNoteTag::make(QString::fromUtf8(tag)));
    summary.properties = std::move(properties);
    summary.linkedDeckIDs = std::move(linkedDecks);
    return summary;
}

TEST(UniversalSearchFilterTest, NoteFilters)
{
    StudyNoteProperties lecture;
    lecture.course = QStringLiteral("Linear Algebra");
    lecture.semester = QStringLiteral("WS 2024");
    lecture.kind = StudyNoteKind::lecture;
    lecture.status = StudyNoteStatus::inProgress;
    lecture.examRelevance = StudyNoteExamRelevance::high;
    const StudyNoteSummary rich = note("Eigenvalues", {"#Exam-Prep", "matrices"}, lecture, {QUuid::createUuid()});
    // This note has neither tags, linked decks nor set properties, so it shows what a filter does
    // with absent values. Its default status is why the filter status new accepts it.
    const StudyNoteSummary bare = note("Loose thoughts");

    // Values are matched as parts of the property without regard to case: ws 20 is found in WS
    // 2024. The tag value loses its hash sign first, so #Exam is found in exam-prep. A deck filter
    // accepts a note that has any linked deck, whatever the value says, since the summary holds
    // deck ids and no titles.
    struct Row {
        UniversalSearchFilter filter;
        bool rich;
        bool bare;
    } const rows[] = {
        {filter(Field::course, "ALGEBRA"), true, false},
        {filter(Field::semester, "ws 20"), true, false},
        {filter(Field::topic, "x"), false, false},      // absent property
        {filter(Field::type, "lect"), true, false},
        {filter(Field::type, "Lecture"), true, false},
        {filter(Field::status, "progress"), true, false}, // the raw name inProgress, lower-cased
        {filter(Field::status, "in progress"), false, false},
        {filter(Field::status, "new"), false, true},
        {filter(Field::exam, "HIGH"), true, false},
        {filter(Field::tag, "#Exam"), true, false},
        {filter(Field::tag, "prep"), true, false},
        {filter(Field::tag, "algebra"), false, false},  // tags only, not the course
        {filter(Field::deck, "anything at all"), true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE((rawValue(row.filter.field) + QLatin1Char(':') + row.filter.value).toStdString());
        EXPECT_EQ(row.filter.matches(rich), row.rich);
        EXPECT_EQ(row.filter.matches(bare), row.bare);
    }
}

// A term beginning with a hash sign searches the tags alone: "# Bio " is reduced to bio and finds
// the tag Biology, but not the title Cell biology. A lone hash sign accepts any note that has a
// tag, and a blank term accepts every note here.
TEST(StudyNoteSummaryTest, SearchTermMatching)
{
    StudyNoteProperties biology;
    biology.course = QStringLiteral("Biology");
    biology.kind = StudyNoteKind::lecture;
    const StudyNoteSummary byTitle = note("Cell biology");
    const StudyNoteSummary byPreview = note("Notes", {}, {}, {}, "More on Biology");
    const StudyNoteSummary byTag = note("Untitled", {"Biology"});
    const StudyNoteSummary byProperty = note("Week 3", {}, biology);

    struct Row {
        const char *term;
        bool title, preview, tag, property;
    } const rows[] = {
        {" \n ", true, true, true, true},
        {"BIO", true, true, true, true},
        {"# Bio ", false, false, true, false},
        {"#", false, false, true, false},
        {"#cell", false, false, false, false},
        {"lecture", false, false, false, true},
        {"new", true, true, true, true}, // every note has a status, and its title is one of the words
        {"cell bio", true, false, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.term);
        const QString term = QString::fromUtf8(row.term);
        EXPECT_EQ(byTitle.matches(term), row.title);
        EXPECT_EQ(byPreview.matches(term), row.preview);
        EXPECT_EQ(byTag.matches(term), row.tag);
        EXPECT_EQ(byProperty.matches(term), row.property);
    }
    // With no property set, the searchable words are just the title of the default status.
    EXPECT_EQ(StudyNoteProperties::empty().searchText(), QStringLiteral("New"));
    // The hash sign and the spaces around it are removed for display, and the second form is
    // lower-cased for matching.
    EXPECT_EQ(StudyNoteTag::make(QStringLiteral("  # Physics ")), (StudyNoteTag{"Physics", "physics"}));
}

// Forwards to an in-memory library and stops the search when a chosen deck is loaded.
class StoppingDeckRepository final : public LoadRecordingDeckRepository {
public:
    using LoadRecordingDeckRepository::LoadRecordingDeckRepository;
    // Mutable because deckLoading is const yet has to request the stop. A stop cannot be taken
    // back, so a token from this source stays stopped after the first request.
    mutable std::stop_source source;
    // Starts as the null id, which matches no stored deck, so the repository merely records loads
    // until a test picks a deck.
    QUuid stopAtDeck;

protected:
    void deckLoading(const QUuid &id) const override
    {
        // The request is made while the search is still inside the load, so the walk can notice it
        // only when the deck comes back.
        if (id == stopAtDeck)
            source.request_stop();
    }
};

class UniversalSearchTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryDeckRepository> library = std::make_shared<InMemoryDeckRepository>();
    std::shared_ptr<InMemoryStudyNoteRepository> notes = std::make_shared<InMemoryStudyNoteRepository>();
    // Built without a card index, so the card texts come from the decks on each search.
    UniversalSearchUseCase search{library, notes};

    Deck biology, chemistry;
    Folder cellsFolder;
    StudyNoteSummary linkedNote, plainNote;

    // The order matters: the folder exists before Biology is put in it, and the decks exist before
    // linkedNote takes the id of one. Both decks, the folder and the notes are written so that the
    // word cell hits some of them and misses others.
    void SetUp() override
    {
        cellsFolder = folder(QStringLiteral("Cells and more"));
        library->createFolder(cellsFolder);
        biology = addDeck(QStringLiteral("Biology"), {"Cells divide", "What is a cell?"}, cellsFolder.id);
        chemistry = addDeck(QStringLiteral("Chemistry"), {"Cell voltage", "Acids"});
        // The title Chemistry does not contain cell, so the subtitle is what makes this deck a
        // hit. Changing the local copy is not enough; updateDeck has to store it.
        chemistry.subtitle = QStringLiteral("electro CELLS");
        library->updateDeck(chemistry);
        linkedNote = note("Mitosis", {}, {}, {biology.id});
        plainNote = note("Cells overview");
        notes->setSummaries({linkedNote, plainNote});
    }

    // Returns the deck with its cards, so tests can compare hits with the ids of biology.cards.
    Deck addDeck(const QString &title, QList<const char *> fronts, std::optional<QUuid> folderID = std::nullopt)
    {
        return storedDeck(*library, title, fronts, folderID);
    }

    // Keeps the order of the hits, so comparing these lists also checks the order in which decks
    // and cards were walked.
    static QList<QString> questions(const UniversalSearchResults &results)
    {
        QList<QString> texts;
        for (const UniversalSearchCardHit &hit : results.cards)
            texts.append(hit.questionText);
        return texts;
    }
};

TEST_F(UniversalSearchTest, EmptyQueriesGiveTheEmptyResults)
{
    // Quotes around nothing, or around a space, must count as empty too; otherwise a blank text
    // would match everything.
    for (const char *raw : {"", "   ", "\"\"", "\" \""}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(search.execute(QString::fromUtf8(raw), UniversalSearchUseCase::groupLimit),
                  UniversalSearchResults::empty());
    }
    EXPECT_TRUE(UniversalSearchResults::empty().isEmpty());
    EXPECT_EQ(UniversalSearchResults::empty().totalCount(), 0);
}

TEST_F(UniversalSearchTest, FreeTextSearchesEveryGroup)
{
    const UniversalSearchResults results = search.execute(QStringLiteral("CELL"), 20);
    EXPECT_EQ(results.query.text, QStringLiteral("CELL"));
    // Mitosis is linked to Biology, whose cards match, but the link does not make the note itself
    // a hit.
    EXPECT_EQ(results.notes, QList<StudyNoteSummary>{plainNote});
    EXPECT_EQ(questions(results), (QList<QString>{"Cells divide", "What is a cell?", "Cell voltage"}));
    const UniversalSearchCardHit &first = results.cards.first();
    EXPECT_EQ(first.cardID, biology.cards.first().id);
    EXPECT_EQ(first.deckID, biology.id);
    EXPECT_EQ(first.deckTitle, QStringLiteral("Biology"));
    EXPECT_EQ(first.answerText, QStringLiteral("answer"));
    ASSERT_EQ(results.decks.size(), 1); // the subtitle counts
    EXPECT_EQ(results.decks.first().id, chemistry.id);
    ASSERT_EQ(results.folders.size(), 1);
    // Biology lies in this folder, yet a folder hit does not carry its decks.
    EXPECT_TRUE(results.folders.first().decks.isEmpty());
    EXPECT_EQ(results.totalCount(), 1 + 3 + 1 + 1);
}

// Capital sigma has two small forms: σ inside a word and ς at its end. Lower-casing ΟΔΟΣ letter by
// letter gives οδοσ, which differs from the written οδος, so both sides have to be brought to one
// form before they are compared.
TEST_F(UniversalSearchTest, GreekFinalSigmaMatchesEitherCase)
{
    addDeck(QStringLiteral("ΛΕΞΕΙΣ"), {"η οδος", "ΛΟΓΟΣ"});
    const StudyNoteSummary greekNote = note("Ο ΛΟΓΟΣ", {"οδος"});
    // The new list replaces the earlier one, so the notes from SetUp have to be named again.
    notes->setSummaries({linkedNote, plainNote, greekNote});
    struct Row {
        const char *query;
        QList<QString> cards;
        qsizetype decks;
        qsizetype notes;
    } const rows[] = {
        {"ΟΔΟΣ", {QStringLiteral("η οδος")}, 0, 1}, // the note by its tag
        {"λογος", {QStringLiteral("ΛΟΓΟΣ")}, 0, 1}, // the note by its title
        {"λεξεις", {}, 1, 0},
        {"deck:λεξεις οδος", {QStringLiteral("η οδος")}, 0, 0},
        {"tag:ΟΔΟΣ", {}, 0, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.query);
        const UniversalSearchResults results = search.execute(QString::fromUtf8(row.query), 20);
        EXPECT_EQ(questions(results), row.cards);
        EXPECT_EQ(results.decks.size(), row.decks);
        EXPECT_EQ(results.notes.size(), row.notes);
    }
}

TEST_F(UniversalSearchTest, DeckFiltersNarrowOnlyTheCards)
{
    // With a filter but no free words there is nothing to search the library for, so cards, decks
    // and folders stay empty, while notes are listed by the filter alone.
    const UniversalSearchResults onlyFilter = search.execute(QStringLiteral("deck:biology"), 20);
    EXPECT_EQ(onlyFilter.notes, QList<StudyNoteSummary>{linkedNote});
    EXPECT_TRUE(onlyFilter.cards.isEmpty() && onlyFilter.decks.isEmpty() && onlyFilter.folders.isEmpty());

    const UniversalSearchResults narrowed = search.execute(QStringLiteral("deck:BIO deck:chem cell"), 20);
    // With two deck filters the first one decides for the cards: Biology's two hits come back, and
    // Cell voltage from Chemistry does not.
    EXPECT_EQ(questions(narrowed), (QList<QString>{"Cells divide", "What is a cell?"}));
    EXPECT_EQ(narrowed.decks.size(), 1); // Chemistry, by its subtitle
    EXPECT_TRUE(narrowed.notes.isEmpty()); // the deck filter passes only linked notes, none says cell

    // Any note field filter leaves the library groups empty.
    const UniversalSearchResults notesOnly = search.execute(QStringLiteral("status:new cell"), 20);
    EXPECT_EQ(notesOnly.notes, QList<StudyNoteSummary>{plainNote});
    EXPECT_TRUE(notesOnly.cards.isEmpty() && notesOnly.decks.isEmpty() && notesOnly.folders.isEmpty());
}

TEST_F(UniversalSearchTest, TagsFindCardsAndArchivedContentStaysHidden)
{
    // Neither Q nor A contains membr, so the single hit below must come from the tag.
    Flashcard tagged = card(chemistry.id, CardType::basic, {"Q"}, {"A"});
    tagged.addTag(CardTag::make(QUuid::createUuid(), QStringLiteral("Membrane")));
    library->createFlashcard(tagged);
    EXPECT_EQ(search.execute(QStringLiteral("membr"), 20).cards.size(), 1);

    // Biology itself is not archived. Its cards disappear because the folder it lies in is, while
    // Chemistry is archived directly. Notes do not depend on either.
    library->archiveFolder(cellsFolder.id, QDateTime::currentDateTimeUtc());
    library->archiveDeck(chemistry.id, QDateTime::currentDateTimeUtc());
    const UniversalSearchResults results = search.execute(QStringLiteral("cell"), 20);
    EXPECT_TRUE(results.cards.isEmpty());
    EXPECT_TRUE(results.decks.isEmpty());
    EXPECT_TRUE(results.folders.isEmpty());
    EXPECT_EQ(results.notes.size(), 1);
}

TEST_F(UniversalSearchTest, LimitsCapEveryGroupInSourceOrder)
{
    // The title does not contain cell, so this deck adds cards without adding a hit to the group
    // of decks.
    const Deck big = addDeck(QStringLiteral("Big"), {});
    QList<QString> expected{"Cells divide", "What is a cell?", "Cell voltage"};
    for (int i = 0; i < 30; ++i) {
        const QString front = QStringLiteral("cell %1").arg(i);
        // The pointer from constData is valid only until the end of this statement, since the byte
        // array behind it is a temporary.
        library->createFlashcard(card(big.id, CardType::basic, {front.toUtf8().constData()}, {"A"}));
        expected.append(front);
    }
    // The two older decks supply 3 hits, so the limit of 20 leaves room for 17 from Big, cell 0 to
    // cell 16.
    EXPECT_EQ(questions(search.execute(QStringLiteral("cell"), 20)), expected.mid(0, 20));
    EXPECT_EQ(search.execute(QStringLiteral("cell"), 1000).cards.size(), 33);
    // The limit applies to each group separately: one note, one card, one deck and one folder make
    // 4.
    EXPECT_EQ(search.execute(QStringLiteral("cell"), 1).totalCount(), 4);
    // Zero and negative limits give no hits but are not treated as an empty query: the parsed text
    // is still returned.
    for (qsizetype limit : {qsizetype(0), qsizetype(-5)}) {
        const UniversalSearchResults none = search.execute(QStringLiteral("cell"), limit);
        EXPECT_TRUE(none.isEmpty());
        EXPECT_EQ(none.query.text, QStringLiteral("cell"));
    }
}

TEST_F(UniversalSearchTest, CancelledWalkReturnsTheHitsSoFar)
{
    auto stopping = std::make_shared<StoppingDeckRepository>(library);
    const UniversalSearchUseCase cancellable{stopping, notes};

    // Stopped before the walk: no cards, the cheap groups still answer.
    std::stop_source early;
    early.request_stop();
    const UniversalSearchResults stopped = cancellable.execute(QStringLiteral("cell"), 20, early.get_token());
    EXPECT_TRUE(stopped.cards.isEmpty());
    // The stop is checked before a deck is loaded, not just between cards.
    EXPECT_TRUE(stopping->loadedDecks.isEmpty());
    EXPECT_EQ(stopped.decks.size(), 1);
    EXPECT_EQ(stopped.notes.size(), 1);

    // Stopped while the second deck loads: its cards are not looked at.
    stopping->stopAtDeck = chemistry.id;
    // The source has not been stopped yet, because the earlier call used another token and loaded
    // no deck. Biology is searched in full, then the load of Chemistry triggers the stop, and Cell
    // voltage is missing although its deck was loaded.
    const UniversalSearchResults partial =
        cancellable.execute(QStringLiteral("cell"), 20, stopping->source.get_token());
    EXPECT_EQ(questions(partial), (QList<QString>{"Cells divide", "What is a cell?"}));
}

// Whole queries with their field filters, through the search as the palette calls it: each group as
// the filters leave it, with the card texts read from the decks and again from the index filled then.
TEST_F(UniversalSearchTest, FieldFiltersOverWholeQueries)
{
    // The two sets of properties differ in each field the rows use, so a filter picks one note or
    // the other. The second leaves its status at the default, so it answers to status new.
    StudyNoteProperties lecture;
    lecture.course = QStringLiteral("Linear Algebra");
    lecture.semester = QStringLiteral("WS 2024");
    lecture.topic = QStringLiteral("Eigenvalues");
    lecture.kind = StudyNoteKind::lecture;
    lecture.status = StudyNoteStatus::inProgress;
    lecture.examRelevance = StudyNoteExamRelevance::high;
    StudyNoteProperties summary;
    summary.course = QStringLiteral("Cell biology");
    summary.kind = StudyNoteKind::summary;
    summary.examRelevance = StudyNoteExamRelevance::low;
    // The tag is written with a hyphen here and with a space on the next note. Both contain exam,
    // but the value "# exam prep" fits just the second.
    const StudyNoteSummary matrices = note("Matrices", {"exam-prep", "linear"}, lecture, {}, "cells of a matrix");
    const StudyNoteSummary cellNotes = note("Cell notes", {"Exam prep"}, summary, {biology.id});
    notes->setSummaries({linkedNote, plainNote, matrices, cellNotes});
    // Neither side of the card mentions membrane, which separates a hit by free text on the tag
    // from the filter tag:membrane, which gives no cards.
    Flashcard membrane = card(chemistry.id, CardType::basic, {"Osmosis"}, {"water"});
    membrane.addTag(CardTag::make(QUuid::createUuid(), QStringLiteral("Membrane")));
    library->createFlashcard(membrane);

    // Results are compared by title and question text, in order, for notes and cards, and by
    // number for decks and folders.
    struct Row {
        const char *query;
        QList<QString> notes;
        QList<QString> cards;
        qsizetype decks;
        qsizetype folders;
    } const rows[] = {
        // Tags: the normalised value is contained in a note's tag; card tags are not filtered, and a
        // filter other than deck leaves cards, decks and folders out.
        {"tag:exam", {"Matrices", "Cell notes"}, {}, 0, 0},
        {"tag:#EXAM", {"Matrices", "Cell notes"}, {}, 0, 0},
        {"tag:\"# exam prep\"", {"Cell notes"}, {}, 0, 0},
        {"tag:prep cell", {"Matrices", "Cell notes"}, {}, 0, 0}, // the free word found in a preview, a title
        {"tag:membrane", {}, {}, 0, 0},
        {"membrane", {}, {"Osmosis"}, 0, 0}, // free text finds the card by its tag
        // Note properties, by each accepted name, in any letter case.
        {"course:algebra", {"Matrices"}, {}, 0, 0},
        {"COURSE:\"cell bio\"", {"Cell notes"}, {}, 0, 0},
        {"semester:ws term:2024", {"Matrices"}, {}, 0, 0},
        {"topic:eigen", {"Matrices"}, {}, 0, 0},
        {"type:lecture", {"Matrices"}, {}, 0, 0},
        {"Kind:summ", {"Cell notes"}, {}, 0, 0},
        {"status:progress", {"Matrices"}, {}, 0, 0},
        {"status:new", {"Mitosis", "Cells overview", "Cell notes"}, {}, 0, 0},
        {"exam:high", {"Matrices"}, {}, 0, 0},
        {"examrelevance:LOW", {"Cell notes"}, {}, 0, 0},
        {"exam:high course:biology", {}, {}, 0, 0}, // filters join by and
        {"type:lecture cells", {"Matrices"}, {}, 0, 0}, // the free words search the note too
        // Deck filters: notes linked to any deck; cards only from decks whose title holds the value.
        {"deck:zzz", {"Mitosis", "Cell notes"}, {}, 0, 0},
        {"deck:chem cell", {"Cell notes"}, {"Cell voltage"}, 1, 1},
        {"deck:bio deck:chem cell", {"Cell notes"}, {"Cells divide", "What is a cell?"}, 1, 1},
        // Not a filter: free text as typed.
        {"foo:bar", {}, {}, 0, 0},
        {"course:", {}, {}, 0, 0},
    };
    // The constant revision 1 tells the index that no deck has changed. That holds because the
    // library is left alone from here on; after an edit, the same revision would go on serving the
    // old texts.
    UniversalSearchUseCase indexed{library, notes, std::make_shared<UniversalSearchCardIndex>(),
                                   [](const QUuid &) { return std::optional<std::int64_t>(1); }};
    // The second use case appears twice on purpose: its first round fills the index and its second
    // finds the texts there. All three rounds must give the same results.
    for (const UniversalSearchUseCase *use : {&search, &indexed, &indexed}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(row.query);
            const UniversalSearchResults results = use->execute(QString::fromUtf8(row.query), 20);
            QList<QString> titles;
            for (const StudyNoteSummary &each : results.notes)
                titles.append(each.title);
            EXPECT_EQ(titles, row.notes);
            EXPECT_EQ(questions(results), row.cards);
            EXPECT_EQ(results.decks.size(), row.decks);
            EXPECT_EQ(results.folders.size(), row.folders);
        }
    }
}

TEST_F(UniversalSearchTest, DeckFilterLoadsOnlyMatchingDecks)
{
    auto stopping = std::make_shared<StoppingDeckRepository>(library);
    // No deck to stop at is set, so this repository serves only to record what is loaded.
    const UniversalSearchUseCase watched{stopping, notes};
    (void)watched.execute(QStringLiteral("deck:chem acid"), 20);
    // Biology is ruled out by its title alone, before its cards are read.
    EXPECT_EQ(stopping->loadedDecks, QList<QUuid>{chemistry.id});
    // The walk ends at the limit without loading further decks.
    stopping->loadedDecks.clear();
    // Biology's two cards already reach the limit of 2, so Chemistry, which holds a third hit, is
    // not loaded. Clearing the list first keeps the load from the previous search out of the
    // comparison.
    EXPECT_EQ(watched.execute(QStringLiteral("cell"), 2).cards.size(), 2);
    EXPECT_EQ(stopping->loadedDecks, QList<QUuid>{biology.id});
}

} // namespace
