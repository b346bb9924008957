/*
 * Covers two view models that look things up: one searches notes and decks by text, the other
 * lists the notes linked to a deck. Both can read directly or through a reader the test supplies.
 * HeldReads keeps such reads pending until finishOldest completes the oldest, so a test can change
 * the text or start another search in between and see which result is applied. The tasks are
 * started with QCoro::connect because the test bodies cannot await them.
 */
#include "ViewModels/Notes/DeckRelatedNotesViewModel.h"
#include "ViewModels/Notes/UniversalSearchViewModel.h"

#include "Library/InMemoryDeckRepository.h"
#include "LibraryViewModelFixtures.h"
#include "Notes/StudyNoteRepository.h"
#include "SignalCounter.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>

namespace tavrel {
namespace {

using library_fixtures::HeldReads;
using signal_testing::SignalCounter;

// Each call draws a new ID, so notes stay distinct even with equal titles. The update time is the
// same for all, which puts no note ahead by date.
StudyNoteSummary searchableNote(const QString &title, QList<QUuid> linkedDeckIDs = {})
{
    StudyNoteSummary summary;
    summary.id = QUuid::createUuid();
    summary.title = title;
    summary.updatedAt = QDateTime::fromString(QStringLiteral("2026-05-04T10:00:00.000Z"), Qt::ISODateWithMs);
    summary.linkedDeckIDs = std::move(linkedDeckIDs);
    return summary;
}

class UniversalSearchViewModelTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryDeckRepository> decks = std::make_shared<InMemoryDeckRepository>();
    std::shared_ptr<InMemoryStudyNoteRepository> notes = std::make_shared<InMemoryStudyNoteRepository>();

    // Without an argument the off-main function is empty, which is enough for tests that only call
    // searchNow().
    [[nodiscard]] std::unique_ptr<UniversalSearchViewModel> makeSearch(UniversalSearchViewModel::OffMainSearch offMain = {})
    {
        return std::make_unique<UniversalSearchViewModel>(UniversalSearchUseCase(decks, notes), std::move(offMain));
    }
};

TEST_F(UniversalSearchViewModelTest, SynchronousSearchesCapEachListAndReportNoHits)
{
    QList<StudyNoteSummary> many;
    // 30 notes and 25 decks match the term, both more than the cap of 20, so each list has to be
    // cut separately.
    for (int index = 0; index < 30; ++index)
        many.append(searchableNote(QStringLiteral("Algebra %1").arg(index)));
    notes->setSummaries(many);
    for (int index = 0; index < 25; ++index)
        decks->createDeck(library_fixtures::deckTitled(QStringLiteral("Algebra deck %1").arg(index)));
    auto search = makeSearch();

    // Outer spaces and case do not matter: this finds "Algebra 0" and the rest.
    search->setTerm(QStringLiteral("  algebra "));
    search->searchNow();
    EXPECT_FALSE(search->isSearching());
    EXPECT_EQ(search->results().notes.size(), 20);
    EXPECT_EQ(search->results().decks.size(), 20);
    EXPECT_FALSE(search->showsNoResults());

    // The prefix is read as a filter on the course field and not as text to look for.
    search->setTerm(QStringLiteral("course:algebra"));
    search->searchNow();
    ASSERT_EQ(search->activeFilters().size(), 1);
    EXPECT_EQ(search->activeFilters()[0].field, UniversalSearchFilter::Field::course);

    search->setTerm(QStringLiteral("zebra"));
    search->searchNow();
    EXPECT_TRUE(search->results().isEmpty());
    EXPECT_TRUE(search->showsNoResults());

    // A blank term clears the results but does not count as a search without hits.
    search->setTerm(QStringLiteral("   "));
    search->searchNow();
    EXPECT_EQ(search->results(), UniversalSearchResults::empty());
    EXPECT_FALSE(search->showsNoResults());

    search->setTerm(QStringLiteral("algebra"));
    search->searchNow();
    search->clear();
    EXPECT_EQ(search->term(), QString());
    EXPECT_EQ(search->results(), UniversalSearchResults::empty());
}

TEST_F(UniversalSearchViewModelTest, OffMainResultsApplyOnlyForTheCurrentTextAndNewestSearch)
{
    notes->setSummaries({searchableNote(QStringLiteral("Cells")), searchableNote(QStringLiteral("Cellar"))});
    QList<QString> searchedTexts;
    // Read when a held search finishes, not when it starts, so the test sets it right before each
    // finishOldest().
    QString answerFor;
    HeldReads<UniversalSearchResults> reads(
        [&] { return UniversalSearchUseCase(decks, notes).execute(answerFor, 20); });
    auto search = makeSearch([&](QString text) {
        searchedTexts.append(text);
        return reads.reader()();
    });

    // The text changed before the result came: dropped, and the busy state stays with the newer search.
    search->setTerm(QStringLiteral(" cell "));
    QCoro::connect(search->runSearch(), search.get(), [] {});
    EXPECT_TRUE(search->isSearching());
    EXPECT_FALSE(search->showsNoResults());
    search->setTerm(QStringLiteral("cells"));
    QCoro::connect(search->runSearch(), search.get(), [] {});
    // The function receives the text as typed, with its spaces.
    EXPECT_EQ(searchedTexts, (QList<QString>{QStringLiteral(" cell "), QStringLiteral("cells")}));
    // "cell" matches both notes, so empty results show that this answer was dropped and not that
    // it found nothing.
    answerFor = QStringLiteral("cell");
    reads.finishOldest();
    EXPECT_TRUE(search->results().isEmpty());
    EXPECT_TRUE(search->isSearching());
    answerFor = QStringLiteral("cells");
    reads.finishOldest();
    // "cells" matches "Cells" but not "Cellar".
    EXPECT_EQ(search->results().notes.size(), 1);
    EXPECT_FALSE(search->isSearching());

    // A synchronous search while one runs elsewhere drops that one's result.
    search->setTerm(QStringLiteral("cel"));
    QCoro::connect(search->runSearch(), search.get(), [] {});
    search->searchNow();
    EXPECT_EQ(search->results().notes.size(), 2);
    EXPECT_FALSE(search->isSearching());
    // The term is still "cel", so comparing texts would let this late answer through. It is
    // dropped because searchNow() was the newer search; if applied, it would replace the two hits
    // with none.
    answerFor = QStringLiteral("zebra");
    reads.finishOldest();
    EXPECT_EQ(search->results().notes.size(), 2);
    EXPECT_FALSE(search->isSearching());

    // An abandoned search leaves the results and ends its busy state.
    HeldReads<UniversalSearchResults> abandoned([] { return std::nullopt; });
    auto other = makeSearch([&](QString) { return abandoned.reader()(); });
    other->setTerm(QStringLiteral("cells"));
    QCoro::connect(other->runSearch(), other.get(), [] {});
    abandoned.finishOldest();
    EXPECT_FALSE(other->isSearching());
    EXPECT_EQ(other->results(), UniversalSearchResults::empty());
}

TEST_F(UniversalSearchViewModelTest, RelatedNotesAreTheNotesLinkedToTheDeck)
{
    const QUuid biology = QUuid::createUuid();
    const QUuid chemistry = QUuid::createUuid();
    StudyNoteSummary both = searchableNote(QStringLiteral("Both"), {biology, chemistry});
    StudyNoteSummary mentions = searchableNote(QStringLiteral("Mentions"));
    // The preview names the deck in a link, but linkedDeckIDs stays empty. Only the stored IDs
    // count, so this note must not be listed.
    mentions.preview = QStringLiteral("See the [[Biology]] deck");
    notes->setSummaries({both, mentions, searchableNote(QStringLiteral("Chem"), {chemistry})});

    DeckRelatedNotesViewModel biologyNotes(biology, notes);
    // Construction reads nothing; the list fills with the first reload() or load().
    EXPECT_TRUE(biologyNotes.isEmpty());
    biologyNotes.reload();
    ASSERT_EQ(biologyNotes.notes().size(), 1);
    EXPECT_EQ(biologyNotes.notes()[0].id, both.id);
    DeckRelatedNotesViewModel chemistryNotes(chemistry, notes);
    // With no reader supplied, the load is complete when connect returns, so the result can be
    // checked at once.
    QCoro::connect(chemistryNotes.load(), &chemistryNotes, [] {});
    EXPECT_EQ(chemistryNotes.notes().size(), 2);

    HeldReads<QList<StudyNoteSummary>> reads([&] { return notes->summaries(biology); });
    DeckRelatedNotesViewModel offMain(biology, notes, reads.reader());
    SignalCounter published(&offMain, &DeckRelatedNotesViewModel::notesChanged);
    QCoro::connect(offMain.load(), &offMain, [] {});
    reads.finishOldest();
    EXPECT_EQ(published.count(), 1);
    // The second load brings the same notes, so no further change is signalled and the list is
    // kept.
    QCoro::connect(offMain.load(), &offMain, [] {});
    reads.finishOldest();
    EXPECT_EQ(published.count(), 1);
    EXPECT_FALSE(offMain.isEmpty());
}

} // namespace
} // namespace tavrel
