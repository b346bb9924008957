// A review session's view model over the in-memory library, stores and history, with the real engine
// planning the questions and scheduling the ratings.

#include "CardContent/CardContentDocument.h"
#include "CardContent/ImageStorage.h"
#include "Engine/BridgedLearningEngine.h"
#include "Engine/BridgedReviewScheduler.h"
#include "Foundation/DateProvider.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "LearningHistory/UseCases/SubmitReviewRatingUseCase.h"
#include "Library/InMemoryDeckRepository.h"
#include "Progress/InMemoryProgressRepository.h"
#include "Progress/StudyActivity.h"
#include "Study/RatingIntervalHint.h"
#include "Study/ResumableSessionStore.h"
#include "Study/StudySettingsStore.h"
#include "Study/UseCases/LearningEngineUseCases.h"
#include "TestValues.h"
#include "TwoStepRating.h"
#include "ViewModels/Study/StudyCardText.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include <gtest/gtest.h>

#include "SignalCounter.h"

#include <stdexcept>

using namespace tavrel;
using tavrel::testing::kReferenceNow;

// Test helpers live outside an anonymous namespace: unity batches include this file, and GCC
// refuses fixtures of anonymous types there.

static CardContentDocument sessionTextDocument(const QString &front, const QString &back)
{
    CardSide frontSide;
    frontSide.blocks.push_back(CardContentBlock::text(front));
    CardSide backSide;
    backSide.blocks.push_back(CardContentBlock::text(back));
    // Going through the legacy sides gives the document form that cards store, so the helpers need
    // not build its sides themselves.
    return CardContentDocument::fromLegacySides(frontSide, backSide);
}

// Every card gets a fresh id, so two cards with the same text are still different cards. Options
// are empty by default, which is also how the tests build a multiple-choice card that has none.
static Flashcard sessionCard(const QUuid &deckID, CardType type, const QString &front, const QString &back,
                      QList<AnswerOption> options = {})
{
    return Flashcard::make(QUuid::createUuid(), deckID, std::nullopt, 0, CardDirection::forward, {}, std::nullopt, type,
                           sessionTextDocument(front, back), std::move(options));
}

// A card whose front and back hold one image each (and a text block).
static Flashcard sessionImageCard(const QUuid &deckID, const QString &front, const QUuid &frontImage,
                                  const QUuid &backImage)
{
    // The basic card already has a text block on each side and the images are appended after it.
    // On both sides the image is therefore block 1, the index the image tests read.
    Flashcard card = sessionCard(deckID, CardType::basic, front, QStringLiteral("Back"));
    ImageBlock frontBlock;
    frontBlock.attachmentID = frontImage;
    ImageBlock backBlock;
    backBlock.attachmentID = backImage;
    card.document.front.blocks.push_back({QUuid::createUuid(), BlockKind::image(frontBlock)});
    card.document.back.blocks.push_back({QUuid::createUuid(), BlockKind::image(backBlock)});
    return card;
}

// An absent list, filter set or preset means that the launch does not restrict or override that
// part of the session. This is why the card list is an optional: an empty list and no list are
// different inputs.
static StudySessionViewModel::Launch sessionLaunch(const QUuid &deckID, bool resume = false,
                                            std::optional<QList<QUuid>> cardIDs = std::nullopt,
                                            std::optional<std::set<ReviewFilter>> filters = std::nullopt,
                                            std::optional<StudyPreset> presetOverride = std::nullopt)
{
    StudySessionViewModel::Launch launch;
    launch.deckId = deckID;
    launch.filters = std::move(filters);
    launch.resume = resume;
    launch.cardIDs = std::move(cardIDs);
    launch.presetOverride = presetOverride;
    return launch;
}

// The settings store whose saves can be made to fail.
class FlakyStudySettingsStore final : public StudySettingsStore {
public:
    [[nodiscard]] StudySessionSettings loadStudySettings() const override { return inner.loadStudySettings(); }
    void saveStudySettings(const StudySessionSettings &settings) override
    {
        // Throwing before the inner store is reached keeps the old settings intact, so a test can
        // tell a failed save from a partial one.
        if (failSaves)
            throw std::runtime_error("disk full");
        inner.saveStudySettings(settings);
    }

    // Arrangement code writes to this store directly and so is not affected by failSaves.
    InMemoryStudySettingsStore inner;
    bool failSaves = false;
};

// The stores belong to the fixture and not to a session, so what one view model writes is there
// for the next one. The tests for pausing, resuming and studying ahead depend on that.
struct StudySessionFixture : ::testing::Test {
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(kReferenceNow);
    std::shared_ptr<InMemoryDeckRepository> library =
        std::make_shared<InMemoryDeckRepository>([c = clock] { return c->now(); });
    std::shared_ptr<FlakyStudySettingsStore> settings = std::make_shared<FlakyStudySettingsStore>();
    std::shared_ptr<InMemoryResumableSessionStore> paused = std::make_shared<InMemoryResumableSessionStore>();
    std::shared_ptr<InMemoryProgressRepository> progress = std::make_shared<InMemoryProgressRepository>(
        library, clock, LocalProgressCalendar(QTimeZone::utc()));
    std::shared_ptr<InMemoryLearningHistoryStore> history = std::make_shared<InMemoryLearningHistoryStore>();
    std::shared_ptr<BridgedLearningEngine> engine = std::make_shared<BridgedLearningEngine>();
    std::shared_ptr<InMemoryImageStorage> images = std::make_shared<InMemoryImageStorage>();
    // Today's study-plan day of a deck; none unless a test sets it.
    std::function<std::optional<StudyPlanDay>(const QUuid &deckID)> planQueue;
    // The write hooks read these flags at each write, so a test can turn a failure on and off
    // while a session is open.
    bool ratingsFail = false;
    bool practiceFails = false;
    int sessionsEnded = 0;
    QUuid deckID = QUuid::createUuid();
    QList<Flashcard> cards;

    // SM-2 is the default scheduler here, so the interval hints expected of a plain deck are
    // SM-2's; a test that wants FSRS-6 has to pass it.
    void addDeck(QList<Flashcard> deckCards, SchedulerDescriptor scheduler = SchedulerDescriptor::sm2v1())
    {
        // This copy keeps the ids and the order in which the cards were added. Ratings do not
        // update it: for a card's current review state, ask the library.
        cards = deckCards;
        library->createDeckWithCards(Deck::full(deckID, std::nullopt, QStringLiteral("Physiology"), QString(),
                                                QStringLiteral("heart"), DeckAccent::red, std::move(scheduler),
                                                std::nullopt, {}),
                                     deckCards);
    }

    // Cards are numbered from zero, so a deck of three has the fronts Q0, Q1 and Q2 with the backs
    // A0, A1 and A2.
    void addBasicDeck(int count)
    {
        QList<Flashcard> deckCards;
        for (int i = 0; i < count; ++i)
            deckCards.push_back(sessionCard(deckID, CardType::basic, QStringLiteral("Q%1").arg(i),
                                            QStringLiteral("A%1").arg(i)));
        addDeck(deckCards);
    }

    // Loads the settings first and changes only the preset, so options stored earlier by the same
    // test are kept.
    void usePreset(StudyPreset preset)
    {
        StudySessionSettings stored = settings->loadStudySettings();
        stored.preset = preset;
        settings->inner.saveStudySettings(stored);
    }

    std::unique_ptr<StudySessionViewModel> makeSession()
    {
        return makeSession(sessionLaunch(deckID));
    }

    // Builds every session over the same stores. The hooks capture the fixture, which owns both
    // the library and the history, and they are set again on each call with the same behaviour.
    std::unique_ptr<StudySessionViewModel> makeSession(StudySessionViewModel::Launch launch)
    {
        StudySessionViewModel::Dependencies deps;
        deps.deckRepository = library;
        deps.dateProvider = clock;
        deps.settingsStore = settings;
        deps.resumableSessionStore = paused;
        deps.progressRepository = progress;
        deps.imageStorage = images;
        deps.engine = engine;
        // The function is copied at this point, so a test has to set planQueue before it makes the
        // session.
        deps.todayPlanQueue = planQueue;
        // A failing rating stores nothing; a failing practice answer is not in the history.
        library->setWriteHook([this](QStringView operation) {
            // Only this operation is stopped. Other library writes pass even while ratingsFail is
            // set.
            if (ratingsFail && operation == u"updateSchedulerState")
                throw std::runtime_error("disk full");
        });
        history->setWriteHook([this](QStringView operation) {
            if (practiceFails && operation == u"appendPracticeAttempt")
                throw std::runtime_error("history unavailable");
        });
        deps.submitRating.emplace(
            tavrel::testing::twoStepRating(library, std::make_shared<BridgedReviewScheduler>(), clock, history));
        deps.recordPracticeAnswer.emplace(engine, history);
        deps.recordStudyActivity.emplace(progress, clock);
        deps.onSessionEnded = [this] { ++sessionsEnded; };
        return std::make_unique<StudySessionViewModel>(std::move(launch), std::move(deps));
    }
};


TEST(StudyCardText, ATypedClozeAnswerIsItsDeletionsInOrder)
{
    const QUuid deck = QUuid::createUuid();
    const Flashcard cloze = sessionCard(deck, CardType::cloze,
                                        QStringLiteral("The {{c1::heart}} pumps {{c2::blood::fluid}}"),
                                        QStringLiteral("Circulation"));
    // The text after the second pair of colons is a hint and not part of the answer, so c2
    // contributes "blood" and not "fluid". The card's back plays no part in the expected answer.
    EXPECT_EQ(expectedTypedAnswer(cloze), QStringLiteral("heart, blood"));
    // Case and surrounding white space, including a line break, do not count against the learner.
    EXPECT_TRUE(typedAnswerMatches(QStringLiteral("  Heart, BLOOD \n"), expectedTypedAnswer(cloze)));
    EXPECT_FALSE(typedAnswerMatches(QStringLiteral("Circulation"), expectedTypedAnswer(cloze)));

    const Flashcard typed = sessionCard(deck, CardType::typedAnswer, QStringLiteral("Capital of France?"),
                                        QStringLiteral("Paris"));
    EXPECT_EQ(expectedTypedAnswer(typed), QStringLiteral("Paris"));
    // Accents are ignored as well: "pàris" matches "Paris". Case folding has to work beyond ASCII
    // too, as the pair ÉLAN and élan shows.
    EXPECT_TRUE(typedAnswerMatches(tavrel::testing::u8("pàris"), QStringLiteral("Paris")));
    EXPECT_TRUE(typedAnswerMatches(tavrel::testing::u8("ÉLAN"), tavrel::testing::u8("élan")));
    EXPECT_FALSE(typedAnswerMatches(QStringLiteral("Lyon"), QStringLiteral("Paris")));
}

TEST(StudyCardText, SidesBecomeStudyBlocksWithImagesLoadedOnlyWhenAsked)
{
    CardSideDocument side;
    const QUuid present = QUuid::createUuid();
    const QUuid missing = QUuid::createUuid();
    FormulaBlock formula;
    formula.latex = QStringLiteral("x^2");
    ImageBlock presentImage;
    presentImage.attachmentID = present;
    ImageBlock missingImage;
    missingImage.attachmentID = missing;
    side.blocks.push_back({QUuid::createUuid(), BlockKind::formula(formula)});
    side.blocks.push_back({QUuid::createUuid(), BlockKind::image(presentImage)});
    side.blocks.push_back({QUuid::createUuid(), BlockKind::image(missingImage)});
    side.blocks.push_back({QUuid::createUuid(), BlockKind::divider()});

    // Without a loader an image block has neither data nor a failure mark. "Not asked for" must
    // stay distinguishable from "asked for and not found".
    const QList<StudyBlock> unloaded = studyBlocks(side, {});
    ASSERT_EQ(unloaded.size(), 4);
    EXPECT_EQ(unloaded[0], StudyBlock::makeFormula(QStringLiteral("x^2")));
    EXPECT_EQ(unloaded[0].id(), QStringLiteral("formula:x^2"));
    EXPECT_EQ(unloaded[1].kind, StudyBlock::Kind::image);
    EXPECT_FALSE(unloaded[1].data.has_value());
    EXPECT_FALSE(unloaded[1].failed);
    // The divider becomes a text block instead of being dropped, so four document blocks still
    // give four study blocks at the same positions.
    EXPECT_EQ(unloaded[3].kind, StudyBlock::Kind::text);

    const QList<StudyBlock> loaded = studyBlocks(side, [&](const QString &reference) -> std::optional<QByteArray> {
        // Parsing the reference back into an id makes the comparison independent of letter case
        // and braces.
        if (QUuid(reference) == present)
            return QByteArray("png");
        return std::nullopt;
    });
    EXPECT_EQ(loaded[1].data, QByteArray("png"));
    EXPECT_FALSE(loaded[1].failed);
    EXPECT_FALSE(loaded[2].data.has_value());
    // The loader was asked and returned nothing, which marks this one block as failed and leaves
    // its neighbours alone.
    EXPECT_TRUE(loaded[2].failed);
    // The block's id is built from the attachment id in upper case without braces, so it can be
    // formed whether or not the image could be loaded.
    EXPECT_EQ(loaded[2].id(), QStringLiteral("image:") + missing.toString(QUuid::WithoutBraces).toUpper());

    QList<QUuid> ids;
    appendImageAttachmentIDs(side, ids);
    // The second call passes the same side and list again. The result must still be two ids in the
    // order they first appeared, as callers gather several sides into one list.
    appendImageAttachmentIDs(side, ids);
    EXPECT_EQ(ids, (QList<QUuid>{present, missing}));
}

TEST_F(StudySessionFixture, AFailedRatingKeepsItsCardUntilItIsSaved)
{
    addBasicDeck(2);
    auto session = makeSession();
    ASSERT_EQ(session->cardCount(), 2);
    const QUuid first = session->currentCard()->id;
    session->reveal();
    ASSERT_TRUE(session->isRevealed());

    ratingsFail = true;
    // No commit scheduler is set here, so the rating is stored inside rate() and its failure is
    // known when the call returns. The card stays revealed, which lets the learner rate again
    // without showing the answer a second time.
    session->rate(ReviewRating::good);
    EXPECT_EQ(session->index(), 0);
    EXPECT_EQ(session->currentCard()->id, first);
    EXPECT_TRUE(session->isRevealed());
    EXPECT_EQ(session->failureMessage(),
              QStringLiteral("This rating couldn't be saved. The card stays here so your review history stays complete."));
    // The paused session must not run ahead of the history: with no rating stored there is no
    // progress to resume.
    EXPECT_FALSE(paused->current.has_value());

    ratingsFail = false;
    session->rate(ReviewRating::good);
    EXPECT_EQ(session->index(), 1);
    EXPECT_FALSE(session->failureMessage().has_value());
    EXPECT_FALSE(session->isRevealed());
    // The stored rating moves the session on and saves the paused state in the same call, with one
    // card completed and under the running session's id.
    ASSERT_TRUE(paused->current.has_value());
    EXPECT_EQ(paused->current->completedCount, 1);
    EXPECT_EQ(paused->current->sessionID, session->sessionID());
}

TEST_F(StudySessionFixture, FinishingRecordsTheActivityClearsThePausedSessionAndSummarises)
{
    addBasicDeck(3);
    auto session = makeSession();
    tavrel::signal_testing::SignalCounter finished(session.get(), &StudySessionViewModel::isFinishedChanged);
    const ReviewRating ratings[] = {ReviewRating::good, ReviewRating::again, ReviewRating::easy};
    for (ReviewRating rating : ratings) {
        session->reveal();
        session->rate(rating);
        // The clock moves on fifteen seconds after every card, so the ratings do not share one
        // instant and the session has a length to record.
        clock->advance(15);
    }
    ASSERT_TRUE(session->isFinished());
    EXPECT_EQ(finished.count(), 1);
    // A finished session stands one past its last card: index 3 of 3 cards. There is then no
    // current card, and the blocks and the fraction must cope with that position.
    EXPECT_EQ(session->index(), 3);
    EXPECT_DOUBLE_EQ(session->progressFraction(), 1.0);
    EXPECT_TRUE(session->frontBlocks().isEmpty());
    EXPECT_FALSE(session->currentCard().has_value());
    EXPECT_FALSE(paused->current.has_value());
    EXPECT_EQ(sessionsEnded, 1);
    ASSERT_FALSE(progress->storedActivity().isEmpty());

    const StudySummary summary = *session->summary();
    EXPECT_EQ(summary.deckTitle, QStringLiteral("Physiology"));
    EXPECT_EQ(summary.reviewedCount, 3);
    ASSERT_EQ(summary.ratingCounts.size(), 4u);
    // The counts follow the order again, hard, good, easy and include ratings that were not given.
    // The three ratings here yield 1, 0, 1 and 1, so index 1 holds a zero for "hard".
    EXPECT_EQ(summary.ratingCounts[0], (StudySummary::RatingCount{ReviewRating::again, 1}));
    EXPECT_EQ(summary.ratingCounts[1], (StudySummary::RatingCount{ReviewRating::hard, 0}));
    EXPECT_EQ(summary.ratingCounts[3], (StudySummary::RatingCount{ReviewRating::easy, 1}));
    // "Good" and "easy" push their cards into the future; the earliest of them is the next review.
    ASSERT_TRUE(summary.nextDueDate.has_value());
    EXPECT_GT(*summary.nextDueDate, kReferenceNow);
    EXPECT_LE(summary.dueNextCount, 1);
    EXPECT_EQ(summary.incorrectCount, 1);
    EXPECT_TRUE(summary.isFirstSessionOfDay);
    EXPECT_TRUE(session->hasIncorrectCards());

    // Only the second card was rated "again", so the follow-up session consists of that card
    // alone. It starts within the same view model, which must leave its finished state.
    session->studyIncorrectCards();
    EXPECT_FALSE(session->isFinished());
    EXPECT_EQ(session->cardCount(), 1);
    EXPECT_EQ(session->currentCard()->id, cards[1].id);
}

TEST_F(StudySessionFixture, RepeatsOfWrongAnswersComeBackAtTheEndOnce)
{
    addBasicDeck(2);
    StudySessionSettings stored = settings->loadStudySettings();
    stored.repeatIncorrect = true;
    settings->inner.saveStudySettings(stored);
    auto session = makeSession();
    const QUuid first = session->currentCard()->id;
    session->reveal();
    session->rate(ReviewRating::again);
    // With cards A and B, "again" on A makes the queue A, B, A. After B the first card is shown
    // once more, and a second "again" there makes it A, B, A, A: one more turn, counting those
    // already taken.
    EXPECT_EQ(session->cardCount(), 3);
    session->reveal();
    session->rate(ReviewRating::good);
    EXPECT_EQ(session->currentCard()->id, first);
    session->reveal();
    session->rate(ReviewRating::again);
    // Still waiting once at the end, not twice.
    EXPECT_EQ(session->cardCount(), 4);
}

TEST_F(StudySessionFixture, APracticeClozeIsJudgedAgainstItsDeletions)
{
    addDeck({sessionCard(deckID, CardType::cloze, QStringLiteral("The {{c1::heart}} pumps {{c2::blood}}"),
                         QStringLiteral("Circulation")),
             sessionCard(deckID, CardType::cloze, QStringLiteral("{{c1::Insulin}} lowers glucose"),
                         QStringLiteral("Pancreas"))});
    // The test preset asks every cloze as a typed question.
    usePreset(StudyPreset::test);
    auto session = makeSession();
    ASSERT_EQ(session->cardCount(), 2);
    ASSERT_TRUE(session->isTypedAnswerQuestion());
    // The front keeps its deletions hidden.
    ASSERT_FALSE(session->frontBlocks().isEmpty());
    // Looking for the deletion in the front's text catches a question that gives away its own
    // answer.
    EXPECT_FALSE(session->frontBlocks().front().value.contains(QStringLiteral("heart")));

    const QUuid firstID = session->currentCard()->id;
    // The answer is chosen by the id of the card shown, so the test does not depend on the order
    // in which the session asks the two cards.
    const QString firstAnswer = firstID == cards[0].id ? QStringLiteral("heart, blood") : QStringLiteral("insulin");
    // Blanks alone are not an answer: checking them records nothing and keeps the card.
    session->setTypedAnswer(QStringLiteral("   "));
    session->checkTypedAnswer();
    EXPECT_EQ(session->index(), 0);

    practiceFails = true;
    session->setTypedAnswer(firstAnswer);
    session->checkTypedAnswer();
    EXPECT_EQ(session->index(), 0);
    EXPECT_EQ(session->failureMessage(), QStringLiteral("This answer couldn't be saved. The card stays here so your "
                                                        "practice history stays complete."));

    practiceFails = false;
    // The typed text is not set again before this retry, so a failed recording must have left it
    // in place. Once the answer is recorded the field is emptied for the next card.
    session->checkTypedAnswer();
    EXPECT_EQ(session->index(), 1);
    EXPECT_TRUE(session->typedAnswer().isEmpty());
    // This is the back of one card and a deletion of neither, so it is wrong whichever card is
    // shown second. A judge that compared with the back could accept it.
    session->setTypedAnswer(QStringLiteral("Circulation"));
    session->checkTypedAnswer();
    ASSERT_TRUE(session->isFinished());
    EXPECT_EQ(session->summary()->answeredCount, 2);
    EXPECT_EQ(session->summary()->correctCount, 1);
    // Practice answers are counted as answered and correct, not as reviews, because no card was
    // rated. The failed attempt left nothing behind, so the history holds two entries for two
    // cards.
    EXPECT_EQ(session->summary()->reviewedCount, 0);
    EXPECT_EQ(history->practiceAttempts(std::nullopt).size(), 2u);
}

// Typed in practice, a cloze of two blanks counts right only with both blanks, with or without a
// space after the comma; the first blank alone is a wrong answer, which is why the question says so.
TEST_F(StudySessionFixture, APracticeClozeOfSeveralBlanksIsAnsweredBlankByBlank)
{
    const QString text = QStringLiteral("{{c1::Left heart failure}} floods the lungs when the {{c2::ventricles::chamber}} fail");
    // Three cards with the same text let the three typed answers below meet the same question in
    // any card order. The back equals the front and is of no use for judging.
    addDeck({sessionCard(deckID, CardType::cloze, text, text), sessionCard(deckID, CardType::cloze, text, text),
             sessionCard(deckID, CardType::cloze, text, text)});
    // The prompt counts deletions, two here; the hint "chamber" inside the second one is not a
    // blank of its own.
    EXPECT_EQ(typedAnswerPrompt(cards[0]), QStringLiteral("Fill in the 2 blanks in order, separated by commas"));
    EXPECT_EQ(typedAnswerPrompt(sessionCard(deckID, CardType::cloze, QStringLiteral("{{c1::Insulin}} lowers glucose"),
                                            QStringLiteral("x"))),
              QString())
        << "one blank: the placeholder says enough";
    // The cloze markup alone does not bring up the prompt. On a basic card the same text is
    // ordinary text.
    EXPECT_EQ(typedAnswerPrompt(sessionCard(deckID, CardType::basic, text, QStringLiteral("x"))), QString());

    usePreset(StudyPreset::test);
    auto session = makeSession();
    ASSERT_EQ(session->cardCount(), 3);
    // The first answer fills one blank of two and is wrong. The other two differ from the expected
    // "Left heart failure, ventricles" only in case and in the space after the comma, so the
    // result is two correct and one incorrect.
    for (const char *typed : {"left heart failure", "left heart failure,VENTRICLES", "Left heart failure, ventricles"}) {
        ASSERT_TRUE(session->isTypedAnswerQuestion());
        session->setTypedAnswer(QString::fromUtf8(typed));
        session->checkTypedAnswer();
    }
    ASSERT_TRUE(session->isFinished());
    const auto attempts = history->practiceAttempts(std::nullopt);
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_EQ(session->summary()->correctCount, 2);
    EXPECT_EQ(session->summary()->incorrectCount, 1);
}

// Natively drawn, a cloze card asked as reveal-and-rate or typed hides its blanks and
// its back never shows a marker. On the reveal its front fills in, unless the back, filled in, says
// the same: the question then keeps its blanks above that answer.
TEST_F(StudySessionFixture, AClozeFillsItsBlanksOnTheRevealWhateverItIsAskedAs)
{
    const QString text = QStringLiteral("The {{c1::heart}} pumps {{c2::blood::fluid}}");
    addDeck({sessionCard(deckID, CardType::cloze, text, QStringLiteral("Circulation")),
             sessionCard(deckID, CardType::cloze, text, text)});
    auto session = makeSession();
    ASSERT_EQ(session->cardCount(), 2);
    tavrel::signal_testing::SignalCounter blocks(session.get(), &StudySessionViewModel::blocksChanged);
    std::set<StudyQuestionType> asked;
    for (int card = 0; card < 2; ++card) {
        // Which card comes first is left to the session, so the expectations in the loop are
        // chosen by the card's id.
        const bool repeatsFront = session->currentCard()->id == cards[1].id;
        SCOPED_TRACE(repeatsFront ? "back repeats the front" : "back adds a note");
        asked.insert(session->currentQuestionType());
        ASSERT_EQ(session->frontBlocks().size(), 1);
        // A blank without a hint is shown as an ellipsis in brackets, and one with a hint shows
        // the hint: "heart" becomes […] and "blood" becomes [fluid].
        EXPECT_EQ(session->frontBlocks().front().value, QStringLiteral("The [\u2026] pumps [fluid]"));
        ASSERT_EQ(session->backBlocks().size(), 1);
        EXPECT_EQ(session->backBlocks().front().value,
                  repeatsFront ? QStringLiteral("The heart pumps blood") : QStringLiteral("Circulation"));

        const int before = blocks.count();
        session->reveal();
        // The signal is tied to a real change of the blocks. The card with the note fills in its
        // front and emits once; the card whose back repeats the sentence keeps its front and must
        // emit nothing.
        EXPECT_EQ(blocks.count(), before + (repeatsFront ? 0 : 1));
        EXPECT_EQ(session->frontBlocks().front().value,
                  repeatsFront ? QStringLiteral("The [\u2026] pumps [fluid]") : QStringLiteral("The heart pumps blood"));
        session->rate(ReviewRating::good);
    }
    EXPECT_TRUE(session->isFinished());
    // The two cards must between them have come up once as each kind, otherwise the loop would
    // have covered only one way of asking a cloze.
    EXPECT_EQ(asked, (std::set<StudyQuestionType>{StudyQuestionType::revealAndRate, StudyQuestionType::typedAnswer}));
}

TEST_F(StudySessionFixture, ATypedAnswerShownAndContinuedCountsInTheSummary)
{
    addDeck({sessionCard(deckID, CardType::cloze, QStringLiteral("The {{c1::heart}} pumps"), QStringLiteral("x")),
             sessionCard(deckID, CardType::cloze, QStringLiteral("{{c1::Insulin}} lowers glucose"),
                         QStringLiteral("y"))});
    usePreset(StudyPreset::test);
    auto session = makeSession(sessionLaunch(deckID, false, QList<QUuid>{cards[0].id, cards[1].id}));
    ASSERT_TRUE(session->isTypedAnswerQuestion());

    // Shown without checking, then continued: the typed text is judged and counted as it is recorded.
    session->setTypedAnswer(session->currentCard()->id == cards[0].id ? QStringLiteral("Heart")
                                                                      : QStringLiteral("INSULIN"));
    // The answer is shown with the typed text still in place and not yet judged or recorded; both
    // happen when the learner continues.
    session->reveal();
    practiceFails = true;
    session->continueAfterAnswer();
    EXPECT_EQ(session->index(), 0) << "a failed recording keeps the card and counts nothing";
    practiceFails = false;
    // The retry judges the same text again. Had the failed attempt been counted, the summary below
    // would show three answers instead of two.
    session->continueAfterAnswer();
    ASSERT_EQ(session->index(), 1);

    // Wrong for either card, so the totals do not depend on the order: one correct and one
    // incorrect.
    session->setTypedAnswer(QStringLiteral("glucagon"));
    session->reveal();
    session->continueAfterAnswer();
    ASSERT_TRUE(session->isFinished());
    const StudySummary summary = *session->summary();
    EXPECT_EQ(summary.answeredCount, 2);
    EXPECT_EQ(summary.correctCount, 1);
    EXPECT_EQ(summary.incorrectCount, 1);
    // A typed question has no options and must not enter the multiple-choice score, although it
    // counts as answered.
    EXPECT_EQ(summary.multipleChoiceTotal, 0);
    EXPECT_TRUE(session->hasIncorrectCards());
    EXPECT_EQ(history->practiceAttempts(std::nullopt).size(), 2u);
}

TEST_F(StudySessionFixture, AMultipleChoiceCardWithoutOptionsCanBeRevealed)
{
    const QList<AnswerOption> options{{QUuid::createUuid(), QStringLiteral("Mitochondria"), true},
                                      {QUuid::createUuid(), QStringLiteral("Ribosome"), false}};
    addDeck({sessionCard(deckID, CardType::multipleChoice, QStringLiteral("Powerhouse?"), QString(), options),
             sessionCard(deckID, CardType::multipleChoice, QStringLiteral("No options yet"), QStringLiteral("x"))});
    // The test preset asks multiple-choice cards as multiple choice.
    auto session = makeSession(
        sessionLaunch(deckID, false, QList<QUuid>{cards[0].id, cards[1].id}, std::nullopt, StudyPreset::test));
    ASSERT_EQ(session->currentQuestionType(), StudyQuestionType::multipleChoice);
    ASSERT_TRUE(session->isMultipleChoiceQuestion());
    // While there are options to choose from, revealing does nothing; the learner has to pick one,
    // or the answer could not be judged.
    session->reveal();
    EXPECT_FALSE(session->isRevealed());
    // In a test a choice is recorded and the session moves on at once. The study preset differs:
    // there the choice reveals the answer and waits for a rating.
    session->selectOption(options[1]);
    EXPECT_EQ(session->index(), 1);

    ASSERT_EQ(session->currentCard()->id, cards[1].id);
    ASSERT_EQ(session->currentQuestionType(), StudyQuestionType::multipleChoice);
    // The planned kind is multiple choice, but with no options to draw it does not count as such a
    // question. Revealing therefore has to work, or the session could not get past this card.
    EXPECT_FALSE(session->isMultipleChoiceQuestion());
    session->reveal();
    EXPECT_TRUE(session->isRevealed());
    session->continueAfterAnswer();
    ASSERT_TRUE(session->isFinished());
    // Only the card that had options enters the multiple-choice score, and its wrong choice is the
    // one incorrect answer. The card without options still leaves an attempt in the history, which
    // makes two entries.
    EXPECT_EQ(session->summary()->multipleChoiceTotal, 1);
    EXPECT_EQ(session->summary()->multipleChoiceCorrect, 0);
    EXPECT_EQ(session->summary()->incorrectCount, 1);
    EXPECT_EQ(history->practiceAttempts(std::nullopt).size(), 2u);
}

TEST_F(StudySessionFixture, AStudyMultipleChoiceAnswerRevealsAndWaitsForTheRating)
{
    const QList<AnswerOption> options{{QUuid::createUuid(), QStringLiteral("Mitochondria"), true},
                                      {QUuid::createUuid(), QStringLiteral("Ribosome"), false}};
    QList<Flashcard> deckCards;
    for (int i = 0; i < 4; ++i)
        deckCards.push_back(
            sessionCard(deckID, CardType::multipleChoice, QStringLiteral("Powerhouse %1?").arg(i), QString(), options));
    addDeck(deckCards);
    // The engine takes turns over the study preset's kinds; some of the cards come as multiple choice.
    auto session = makeSession();
    int asked = 0;
    while (!session->isFinished()) {
        if (session->isMultipleChoiceQuestion()) {
            ++asked;
            // Choosing reveals the answer and remembers the choice, but the index moves only with
            // the rating below.
            session->selectOption(options[0]);
            EXPECT_TRUE(session->isRevealed());
            EXPECT_EQ(session->selectedOptionID(), options[0].id);
        } else {
            session->reveal();
        }
        const int before = session->index();
        session->rate(ReviewRating::easy);
        // A card that failed to advance would keep the loop running forever, so this has to be an
        // assertion that ends the test.
        ASSERT_EQ(session->index(), before + 1);
    }
    // Without this check the two comparisons below would also hold for a session that asked no
    // multiple-choice question, as zero equals zero.
    ASSERT_GT(asked, 0);
    EXPECT_EQ(session->summary()->multipleChoiceTotal, asked);
    EXPECT_EQ(session->summary()->multipleChoiceCorrect, asked);
    EXPECT_EQ(session->summary()->reviewedCount, 4);
}

TEST_F(StudySessionFixture, APausedSessionContinuesWhereItStopped)
{
    addBasicDeck(3);
    auto first = makeSession();
    first->reveal();
    first->rate(ReviewRating::good);
    const QUuid sessionID = first->sessionID();
    const QUuid next = first->currentCard()->id;
    // The view model is destroyed after one of three cards. All that the resumed session knows
    // comes from the stored state and the library.
    first.reset();

    auto resumed = makeSession(sessionLaunch(deckID, true));
    // Resuming continues the old session under its own id, so ratings before and after the break
    // belong together.
    EXPECT_EQ(resumed->sessionID(), sessionID);
    EXPECT_EQ(resumed->index(), 1);
    EXPECT_EQ(resumed->currentCard()->id, next);

    // An empty card list restricts nothing, so the paused session still wins.
    auto unrestricted = makeSession(sessionLaunch(deckID, true, QList<QUuid>{}));
    // This is the second session resumed from the same stored state: opening one does not use it
    // up.
    EXPECT_EQ(unrestricted->sessionID(), sessionID);
    EXPECT_EQ(unrestricted->index(), 1);

    // A card list wins over the paused session.
    auto listed = makeSession(sessionLaunch(deckID, true, QList<QUuid>{cards[2].id}));
    // A different id shows that a new session was built, and a count of one shows that the list
    // alone decided its cards.
    EXPECT_NE(listed->sessionID(), sessionID);
    EXPECT_EQ(listed->cardCount(), 1);
}

TEST_F(StudySessionFixture, APausedSessionThatCannotContinueStartsAFreshOne)
{
    addBasicDeck(2);
    ResumableSession otherDeck;
    otherDeck.deckId = QUuid::createUuid();
    otherDeck.cardIds = {QUuid::createUuid(), QUuid::createUuid()};
    otherDeck.completedCount = 1;
    paused->save(otherDeck);

    // Another deck's paused session: a fresh session here, and opening it leaves the other one stored.
    auto session = makeSession(sessionLaunch(deckID, true));
    EXPECT_EQ(session->index(), 0);
    EXPECT_EQ(session->cardCount(), 2);
    // Looking at a session must not cost the learner another deck's progress. Nothing has been
    // rated here, so there is nothing yet to replace it with.
    EXPECT_EQ(paused->current, otherDeck);

    // This deck's, but with more cards done than it has: a fresh session.
    ResumableSession overrun;
    overrun.deckId = deckID;
    overrun.cardIds = {cards[0].id, cards[1].id};
    // Five cards done out of two would put the session past its end. Taken at face value it would
    // open as finished; it is rejected and the session starts at the first card.
    overrun.completedCount = 5;
    paused->save(overrun);
    auto fresh = makeSession(sessionLaunch(deckID, true));
    EXPECT_EQ(fresh->index(), 0);
    EXPECT_FALSE(fresh->isFinished());
}

TEST_F(StudySessionFixture, MissingDecksAndFilteredEmptySessions)
{
    // No deck has been added yet. An unknown deck gives a session that reports the deck as
    // missing, with no cards and an empty title.
    auto missing = makeSession(sessionLaunch(QUuid::createUuid()));
    EXPECT_TRUE(missing->isDeckMissing());
    EXPECT_EQ(missing->cardCount(), 0);
    EXPECT_EQ(missing->deckTitle(), QString());

    addBasicDeck(2);
    StudySessionSettings stored = settings->loadStudySettings();
    // Two filters from different places work together: the card type comes from the stored
    // settings and "mastered" from the launch. The deck holds only new basic cards, so neither of
    // them matches.
    stored.selectedCardTypes = {StudyCardTypeFilter::cloze};
    settings->inner.saveStudySettings(stored);
    auto filtered = makeSession(
        sessionLaunch(deckID, false, std::nullopt, std::set<ReviewFilter>{ReviewFilter::mastered}));
    EXPECT_TRUE(filtered->isEmpty());
    EXPECT_TRUE(filtered->isEmptyBecauseOfFilters());
    // The message names both filters, which tells the learner why a deck that has cards shows
    // none.
    EXPECT_EQ(filtered->emptyFilterMessage(),
              QStringLiteral("There are no Mastered ") + title(StudyCardTypeFilter::cloze) +
                  QStringLiteral(" cards in this deck."));
    // A session that never had a card offers nothing to repeat.
    EXPECT_FALSE(filtered->canRepeatSession());
}

TEST_F(StudySessionFixture, SessionSettingsAreSavedBeforeTheyApplyAndAFailureIsReported)
{
    addBasicDeck(4);
    auto session = makeSession(sessionLaunch(deckID, false, std::nullopt, std::nullopt, StudyPreset::practice));
    EXPECT_EQ(session->activePreset(), StudyPreset::practice);
    // The settings the session reports already contain the launch's preset, although the store
    // still says "study". What the learner edits is therefore not what is stored.
    EXPECT_EQ(session->sessionSettings().preset, StudyPreset::practice);

    StudySessionSettings changed = session->sessionSettings();
    changed.maxCardsPerSession = 5;
    settings->failSaves = true;
    // The save is tried first and its failure is returned, so the caller can keep the settings
    // open and show the message.
    EXPECT_FALSE(session->applySessionSettings(changed));
    EXPECT_EQ(session->settingsPersistenceErrorMessage(),
              QStringLiteral("The session settings could not be saved. Please try again."));

    settings->failSaves = false;
    EXPECT_TRUE(session->applySessionSettings(changed));
    EXPECT_FALSE(session->settingsPersistenceErrorMessage().has_value());
    // The override matched, so the stored preset stays the one stored before.
    EXPECT_EQ(settings->loadStudySettings().preset, StudyPreset::study);
    // The changed limit is written while the preset stays out of it. Saving the reported settings
    // as they are would turn an override meant for this launch into the learner's permanent
    // choice.
    EXPECT_EQ(settings->loadStudySettings().maxCardsPerSession, 5);
    EXPECT_EQ(session->activePreset(), StudyPreset::practice);

    // Choosing a preset other than the override is a deliberate change, so it ends the override
    // and takes effect.
    changed.preset = StudyPreset::study;
    EXPECT_TRUE(session->applySessionSettings(changed));
    EXPECT_EQ(session->activePreset(), StudyPreset::study);
}

TEST_F(StudySessionFixture, PrefetchNamesTheImagesOfTheCurrentAndTheNextCardOnce)
{
    const QUuid shared = QUuid::createUuid();
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const QUuid third = QUuid::createUuid();
    // The first two cards share their front image and the third uses one image on both sides,
    // which covers duplicates between cards as well as within a card.
    addDeck({sessionImageCard(deckID, QStringLiteral("One"), shared, first),
             sessionImageCard(deckID, QStringLiteral("Two"), shared, second),
             sessionImageCard(deckID, QStringLiteral("Three"), third, third)});
    auto session = makeSession(sessionLaunch(deckID, false, QList<QUuid>{cards[0].id, cards[1].id, cards[2].id}));
    ASSERT_EQ(session->cardCount(), 3);
    // The first card names shared and first, the second shared and second. With the repeat left
    // out that gives three ids, the current card's ahead of the next one's.
    EXPECT_EQ(session->prefetchAttachmentIDs(), (QList<QUuid>{shared, first, second}));

    session->reveal();
    session->rate(ReviewRating::good);
    // Now at the second card: shared and second, then the third card's single image. The first
    // card's own image is no longer asked for.
    EXPECT_EQ(session->prefetchAttachmentIDs(), (QList<QUuid>{shared, second, third}));
    session->reveal();
    session->rate(ReviewRating::good);
    EXPECT_EQ(session->prefetchAttachmentIDs(), (QList<QUuid>{third})) << "the last card has no next";
    session->reveal();
    session->rate(ReviewRating::good);
    ASSERT_TRUE(session->isFinished());
    EXPECT_TRUE(session->prefetchAttachmentIDs().isEmpty());
}

TEST_F(StudySessionFixture, ImageBytesAreLoadedOnlyWhenTheLaunchAsksForThem)
{
    const QUuid stored = QUuid::createUuid();
    const QUuid absent = QUuid::createUuid();
    // Stored under the id without braces, the form in which the view model looks images up.
    images->saveImage(QByteArray("png-bytes"), stored.toString(QUuid::WithoutBraces));
    addDeck({sessionImageCard(deckID, QStringLiteral("Heart"), stored, absent)});

    auto plain = makeSession();
    ASSERT_EQ(plain->frontBlocks().size(), 2);
    EXPECT_EQ(plain->frontBlocks()[1].kind, StudyBlock::Kind::image);
    // A plain launch leaves the bytes to the view and reports no failure, not even for the back
    // image, which is absent from the storage.
    EXPECT_FALSE(plain->frontBlocks()[1].data.has_value());
    EXPECT_FALSE(plain->frontBlocks()[1].failed);
    EXPECT_FALSE(plain->backBlocks()[1].failed);

    StudySessionViewModel::Launch resolving = sessionLaunch(deckID);
    // With this set, the session itself reads the bytes for both sides. The stored front image
    // gets its data, and the absent back image is marked.
    resolving.resolvesImageData = true;
    auto loaded = makeSession(resolving);
    ASSERT_EQ(loaded->frontBlocks().size(), 2);
    EXPECT_EQ(loaded->frontBlocks()[1].data, QByteArray("png-bytes"));
    EXPECT_FALSE(loaded->frontBlocks()[1].failed);
    EXPECT_FALSE(loaded->backBlocks()[1].data.has_value());
    EXPECT_TRUE(loaded->backBlocks()[1].failed) << "a missing image is marked, not fatal";
}

TEST_F(StudySessionFixture, RepeatingTakesTheSameCardsOnceEach)
{
    addBasicDeck(3);
    StudySessionSettings stored = settings->loadStudySettings();
    stored.repeatIncorrect = true;
    settings->inner.saveStudySettings(stored);
    // The list fixes the cards and their order, so the deck's third card must not appear here or
    // in the repeated session.
    auto session = makeSession(sessionLaunch(deckID, false, QList<QUuid>{cards[0].id, cards[1].id}));
    const QUuid firstSession = session->sessionID();
    // "Again" brings the first card back once at the end: three turns over two cards.
    session->reveal();
    session->rate(ReviewRating::again);
    while (!session->isFinished()) {
        session->reveal();
        session->rate(ReviewRating::good);
    }
    // The turns were first card, second card, first card again. Three turns over two cards is what
    // makes the repeat below worth checking: copying the turns would ask the first card twice.
    ASSERT_EQ(session->cardCount(), 3);
    ASSERT_TRUE(session->canRepeatSession());

    session->repeatSession();
    EXPECT_FALSE(session->isFinished());
    EXPECT_EQ(session->index(), 0);
    EXPECT_NE(session->sessionID(), firstSession);
    ASSERT_EQ(session->cardCount(), 2) << "each card once";
    // The repeat keeps the original order, with the first card in its first place and not at the
    // position of its second turn.
    EXPECT_EQ(session->session()->cards[0].id, cards[0].id);
    EXPECT_EQ(session->session()->cards[1].id, cards[1].id);
    // The earlier "again" belongs to the finished session. A repeat starts with its own empty
    // record of wrong answers.
    EXPECT_FALSE(session->hasIncorrectCards());
}

TEST_F(StudySessionFixture, RestartingBuildsTheSessionAfreshInsteadOfResumingIt)
{
    addBasicDeck(3);
    // The launch asks to resume, but nothing is paused yet, so this is a new session. The flag
    // stays on for the restart below, which has to ignore it.
    auto session = makeSession(sessionLaunch(deckID, true));
    const QUuid rated = session->currentCard()->id;
    session->reveal();
    session->rate(ReviewRating::good);
    ASSERT_TRUE(paused->current.has_value());
    const QUuid pausedSession = session->sessionID();

    // Resuming would give the same three cards at the second; a fresh pick leaves out the card
    // that is no longer due.
    session->restart();
    EXPECT_EQ(session->index(), 0);
    EXPECT_NE(session->sessionID(), pausedSession);
    // Three cards less the one just rated "good" leaves two; their number and their ids together
    // show that the choice was made anew from what is due.
    ASSERT_EQ(session->cardCount(), 2);
    for (const Flashcard &card : session->session()->cards)
        EXPECT_NE(card.id, rated);
}

TEST_F(StudySessionFixture, AStudySessionFollowsTodaysPlanQueueWhenTheDeckHasOne)
{
    addBasicDeck(4);
    StudyPlanDay today;
    // Plan items name memory units, not cards, and the session has to find the cards for them. The
    // order, fourth card before second, is the reverse of the deck's so that a sorted result would
    // be noticed.
    today.items = {{cards[3].memoryUnitID, StudyPlanItemReason::due},
                   {cards[1].memoryUnitID, StudyPlanItemReason::newIntroduction}};
    QList<QUuid> askedFor;
    // The lambda captures today by reference, so emptying its items further down changes what
    // later sessions are told.
    planQueue = [&](const QUuid &deck) -> std::optional<StudyPlanDay> {
        askedFor.push_back(deck);
        return today;
    };

    auto planned = makeSession();
    // The plan is asked for once per session and with the id of the launched deck.
    EXPECT_EQ(askedFor, QList<QUuid>{deckID});
    ASSERT_EQ(planned->cardCount(), 2);
    EXPECT_EQ(planned->session()->cards[0].id, cards[3].id) << "the plan's order stands";
    EXPECT_EQ(planned->session()->cards[1].id, cards[1].id);

    // Review filters, another preset or an empty day leave the plan aside.
    auto filtered = makeSession(sessionLaunch(deckID, false, std::nullopt, std::set<ReviewFilter>{ReviewFilter::new_}));
    // All four cards are new, so this filter keeps the whole deck. Two cards here would mean that
    // the plan was still in charge.
    EXPECT_EQ(filtered->cardCount(), 4);
    auto practice = makeSession(sessionLaunch(deckID, false, std::nullopt, std::nullopt, StudyPreset::practice));
    EXPECT_EQ(practice->cardCount(), 4);
    today.items.clear();
    // A day without items must not give an empty session; the deck's usual choice of cards takes
    // over.
    EXPECT_EQ(makeSession()->cardCount(), 4);
}

// Commits handed to the screen's scheduler wait here until the test lets them run, as they wait for
// the window to draw the next question.
struct DeferredRatingFixture : StudySessionFixture {
    // Holds the commits in the order in which the ratings asked for them; nothing runs them on its
    // own.
    std::vector<std::function<void()>> scheduledCommits;

    std::unique_ptr<StudySessionViewModel> makeDeferredSession()
    {
        auto session = makeSession();
        // Setting a scheduler is what defers the storing. Sessions made without one store each
        // rating before rate() returns.
        session->setRatingCommitScheduler([this](std::function<void()> commit) {
            scheduledCommits.push_back(std::move(commit));
        });
        return session;
    }

    void runScheduledCommits()
    {
        std::vector<std::function<void()>> due;
        // The queue is emptied before anything runs, so a commit that schedules another one
        // neither changes the vector being walked nor runs in the same round.
        due.swap(scheduledCommits);
        for (const std::function<void()> &commit : due)
            commit();
    }
};

TEST_F(DeferredRatingFixture, ARatingShowsTheNextQuestionAtOnceAndIsStoredWhenTheCommitRuns)
{
    addBasicDeck(3);
    auto session = makeDeferredSession();
    session->reveal();
    session->rate(ReviewRating::easy);

    // The next question is published before anything is written.
    EXPECT_EQ(session->index(), 1);
    EXPECT_EQ(session->currentCard()->id, cards[1].id);
    EXPECT_FALSE(session->isRevealed());
    EXPECT_EQ(session->frontBlocks(), QList<StudyBlock>{StudyBlock::makeText(QStringLiteral("Q1"))});
    // While the rating is pending, the history and the paused session both lag behind the card on
    // the screen, by design of the deferral.
    EXPECT_TRUE(session->hasPendingRatings());
    EXPECT_TRUE(history->reviewEvents(std::nullopt).empty());
    EXPECT_FALSE(paused->current.has_value());
    ASSERT_EQ(scheduledCommits.size(), 1u);

    runScheduledCommits();
    EXPECT_FALSE(session->hasPendingRatings());
    const std::vector<ReviewEvent> events = history->reviewEvents(std::nullopt);
    ASSERT_EQ(events.size(), 1u);
    // The event must name the card that was rated, although the session already showed the next
    // one when the commit ran.
    EXPECT_EQ(events.front().memoryUnitID, cards[0].memoryUnitID);
    EXPECT_EQ(events.front().rating, ReviewRating::easy);
    EXPECT_EQ(events.front().sessionID, session->sessionID());
    EXPECT_TRUE(library->deckCard(deckID, cards[0].id)->reviewState.lastReviewedAt.has_value());
    ASSERT_TRUE(paused->current.has_value());
    // The resumable state is written together with the rating and not when the question changes,
    // so a session cut off in between would not skip an unstored card.
    EXPECT_EQ(paused->current->completedCount, 1);
    EXPECT_EQ(paused->current->stats.ratingCounts.at(QStringLiteral("easy")), 1);
    EXPECT_FALSE(session->failureMessage());
    // The shown card's hints are worked out once the rating before is stored (a new card's, as before).
    EXPECT_EQ(session->ratingHints(), (QStringList{QStringLiteral("<1m"), QStringLiteral("1d"), QStringLiteral("3d"),
                                                   QStringLiteral("5d")}));
}

TEST_F(DeferredRatingFixture, AnUnstoredRatingBringsItsCardBackRevealedAndTheSameKeyRetriesIt)
{
    addBasicDeck(3);
    auto session = makeDeferredSession();
    session->reveal();
    ratingsFail = true;
    session->rate(ReviewRating::good);
    // The next card is shown before the outcome is known; the failure only comes to light when the
    // commit runs.
    EXPECT_EQ(session->currentCard()->id, cards[1].id);

    runScheduledCommits();
    // The session steps back from the second card to the first and shows it revealed, with the
    // card count unchanged, so the failed rating neither drops nor repeats a card.
    EXPECT_EQ(session->index(), 0);
    EXPECT_EQ(session->cardCount(), 3);
    EXPECT_EQ(session->currentCard()->id, cards[0].id);
    EXPECT_TRUE(session->isRevealed());
    EXPECT_EQ(session->failureMessage(), StudySessionViewModel::ratingFailureMessage);
    EXPECT_TRUE(history->reviewEvents(std::nullopt).empty());
    EXPECT_FALSE(paused->current.has_value() && paused->current->completedCount > 0);

    ratingsFail = false;
    // No reveal() is needed before this retry, because the card came back with its answer showing.
    session->rate(ReviewRating::good);
    EXPECT_EQ(session->currentCard()->id, cards[1].id);
    EXPECT_FALSE(session->failureMessage());
    runScheduledCommits();
    // One event for two tries: the failed one left nothing in the history.
    EXPECT_EQ(history->reviewEvents(std::nullopt).size(), 1u);
    EXPECT_EQ(session->index(), 1);
    EXPECT_FALSE(session->failureMessage());
}

// Keys pressed 5 ms apart arrive before the commit has run: a second rating key finds the next card
// unrevealed and does nothing; showing its answer stores the first rating first; a failed store
// then brings the first card back in place of the answer.
TEST_F(DeferredRatingFixture, KeysPressedBeforeTheCommitRunsRateEachCardOnce)
{
    addBasicDeck(4);
    auto session = makeDeferredSession();
    session->reveal();
    session->rate(ReviewRating::good);
    // The first rating has already moved the session to the second card, whose answer is hidden.
    // Both further keys must fall on it without effect, or one held key would rate several cards.
    session->rate(ReviewRating::good);
    session->rate(ReviewRating::again);
    EXPECT_EQ(session->index(), 1);
    EXPECT_TRUE(history->reviewEvents(std::nullopt).empty());

    // Revealing first stores what is pending. The history therefore has the "good" of the first
    // card now, without a scheduled commit having run.
    session->reveal();
    EXPECT_TRUE(session->isRevealed());
    ASSERT_EQ(history->reviewEvents(std::nullopt).size(), 1u);
    EXPECT_EQ(history->reviewEvents(std::nullopt).front().rating, ReviewRating::good);
    session->rate(ReviewRating::hard);
    EXPECT_EQ(session->index(), 2);

    ratingsFail = true;
    // The pending "hard" of the second card is stored before the third card's answer may show.
    // That fails, so the call ends on the second card, revealed, with the failure message.
    session->reveal();
    EXPECT_EQ(session->index(), 1);
    EXPECT_EQ(session->currentCard()->id, cards[1].id);
    EXPECT_TRUE(session->isRevealed());
    EXPECT_EQ(session->failureMessage(), StudySessionViewModel::ratingFailureMessage);
    ratingsFail = false;
    session->rate(ReviewRating::hard);
    // Rating again puts the retry in the queue, and this reveal stores it. The history now has two
    // events for two cards, in the order they were studied.
    session->reveal();
    const std::vector<ReviewEvent> events = history->reviewEvents(std::nullopt);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events.back().memoryUnitID, cards[1].memoryUnitID);
    EXPECT_EQ(events.back().rating, ReviewRating::hard);
    EXPECT_EQ(session->index(), 2);
    runScheduledCommits(); // the commits scheduled earlier find nothing left
    EXPECT_EQ(history->reviewEvents(std::nullopt).size(), 2u);
}

TEST_F(DeferredRatingFixture, ClosingRightAfterARatingStoresIt)
{
    addBasicDeck(3);
    auto session = makeDeferredSession();
    session->reveal();
    session->rate(ReviewRating::hard);
    ASSERT_TRUE(session->hasPendingRatings());
    // Destroying the view model writes the pending rating and the paused state; waiting for the
    // scheduler would lose the learner's last answer.
    session.reset();
    runScheduledCommits(); // the scheduler's later call finds the session gone
    const std::vector<ReviewEvent> events = history->reviewEvents(std::nullopt);
    // Exactly one event: the commit that ran after the session was gone did not store the rating
    // again.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().rating, ReviewRating::hard);
    ASSERT_TRUE(paused->current.has_value());
    EXPECT_EQ(paused->current->completedCount, 1);
}

// The last card's rating is stored before the summary counts it, and a new session starts only once
// every rating of the old one is stored.
TEST_F(DeferredRatingFixture, TheLastRatingAndANewSessionWaitForNothing)
{
    addBasicDeck(2);
    auto session = makeDeferredSession();
    session->reveal();
    session->rate(ReviewRating::good);
    session->reveal();
    // The last rating finishes the session, and both pending ratings are stored within this call.
    // The test runs no scheduled commit at all, so the two events can only come from the session
    // itself.
    session->rate(ReviewRating::easy);
    EXPECT_TRUE(session->isFinished());
    EXPECT_EQ(history->reviewEvents(std::nullopt).size(), 2u);
    EXPECT_EQ(session->summary()->reviewedCount, 2);

    session->repeatSession();
    session->reveal();
    session->rate(ReviewRating::again);
    ASSERT_TRUE(session->hasPendingRatings());
    // Starting over stores the one pending rating first, which brings the history to three. Had
    // the old queue been dropped instead, that rating would be lost.
    session->restart();
    EXPECT_EQ(history->reviewEvents(std::nullopt).size(), 3u);
    EXPECT_FALSE(session->hasPendingRatings());
}

// A test session asks only what can be judged: typed answers, cloze and multiple choice. A basic card
// has nothing to judge and stays out, so a deck of one basic and one multiple-choice card gives a test
// of one question, asked as multiple choice.
TEST_F(StudySessionFixture, ATestSessionHoldsOnlyTheCardsItCanJudge)
{
    const QList<AnswerOption> options{{QUuid::createUuid(), QStringLiteral("Digoxin"), true},
                                      {QUuid::createUuid(), QStringLiteral("Insulin"), false}};
    addDeck({sessionCard(deckID, CardType::basic, QStringLiteral("Pump"), QStringLiteral("Heart")),
             sessionCard(deckID, CardType::multipleChoice, QStringLiteral("Na/K ATPase inhibitor?"),
                         QStringLiteral("Digoxin"), options)});
    usePreset(StudyPreset::test);
    auto test = makeSession();
    ASSERT_EQ(test->cardCount(), 1);
    // The id shows that the basic card was left out, not merely placed second.
    EXPECT_EQ(test->currentCard()->id, cards[1].id);
    EXPECT_EQ(test->currentQuestionType(), StudyQuestionType::multipleChoice);
    EXPECT_TRUE(test->isMultipleChoiceQuestion());

    // The same deck in practice holds both.
    usePreset(StudyPreset::practice);
    EXPECT_EQ(makeSession()->cardCount(), 2);
}

// Studying ahead: cards rated in one session are studied again ten minutes later, long before they
// are due. Each hint is the interval its rating then really stores. Under FSRS-6 a review on the same
// day as the last one changes the stability only by the short-term factor e^(w17 (G - 3 + w18)) *
// S^(-w19), and the interval at the desired retention 0.9 is about the stability in days, rounded and
// at least one day. After a first "again" the stability is w0 = 0.212 days, so even "easy" stays far
// below half a day: all four ratings give the one-day minimum, Easy as Again. After a first "good" the
// four differ. SM-2 looks at the stored interval alone, studied ahead or not.
TEST_F(StudySessionFixture, HintsOfCardsStudiedAheadAreTheIntervalsTheirRatingsStore)
{
    struct Case {
        SchedulerDescriptor scheduler;
        ReviewRating first;
        // One hint per rating in the order again, hard, good, easy, which is the order of the
        // enum's values used as an index below.
        QStringList hints;
    };
    const QList<Case> cases{
        {SchedulerDescriptor::fsrs6(), ReviewRating::again, {"1d", "1d", "1d", "1d"}},
        {SchedulerDescriptor::fsrs6(), ReviewRating::good, {"1d", "3d", "4d", "8d"}},
        {SchedulerDescriptor::sm2v1(), ReviewRating::good, {"<1m", "4d", "8d", "10d"}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE((each.scheduler.algorithmID == SchedulerAlgorithmID::fsrs ? "FSRS-6, first " : "SM-2, first ") +
                     rawValue(each.first).toStdString());
        // Each case gets a deck of its own, so neither the cards nor the review state of an
        // earlier case can enter the next one.
        deckID = QUuid::createUuid();
        QList<Flashcard> deckCards;
        QList<QUuid> ids;
        // Four cards with the same history, one for each rating, because a rating changes the
        // state that the next hint on that card would start from.
        for (int i = 0; i < 4; ++i) {
            deckCards.push_back(sessionCard(deckID, CardType::basic, QStringLiteral("Q%1").arg(i), QStringLiteral("A")));
            ids.push_back(deckCards.back().id);
        }
        addDeck(deckCards, each.scheduler);
        auto first = makeSession(sessionLaunch(deckID, false, ids));
        for (int i = 0; i < 4; ++i) {
            first->reveal();
            first->rate(each.first);
        }
        ASSERT_TRUE(first->isFinished());

        clock->advance(600);
        // The explicit card list is what lets these cards in before they are due; an ordinary
        // session would leave them out.
        auto ahead = makeSession(sessionLaunch(deckID, false, ids));
        for (ReviewRating rating : allCases<ReviewRating>()) {
            ASSERT_FALSE(ahead->isFinished());
            const QUuid card = ahead->currentCard()->id;
            // Guards the premise of the test: a card already due would be an ordinary review and
            // not one studied ahead.
            ASSERT_GT(*library->deckCard(deckID, card)->reviewState.dueDate, clock->now()) << "not due yet";
            ahead->reveal();
            const QString hint = ahead->ratingHints().at(static_cast<qsizetype>(rating));
            EXPECT_EQ(hint, each.hints.at(static_cast<qsizetype>(rating))) << rawValue(rating).toStdString();
            // Taken before rating, with the same rounding of the time that the submission uses, so
            // that the interval is measured from the instant the review is stored under.
            const QDateTime ratedAt = SubmitReviewRatingUseCase::reviewInstant(clock->now());
            ahead->rate(rating);
            ASSERT_FALSE(ahead->failureMessage());
            // The card is read from the library again after the rating, and its stored due date is
            // put into the hint's own format. Agreement means that the button promised what was
            // really saved.
            EXPECT_EQ(ratingIntervalHint(ratedAt, library->deckCard(deckID, card)->reviewState.dueDate), hint)
                << rawValue(rating).toStdString();
        }
    }
}
