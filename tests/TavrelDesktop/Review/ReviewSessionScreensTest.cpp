// The review session sheet's C++ side: launches, the presenter's open and close steps, the sheet
// model's card presentation (typed answers, cloze questions, source notes, position), the full-screen
// player over the fake window and the celebration's haptics on a hand-driven schedule.

#include "LearningHistory/LearningHistoryStore.h"
#include "Review/ReviewFullScreenPlayer.h"
#include "Review/ReviewLaunch.h"
#include "Review/ReviewPresenter.h"
#include "Review/ReviewSheetModel.h"
#include "Review/SessionCelebrationFeedback.h"

#include "Review/FakeWindowFullScreenAdapter.h"
#include "Review/RecordingHapticPerformer.h"
#include "ReviewCardKinds.h"
#include "ReviewSessionFixture.h"
#include "Study/StudySession.h"
#include "ViewModels/Progress/ProgressRefreshNotifier.h"
#include "ViewModels/Study/SessionSaluteScript.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tavrel {
namespace {

using tavrel::testing::FakeWindowFullScreenAdapter;
using tavrel::testing::RecordingHapticPerformer;
using tavrel::testing::ReviewSessionFixture;

// Absent and empty filters are different values here: a launch from the deck page carries an empty
// set, while one from home or from a session carries none.
TEST(ReviewLaunchValue, EveryBuilderTakesAFreshIdentityAndItsScreensFields)
{
    const QUuid deck = QUuid::createUuid();
    const ReviewLaunch fromDeckPage = ReviewLaunch::forDeckPage(deck, {});
    const ReviewLaunch again = ReviewLaunch::forDeckPage(deck, {});
    EXPECT_NE(fromDeckPage.id, again.id) << "two launches of one deck are two sheets";
    // An assertion that stops the test, because the next line reads through the optional.
    ASSERT_TRUE(fromDeckPage.filters.has_value()) << "the deck page's filters are never absent";
    EXPECT_TRUE(fromDeckPage.filters->empty());
    EXPECT_FALSE(fromDeckPage.resume);

    const ReviewLaunch fromHome = ReviewLaunch::forHome(deck, true);
    EXPECT_FALSE(fromHome.filters.has_value());
    EXPECT_TRUE(fromHome.resume);
    EXPECT_FALSE(fromHome.cardIDs.has_value());

    StudySession session{deck, QStringLiteral("Bio"), {}};
    session.cards.append(ReviewSessionFixture::reviewCard(deck, QStringLiteral("b"), QStringLiteral("B")));
    session.cards.append(ReviewSessionFixture::reviewCard(deck, QStringLiteral("a"), QStringLiteral("A")));
    const ReviewLaunch fromSession = ReviewLaunch::forSession(session);
    // The cards were added as b and then a, so the list must follow the session's order and not
    // sort by text.
    EXPECT_EQ(fromSession.cardIDs, (QList<QUuid>{session.cards[0].id, session.cards[1].id}));
    EXPECT_FALSE(fromSession.resume);
    EXPECT_FALSE(fromSession.filters.has_value());
}

TEST(ReviewLaunchValue, QmlTextsThatAreNoIdentifierOpenNothing)
{
    ReviewLaunches launches;
    const QString deck = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // An unknown filter text is dropped and the others are kept in the order given: three texts go
    // in, two come out.
    const ReviewLaunch filtered = launches.forDeckPage(deck, {QStringLiteral("due"), QStringLiteral("nonsense"),
                                                              QStringLiteral("failed")});
    EXPECT_TRUE(filtered.isValid());
    EXPECT_EQ(filtered.filterTexts(), (QStringList{QStringLiteral("due"), QStringLiteral("failed")}));
    EXPECT_EQ(filtered.deckIdText(), deck);
    EXPECT_FALSE(launches.forDeckPage(QStringLiteral("not a deck"), {}).isValid());
    EXPECT_FALSE(launches.forHome(QString(), true).isValid());
    // An empty list is not the same as no list: comparing an absent optional with QList{} would
    // fail here.
    EXPECT_EQ(launches.forCards(deck, {QStringLiteral("x")}).cardIDs, QList<QUuid>{})
        << "card texts that are no identifier are skipped, leaving an empty card list";
}

// The fixture records what the presenter does through its callbacks. They capture the fixture and
// the container, so each test keeps its presenter in a local variable, which is destroyed before
// both.
class ReviewPresenterTest : public ::testing::Test, public ReviewSessionFixture {
protected:
    std::unique_ptr<ReviewPresenter> makePresenter(AppContainer &app)
    {
        // No renderer pool is given, so these tests read the sides the sheet hands out as JSON and
        // not a drawn page.
        ReviewPresenter::Dependencies deps;
        deps.makeSession = [&app](const ReviewLaunch &launch) {
            return app.makeStudySessionViewModel(launch.deckId, launch.filters, launch.resume, false, launch.cardIDs);
        };
        deps.progressRefreshNotifier = &app.progressRefreshNotifier();
        // Counts each lookup, found or not. One card can have a note, the one whose id a test puts
        // in cardWithNote; its title is empty so that the title for untitled notes gets used.
        deps.loadSourceNote = [this](const QUuid &cardID) -> std::optional<CardSourceNote> {
            ++sourceNoteLookups;
            if (cardID == cardWithNote)
                return CardSourceNote{QUuid::createUuid(), QString(), std::nullopt};
            return std::nullopt;
        };
        deps.openSourceNote = [this](const CardSourceNote &note) { openedNotes.append(note.noteID); };
        deps.afterClose = [this] {
            // The hook runs inside the reload callback, so a test can look at the store at that
            // very moment. It is checked first because calling an empty std::function throws.
            ++reloadsAfterClose;
            if (onReloadAfterClose)
                onReloadAfterClose();
        };
        auto window = std::make_unique<FakeWindowFullScreenAdapter>();
        // Taken before ownership moves to the presenter below. The pointer is good for as long as
        // that presenter lives.
        fakeWindow = window.get();
        deps.fullScreen = std::move(window);
        // An empty size stands for a screen that is not known, which makes the player use its
        // default of 1440 by 900.
        deps.screenSize = [] { return QSizeF(); };
        return std::make_unique<ReviewPresenter>(std::move(deps));
    }

    int sourceNoteLookups = 0;
    QUuid cardWithNote;
    QList<QUuid> openedNotes;
    int reloadsAfterClose = 0;
    std::function<void()> onReloadAfterClose;
    FakeWindowFullScreenAdapter *fakeWindow = nullptr;
};

TEST_F(ReviewPresenterTest, EachLaunchGetsANewSheetAndSessionWhileRefreshesAreHeld)
{
    AppContainer &app = start();
    const QUuid deck = addBasicDeck(app, QStringLiteral("Bio"));
    const auto presenter = makePresenter(app);
    QSignalSpy closed(presenter.get(), &ReviewPresenter::closed);

    ASSERT_TRUE(presenter->present(ReviewLaunch::forHome(deck, false), false));
    ReviewSheetModel *first = presenter->sheet();
    ASSERT_NE(first, nullptr);
    // One hold while the sheet is open and none after it closes. A hold left behind would keep the
    // progress screens from refreshing.
    EXPECT_EQ(app.progressRefreshNotifier().holdCount(), 1);
    EXPECT_EQ(first->player()->expandedSize(), QSizeF(1440, 900)) << "without a screen size";
    EXPECT_EQ(first->positionText(), QStringLiteral("1 / 3"));
    StudySessionViewModel *firstSession = first->viewModel();

    presenter->close();
    EXPECT_EQ(presenter->sheet(), nullptr);
    EXPECT_EQ(app.progressRefreshNotifier().holdCount(), 0);
    EXPECT_EQ(reloadsAfterClose, 1);
    EXPECT_EQ(closed.count(), 1);

    // The same deck again: a sheet of its own, with a session of its own.
    QPointer<StudySessionViewModel> firstSessionGuard(firstSession);
    ASSERT_TRUE(presenter->present(ReviewLaunch::forHome(deck, false), false));
    // The closed session is still waiting for its deferred delete, so its address cannot have been
    // reused and comparing pointers is sound.
    EXPECT_NE(presenter->sheet()->viewModel(), firstSession);
    // Deferred deletes are sent by name because no event loop is running that would carry them
    // out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstSessionGuard.isNull()) << "the closed sheet's session goes with it";
    presenter->close();
    presenter->close(); // nothing open: nothing more happens
    // Two sheets were closed by three calls, and the call with nothing open adds no signal.
    EXPECT_EQ(closed.count(), 2);
    EXPECT_EQ(app.progressRefreshNotifier().holdCount(), 0);

    // A default launch has no deck, and the variant below holds text instead of a launch. Both are
    // refused, and no sheet is left behind.
    EXPECT_FALSE(presenter->present(ReviewLaunch{}, false)) << "an invalid launch opens nothing";
    EXPECT_FALSE(presenter->present(QVariant(QStringLiteral("launch")), false));
    EXPECT_EQ(presenter->sheet(), nullptr);
}

// The sheet's rating shows the next question before the store is written; the commit follows about a
// frame later, and closing the sheet right after a rating stores it before the screens behind reload.
TEST_F(ReviewPresenterTest, ARatingShowsTheNextCardFirstAndClosingStillStoresIt)
{
    AppContainer &app = start();
    const QUuid deck = addBasicDeck(app, QStringLiteral("Bio"));
    const auto presenter = makePresenter(app);
    std::size_t storedWhenReloaded = 0;
    // Records the number of stored ratings when the reload is asked for. A count taken after
    // close() returns could not tell whether the writing came before the reload.
    onReloadAfterClose = [&] { storedWhenReloaded = app.learningHistoryStore()->reviewEvents(std::nullopt).size(); };
    ASSERT_TRUE(presenter->present(ReviewLaunch::forHome(deck, false), false));
    StudySessionViewModel *session = presenter->sheet()->viewModel();
    session->reveal();
    session->rate(ReviewRating::good);
    // No events have run since the rating, so the position moves within the call itself.
    EXPECT_EQ(presenter->sheet()->positionText(), QStringLiteral("2 / 3"));
    EXPECT_TRUE(app.learningHistoryStore()->reviewEvents(std::nullopt).empty()) << "nothing written before the next question";
    // The event loop has to run for the delayed write to happen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->hasPendingRatings(); }, 2000));
    EXPECT_EQ(app.learningHistoryStore()->reviewEvents(std::nullopt).size(), 1u);

    session->reveal();
    session->rate(ReviewRating::easy);
    // Closing follows the rating with no event in between, so close() itself must write what is
    // pending. The reload then sees two ratings: the one stored earlier and this one.
    presenter->close();
    EXPECT_EQ(storedWhenReloaded, 2u);
    EXPECT_EQ(app.learningHistoryStore()->reviewEvents(std::nullopt).size(), 2u);
}

TEST_F(ReviewPresenterTest, AMissingDeckStillOpensTheSheet)
{
    AppContainer &app = start();
    const auto presenter = makePresenter(app);
    // The id is new and belongs to no deck. The sheet still opens, so that it can tell the user
    // the deck is missing.
    ASSERT_TRUE(presenter->present(ReviewLaunch::forHome(QUuid::createUuid(), true), true));
    EXPECT_TRUE(presenter->sheet()->viewModel()->isDeckMissing());
    EXPECT_FALSE(presenter->sheet()->hasCard());
    // With no card the position must not begin at one, as it does for a deck with cards.
    EXPECT_EQ(presenter->sheet()->positionText(), QStringLiteral("0 / 0"));
}

TEST_F(ReviewPresenterTest, TheSourceNoteIsLookedUpOncePerCardAndOnlyWhereTheScreenCanOpenIt)
{
    AppContainer &app = start();
    QList<Flashcard> cards{reviewCard({}, QStringLiteral("Q1"), QStringLiteral("A1")),
                           reviewCard({}, QStringLiteral("Q2"), QStringLiteral("A2"))};
    const QUuid deck = addReviewDeck(app, QStringLiteral("Bio"), cards);
    const auto presenter = makePresenter(app);

    // The second argument says whether the screen behind can open source notes. With false the
    // lookup is skipped altogether, not just its result.
    ASSERT_TRUE(presenter->present(ReviewLaunch::forHome(deck, false), false));
    EXPECT_FALSE(presenter->sheet()->hasSourceNote());
    EXPECT_EQ(sourceNoteLookups, 0) << "the dashboard cannot open notes, so none is looked up";
    presenter->close();

    ASSERT_TRUE(presenter->present(ReviewLaunch::forDeckPage(deck, {}), true));
    ReviewSheetModel *sheet = presenter->sheet();
    // This first opening serves to learn which card comes first. The count is set back below
    // because it already includes that opening's lookup.
    cardWithNote = sheet->viewModel()->currentCard()->id;
    presenter->close();
    sourceNoteLookups = 0;

    ASSERT_TRUE(presenter->present(ReviewLaunch::forDeckPage(deck, {}), true));
    sheet = presenter->sheet();
    // The check that follows depends on the same card coming first again, so this is asserted
    // before the note is tested.
    ASSERT_EQ(sheet->viewModel()->currentCard()->id, cardWithNote);
    EXPECT_TRUE(sheet->hasSourceNote());
    EXPECT_EQ(sheet->sourceNoteTitle(), QStringLiteral("Source note")) << "an untitled note";
    // The reveal and the reads after it go through the paths that could look the note up again;
    // the count must stay at one.
    sheet->viewModel()->reveal();
    EXPECT_TRUE(sheet->options().isEmpty());
    EXPECT_FALSE(sheet->frontSide().isEmpty());
    EXPECT_EQ(sourceNoteLookups, 1) << "revealing and redrawing ask nothing again";
    sheet->viewModel()->rate(ReviewRating::good);
    // The rating moved on to the second card, which costs one lookup of its own. That card has no
    // note, so the first one's must not linger.
    EXPECT_EQ(sourceNoteLookups, 2);
    EXPECT_FALSE(sheet->hasSourceNote());
    EXPECT_EQ(sheet->positionText(), QStringLiteral("2 / 2"));
    sheet->viewModel()->reveal();
    sheet->viewModel()->rate(ReviewRating::good);
    EXPECT_TRUE(sheet->viewModel()->isFinished());
    EXPECT_EQ(sheet->positionText(), QStringLiteral("2 / 2")) << "never past the card count";
}

TEST_F(ReviewPresenterTest, OpeningTheSourceNoteHandsItOverThenCloses)
{
    AppContainer &app = start();
    const QUuid deck = addBasicDeck(app, QStringLiteral("Bio"), 1);
    const auto presenter = makePresenter(app);
    // The id comes from the stored deck, so that the note is in place before the sheet asks for
    // it. With one card in the deck, the first card shown must be this one.
    cardWithNote = app.deckRepository()->fetchDeck(deck)->cards.front().id;
    ASSERT_TRUE(presenter->present(ReviewLaunch::forDeckPage(deck, {}), true));
    presenter->sheet()->openSourceNote();
    EXPECT_EQ(openedNotes.size(), 1);
    // The call comes from the sheet that closing takes away, so the sheet is looked for again only
    // after the posted events have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(presenter->sheet(), nullptr);
}

TEST_F(ReviewPresenterTest, ClosingWhileThePlayerPutTheWindowInFullScreenGivesItBack)
{
    AppContainer &app = start();
    const QUuid deck = addBasicDeck(app, QStringLiteral("Bio"), 1);
    const auto presenter = makePresenter(app);
    ASSERT_TRUE(presenter->present(ReviewLaunch::forHome(deck, false), false));
    // Expanding through the player is what puts the window in full screen here, so closing the
    // sheet has to undo it. A full screen entered by the user is a different case.
    presenter->sheet()->player()->setExpanded(true);
    EXPECT_TRUE(fakeWindow->isFullScreen());
    presenter->close();
    EXPECT_FALSE(fakeWindow->isFullScreen());
}

// The session asks a card's question types in turn by position: rates past the cards asked otherwise.
bool advanceToQuestion(StudySessionViewModel &session, StudyQuestionType type)
{
    // The limit of ten ends the search even if rating should stop moving the session on. The type
    // is looked at before rating, so a match is returned with its card still unanswered.
    for (int guard = 0; guard < 10 && !session.isFinished(); ++guard) {
        if (session.currentQuestionType() == type)
            return true;
        session.reveal();
        session.rate(ReviewRating::good);
    }
    // The session ended, or the limit was reached, without the wanted type. Callers assert on the
    // result, since the checks after it would run on the wrong question.
    return false;
}

// The typed-answer result line and the cloze question's front, from the session's own rule.
TEST_F(ReviewPresenterTest, TheTypedAnswerLineJudgesAsTheSessionDoes)
{
    struct Case {
        const char *typed;
        const char *back;
        const char *result;
    };
    // Space around the answer, letter case and accents are ignored: "  Café " matches "cafe".
    // Space inside the text counts, so "New  York" with two spaces differs from "New York".
    const Case cases[] = {
        {"  Café ", "cafe", "match"},
        {"CAFE", "Cafe", "match"},
        {"New  York", "New York", "differ"},
        {" \n ", "cafe", ""}, // only white space: no line
    };
    AppContainer &app = start();
    const auto presenter = makePresenter(app);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        QList<Flashcard> cards;
        // Four equal cards, because the question type goes by position in the session: whichever
        // card gets the typed question, its text and answer are the same.
        for (int n = 0; n < 4; ++n)
            cards.append(reviewCard({}, QStringLiteral("Coffee house?"), QString::fromUtf8(c.back), CardType::typedAnswer));
        const QUuid deck = addReviewDeck(app, QStringLiteral("Words"), cards);
        ASSERT_TRUE(presenter->present(ReviewLaunch::forHome(deck, false), false));
        ReviewSheetModel *sheet = presenter->sheet();
        ASSERT_TRUE(advanceToQuestion(*sheet->viewModel(), StudyQuestionType::typedAnswer));
        sheet->viewModel()->setTypedAnswer(QString::fromUtf8(c.typed));
        // The typed text is already set, so an empty result here comes from the card being
        // unrevealed.
        EXPECT_EQ(sheet->typedAnswerResult(), QString()) << "nothing before the reveal";
        // The plain reveal is used in place of checkTypedAnswer(): the line must judge the typed
        // text whichever way the answer was shown.
        sheet->viewModel()->reveal();
        EXPECT_EQ(sheet->typedAnswerResult(), QString::fromUtf8(c.result));
        // Closed in each pass, so that the next case opens on its own deck with nothing typed.
        presenter->close();
    }
}

TEST_F(ReviewPresenterTest, AClozeQuestionMasksItsFrontAndComparesWithTheDeletions)
{
    AppContainer &app = start();
    QList<Flashcard> cards;
    for (int n = 0; n < 4; ++n)
        cards.append(reviewCard({}, QStringLiteral("{{c1::Paris}} is in France"),
                                QStringLiteral("Paris is the capital of France"), CardType::cloze));
    const QUuid deck = addReviewDeck(app, QStringLiteral("Capitals"), cards);
    const auto presenter = makePresenter(app);
    ASSERT_TRUE(presenter->present(ReviewLaunch::forHome(deck, false), false));
    ReviewSheetModel *sheet = presenter->sheet();
    ASSERT_TRUE(advanceToQuestion(*sheet->viewModel(), StudyQuestionType::cloze));
    // Connected before the reveal, because the front's own content changes with it: the masked
    // word appears. Without the signal a reader would keep drawing the masked front.
    QSignalSpy fronts(sheet, &ReviewSheetModel::frontSideChanged);
    const QString masked = QString::fromUtf8(QJsonDocument(sheet->frontSide()).toJson(QJsonDocument::Compact));
    // The whole JSON is searched, so the hidden word may not stand in another field either. The
    // front alone is checked, since the back does contain the word.
    EXPECT_FALSE(masked.contains(QStringLiteral("Paris")));
    EXPECT_EQ(sheet->cardTypeTitle(), QStringLiteral("Cloze"));

    // Spaces and lower case are used to show that a deletion is judged by the same loose rule as a
    // typed answer.
    sheet->viewModel()->setTypedAnswer(QStringLiteral(" paris "));
    sheet->viewModel()->checkTypedAnswer();
    ASSERT_TRUE(sheet->viewModel()->isRevealed());
    EXPECT_GE(fronts.count(), 1);
    const QString revealed = QString::fromUtf8(QJsonDocument(sheet->frontSide()).toJson(QJsonDocument::Compact));
    EXPECT_TRUE(revealed.contains(QStringLiteral("Paris")));
    EXPECT_EQ(sheet->typedAnswerResult(), QStringLiteral("match"))
        << "the deletion's answer, as the session judged it, not the back's text";
}

// Puts a side into one line of text so that a word can be found at whatever depth it sits. JSON
// escapes quotes and backslashes, so a text holding either would not be found as written.
QString sideJsonText(const QJsonObject &side)
{
    return QString::fromUtf8(QJsonDocument(side).toJson(QJsonDocument::Compact));
}

// Every card kind in every question type its kind may be asked as: the sides handed to the readers
// show the question before the reveal and the answer after it, and never a cloze marker.
TEST_F(ReviewPresenterTest, EveryCardKindDrawsItsSidesInEveryQuestionTypeItIsAskedAs)
{
    AppContainer &app = start();
    const auto presenter = makePresenter(app);
    for (const testing::ReviewCardKind &kind : testing::reviewCardKinds()) {
        SCOPED_TRACE(kind.name);
        ASSERT_TRUE(presenter->present(ReviewLaunch::forHome(testing::addReviewCardKindDeck(app, kind), false), false));
        ReviewSheetModel *sheet = presenter->sheet();
        StudySessionViewModel *session = sheet->viewModel();
        std::set<StudyQuestionType> asked;
        // Each pass ends with a rating, which moves the session on and brings the loop to its end.
        while (!session->isFinished()) {
            const StudyQuestionType type = session->currentQuestionType();
            SCOPED_TRACE(rawValue(type).toStdString());
            asked.insert(type);
            // Read before anything is answered. Taken later it would already hold the revealed
            // front, and the texts to hide could not be checked.
            const QString question = sideJsonText(sheet->frontSide());
            for (const QString &text : kind.questionShows)
                EXPECT_TRUE(question.contains(text)) << question.toStdString();
            for (const QString &text : kind.questionHides)
                EXPECT_FALSE(question.contains(text)) << question.toStdString();
            // Cloze questions take typed text too, so both types go through the same entry and
            // check.
            const bool typed = type == StudyQuestionType::typedAnswer || type == StudyQuestionType::cloze;
            EXPECT_EQ(session->isTypedAnswerQuestion(), typed);
            EXPECT_EQ(session->isMultipleChoiceQuestion(), type == StudyQuestionType::multipleChoice);
            // Compared for each question type, so a kind without options must give an empty list
            // and a kind with options must list all of them.
            EXPECT_EQ(sheet->options().size(), kind.options.size());

            if (typed) {
                session->setTypedAnswer(kind.typedAnswer);
                session->checkTypedAnswer();
                EXPECT_EQ(sheet->typedAnswerResult(), QStringLiteral("match"));
            } else if (type == StudyQuestionType::multipleChoice) {
                // Choosing an option shows the answer by itself, so this branch has no call to
                // reveal().
                session->selectOption(kind.options.front());
            } else {
                session->reveal();
            }
            ASSERT_TRUE(session->isRevealed());
            EXPECT_TRUE(sideJsonText(sheet->frontSide()).contains(kind.revealedFront))
                << sideJsonText(sheet->frontSide()).toStdString();
            // Front and back are joined because a kind's answer may stand on either: a cloze
            // answer appears in the front, other answers on the back.
            const QString answer = sideJsonText(sheet->frontSide()) + sideJsonText(sheet->backSide());
            for (const QString &text : kind.answerShows)
                EXPECT_TRUE(answer.contains(text)) << answer.toStdString();
            EXPECT_FALSE(answer.contains(QStringLiteral("{{"))) << answer.toStdString();
            session->rate(ReviewRating::good);
        }
        // Sets are compared for equality, so a type that was left out fails as much as one that
        // should not have come up.
        EXPECT_EQ(asked, kind.questionTypes) << "the deck of four meets the kind's whole row";
        presenter->close();
    }
}

// A question over several blanks says what to type, and the blanks may be typed with or without a
// space after each comma; the first blank alone does not answer it.
TEST_F(ReviewPresenterTest, ATypedQuestionOverSeveralBlanksSaysWhatToType)
{
    AppContainer &app = start();
    const auto presenter = makePresenter(app);
    // The kind is taken by its place in the list; the assertion below stops the test if that place
    // comes to hold another kind.
    testing::ReviewCardKind cloze = testing::reviewCardKinds()[3];
    ASSERT_EQ(cloze.type, CardType::cloze);
    ASSERT_TRUE(presenter->present(ReviewLaunch::forHome(testing::addReviewCardKindDeck(app, cloze), false), false));
    ReviewSheetModel *sheet = presenter->sheet();
    StudySessionViewModel *session = sheet->viewModel();

    struct Typed {
        const char *answer;
        const char *result;
    };
    // The answer is two parts in order. Space around a part and letter case do not count, so "
    // left heart failure ,VENTRICLES " matches. One part alone, the parts swapped, or a third part
    // added all differ.
    const Typed answers[] = {{"left heart failure", "differ"},
                             {"ventricles", "differ"},
                             {"Left heart failure, ventricles", "match"},
                             {" left heart failure ,VENTRICLES ", "match"},
                             {"ventricles, left heart failure", "differ"},
                             {"left heart failure, ventricles, lungs", "differ"}};
    std::set<StudyQuestionType> asked;
    while (!session->isFinished()) {
        const StudyQuestionType type = session->currentQuestionType();
        SCOPED_TRACE(rawValue(type).toStdString());
        asked.insert(type);
        // Positions where the card is merely shown and rated offer no field, so the prompt must be
        // empty there rather than left over from the typed question.
        if (!session->isTypedAnswerQuestion()) {
            EXPECT_EQ(sheet->typedAnswerPrompt(), QString()) << "nothing to type when shown and rated";
            session->reveal();
            session->rate(ReviewRating::good);
            continue;
        }
        EXPECT_EQ(sheet->typedAnswerPrompt(), QStringLiteral("Fill in the 2 blanks in order, separated by commas"));
        // A wrong answer is used on purpose: checking it must still reveal the card.
        session->setTypedAnswer(QString::fromUtf8(answers[0].answer));
        session->checkTypedAnswer();
        ASSERT_TRUE(session->isRevealed());
        EXPECT_EQ(sheet->typedAnswerPrompt(), QStringLiteral("Fill in the 2 blanks in order, separated by commas"))
            << "still there beside the result";
        // The result line follows the text, by the rule the session judged the first with.
        for (const Typed &typed : answers) {
            // The card stays revealed while the text is replaced, so the result has to be worked
            // out again from the current text and not kept from the check.
            session->setTypedAnswer(QString::fromUtf8(typed.answer));
            EXPECT_EQ(sheet->typedAnswerResult(), QString::fromUtf8(typed.result)) << typed.answer;
        }
        session->rate(ReviewRating::good);
    }
    // Without this the test could pass on a session that never asked the typed question, since the
    // checks above sit behind a condition.
    EXPECT_EQ(asked, cloze.questionTypes);
    presenter->close();
}

// The texts of the sheet's answers, in the order the card shows them.
QStringList shownOptionTexts(const ReviewSheetModel &sheet)
{
    QStringList texts;
    // Options reach QML as maps, so the text is read by its key. A missing key would give an empty
    // string and show up as a difference in the compared lists.
    for (const QVariant &option : sheet.options())
        texts.append(option.toMap().value(QStringLiteral("text")).toString());
    return texts;
}

// Each call creates new ids, so two results are not equal. A test that compares options must keep
// one list and use it throughout.
QList<AnswerOption> correctFirstOptions()
{
    return {AnswerOption{QUuid::createUuid(), QStringLiteral("Mitochondrion"), true},
            AnswerOption{QUuid::createUuid(), QStringLiteral("Ribosome"), false},
            AnswerOption{QUuid::createUuid(), QStringLiteral("Nucleus"), false},
            AnswerOption{QUuid::createUuid(), QStringLiteral("Golgi body"), false}};
}

// The editor stores the correct answer first: shown in stored order, its place would give it away.
TEST(AnswerOptionOrder, EachPresentationShufflesTheAnswersTheSameWayEveryTime)
{
    const QList<AnswerOption> stored = correctFirstOptions();
    // The card id is fixed and the session ids below are counted up, so the 400 orders are the
    // same in each run and the limits cannot fail by chance.
    const QUuid card = QUuid::fromString(QStringLiteral("6f1d2c3b-0000-4000-8000-000000000001"));
    int correctAt[4] = {0, 0, 0, 0};
    std::set<QStringList> orders;
    for (uint n = 1; n <= 400; ++n) {
        const QUuid session(n, 0x1234, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0);
        const QList<AnswerOption> shown = answerOptionsInPresentationOrder(stored, session, card, 0);
        ASSERT_EQ(shown.size(), stored.size());
        // The same four inputs are given a second time. A shuffle drawing on a shared random
        // generator would come out different here.
        EXPECT_EQ(shown, answerOptionsInPresentationOrder(stored, session, card, 0)) << "no hidden random state";
        QStringList texts;
        for (const AnswerOption &option : shown) {
            texts.append(option.text);
            EXPECT_TRUE(stored.contains(option));
        }
        orders.insert(texts);
        for (qsizetype at = 0; at < shown.size(); ++at)
            correctAt[at] += shown[at].isCorrect ? 1 : 0;
    }
    // An even shuffle puts the correct answer at each place about 400 / 4 = 100 times. The limit
    // of 60 leaves room for natural spread, yet fails when one place is clearly favoured or
    // avoided.
    for (int at = 0; at < 4; ++at)
        EXPECT_GT(correctAt[at], 60) << "the correct answer lands at " << at << " about a quarter of the time";
    // Four answers have 4 x 3 x 2 x 1 = 24 orders, so over 400 sessions each comes up about 17
    // times on average.
    EXPECT_EQ(orders.size(), 24u) << "every order of four answers occurs";

    // The position in the session counts too: a card asked again later is shuffled anew.
    const QUuid session = QUuid::fromString(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000002"));
    std::set<QStringList> byPosition;
    for (qsizetype position = 0; position < 12; ++position) {
        QStringList texts;
        for (const AnswerOption &option : answerOptionsInPresentationOrder(stored, session, card, position))
            texts.append(option.text);
        byPosition.insert(texts);
    }
    // Twelve positions may share some orders, so the test asks for more than three different ones
    // and not for twelve.
    EXPECT_GT(byPosition.size(), 3u);
    // The ends of the range: no options give an empty list, and a single option comes back as it
    // is.
    EXPECT_TRUE(answerOptionsInPresentationOrder({}, session, card, 0).isEmpty());
    EXPECT_EQ(answerOptionsInPresentationOrder(stored.mid(0, 1), session, card, 0), stored.mid(0, 1));
}

TEST_F(ReviewPresenterTest, TheSheetShowsThePresentationsOrderAndAResumedSessionKeepsIt)
{
    AppContainer &app = start();
    QList<Flashcard> cards;
    // Six cards, of which two get rated below, so the session is unfinished when the sheet closes
    // and can be continued.
    for (int n = 1; n <= 6; ++n)
        cards.append(reviewCard({}, QStringLiteral("Organelle %1?").arg(n), QStringLiteral("Mitochondrion"),
                                CardType::multipleChoice, correctFirstOptions()));
    const QUuid deck = addReviewDeck(app, QStringLiteral("Cells"), cards);
    const auto presenter = makePresenter(app);
    ASSERT_TRUE(presenter->present(ReviewLaunch::forHome(deck, false), false));
    ReviewSheetModel *sheet = presenter->sheet();
    StudySessionViewModel *session = sheet->viewModel();
    // Connected after the sheet opened, so the options of the first card are not counted.
    QSignalSpy optionChanges(sheet, &ReviewSheetModel::optionsChanged);
    // Every card the session shows comes in its presentation's order.
    for (int shown = 0; shown < 3; ++shown) {
        // A copy, because rating moves the session's current card on while the options are still
        // needed.
        const Flashcard card = *session->currentCard();
        // The shuffle is worked out again from the session id, the card id and the position, and
        // the sheet must show that result. Leaving one of these out of the sheet's own call would
        // show up here.
        const QList<AnswerOption> expected =
            answerOptionsInPresentationOrder(card.options, session->sessionID(), card.id, session->index());
        QStringList texts;
        for (const AnswerOption &option : expected)
            texts.append(option.text);
        EXPECT_EQ(shownOptionTexts(*sheet), texts);
        // The third card is left unanswered, so it is the one on screen when the sheet closes and
        // the one expected after resuming.
        if (shown < 2) {
            session->reveal();
            if (session->isMultipleChoiceQuestion())
                session->selectOption(card.options.front());
            session->rate(ReviewRating::good);
        }
    }
    // Three cards were shown but two ratings were made, and each rating changes the options once.
    EXPECT_EQ(optionChanges.count(), 2) << "a new order with every new card";
    // Order and ids are copied out as values, since the sheet and its session do not outlive the
    // close.
    const QString cardOnScreen = sheet->cardIDText();
    const QStringList orderOnScreen = shownOptionTexts(*sheet);
    const QUuid sessionID = session->sessionID();
    presenter->close();

    // Continued later: the same session, card and order.
    ASSERT_TRUE(presenter->present(ReviewLaunch::forHome(deck, true), false));
    // The earlier pointer belonged to the closed sheet and must be fetched anew.
    sheet = presenter->sheet();
    EXPECT_EQ(sheet->viewModel()->sessionID(), sessionID);
    EXPECT_EQ(sheet->cardIDText(), cardOnScreen);
    // The order itself need not be stored: it follows from the session id, the card and the
    // position. If resuming gave a new session id or another position, the answers could change
    // places under the user.
    EXPECT_EQ(shownOptionTexts(*sheet), orderOnScreen);
}

// The player's states over the fake window: who put the window in full screen decides whether
// collapsing takes it out again.
TEST(ReviewPlayer, CollapsingGivesBackOnlyAFullScreenThePlayerAskedFor)
{
    // The player keeps a pointer to this window, so the window is declared first and destroyed
    // last.
    FakeWindowFullScreenAdapter window;
    ReviewFullScreenPlayer player(&window, QSizeF(1440, 900));
    EXPECT_EQ(player.helpText(), QStringLiteral("Full screen (F11)"));

    player.setExpanded(true);
    EXPECT_TRUE(player.isExpanded());
    EXPECT_TRUE(window.isFullScreen());
    EXPECT_EQ(player.helpText(), QStringLiteral("Exit full screen (F11)"));
    // The return value says whether the player used the key. When it is false the key is left for
    // the sheet, which can then close.
    EXPECT_TRUE(player.handleExitCommand()) << "Escape collapses instead of closing";
    EXPECT_FALSE(player.isExpanded());
    EXPECT_FALSE(window.isFullScreen());
    EXPECT_FALSE(player.handleExitCommand()) << "collapsed, Escape is the sheet's";

    // Already in full screen by the user's hand: expanding follows, collapsing leaves it.
    window.setFullScreenByOtherMeans(true);
    EXPECT_TRUE(player.isExpanded());
    player.setExpanded(false);
    EXPECT_TRUE(window.isFullScreen());
    // This one request is from the first collapse. The second collapse sent none, because the
    // player had not asked for the full screen itself.
    EXPECT_EQ(window.exitRequests, 1);
    player.setExpanded(true);
    EXPECT_EQ(window.enterRequests, 1) << "nothing is sent to a window already in full screen";
    window.setFullScreenByOtherMeans(false);
    // The window's state also drives the player, not just the other way round; otherwise the sheet
    // would stay expanded in a window that is no longer in full screen.
    EXPECT_FALSE(player.isExpanded()) << "leaving by other means collapses";
}

// In full screen the expanded sheet takes the window's content size, also when the window settles its
// size after reporting the change; outside full screen the window's size is not followed.
TEST(ReviewPlayer, InFullScreenTheExpandedSizeFollowsTheWindowsContent)
{
    FakeWindowFullScreenAdapter window;
    window.setContentSize(QSizeF(1000, 700));
    ReviewFullScreenPlayer player(&window, QSizeF(1440, 900));
    QSignalSpy sizeChanges(&player, &ReviewFullScreenPlayer::expandedSizeChanged);
    // The window already has a size of 1000 by 700, but it is not in full screen, so the size
    // given to the player holds.
    EXPECT_EQ(player.expandedSize(), QSizeF(1440, 900)) << "a windowed window's size is not followed";

    window.setContentSize(QSizeF(1920, 1080));
    player.setExpanded(true);
    EXPECT_EQ(player.expandedSize(), QSizeF(1920, 1080));
    window.setContentSize(QSizeF(1920, 1050));
    EXPECT_EQ(player.expandedSize(), QSizeF(1920, 1050)) << "followed while in full screen";
    // From 1440 x 900 to 1920 x 1080 on expanding, then to 1920 x 1050 when the window settles.
    // The resize made before expanding sent no signal.
    EXPECT_EQ(sizeChanges.count(), 2);

    player.setExpanded(false);
    window.setContentSize(QSizeF(800, 600));
    // After collapsing, the last full-screen size is kept: it neither follows the window to 800 by
    // 600 nor goes back to the size given at the start.
    EXPECT_EQ(player.expandedSize(), QSizeF(1920, 1050));
    window.setContentSize(QSizeF(2560, 1440));
    window.setFullScreenByOtherMeans(true);
    EXPECT_TRUE(player.isExpanded());
    // The window got this size while it was windowed, when sizes are not followed, so the player
    // must read it on entering full screen and not wait for another size change.
    EXPECT_EQ(player.expandedSize(), QSizeF(2560, 1440)) << "entered by other means";

    // A player made for a window already in full screen starts at its size.
    ReviewFullScreenPlayer later(&window, QSizeF(1440, 900));
    EXPECT_EQ(later.expandedSize(), QSizeF(2560, 1440));
}

TEST(ReviewPlayer, WithoutAWindowItExpandsToItsSizeAndTouchesNoWindow)
{
    FakeWindowFullScreenAdapter window;
    window.setWindowPresent(false);
    ReviewFullScreenPlayer player(&window, QSizeF(1280, 720));
    // Without a window the player still changes its own state, so the sheet can grow to the given
    // size.
    player.toggle();
    EXPECT_TRUE(player.isExpanded());
    EXPECT_EQ(player.expandedSize(), QSizeF(1280, 720));
    player.toggle();
    EXPECT_FALSE(player.isExpanded());
    // The sum covers both counters: neither expanding nor collapsing sent the window a request.
    EXPECT_EQ(window.enterRequests + window.exitRequests, 0);

    // A null adapter is allowed, which is a different case from an adapter that has no window.
    ReviewFullScreenPlayer withoutAdapter(nullptr, QSizeF(1440, 900));
    withoutAdapter.setExpanded(true);
    EXPECT_TRUE(withoutAdapter.isExpanded());
    // Has no result to compare; it must simply return when there is nothing to restore.
    withoutAdapter.restoreWindowIfNeeded();
}

// A schedule run by hand: each item fires when the test moves its clock past the item's time. The
// feedback owns the handles it is given and may drop them; the entries stay with the schedule.
class HandDrivenHapticSchedule {
public:
    // Held jointly by the schedule and the handle, so either may go first without leaving the
    // other with a dead pointer.
    struct Entry {
        double at = 0;
        std::function<void()> work;
        bool cancelled = false;
        bool ran = false;
    };
    struct Item final : SessionCelebrationFeedback::Scheduled {
        std::shared_ptr<Entry> entry;
        // Cancelling only marks the entry. It is removed later by advanceTo(), which keeps the
        // list unchanged while a running item cancels another.
        void cancel() override { entry->cancelled = true; }
        // A dropped handle never fires, as a destroyed timer would not.
        ~Item() override { entry->cancelled = true; }
    };

    SessionCelebrationFeedback::Schedule schedule()
    {
        // The returned function refers to this object, so the schedule has to outlive the feedback
        // that uses it. The tests declare the clock first for this reason.
        return [this](double seconds, std::function<void()> work) {
            auto item = std::make_unique<Item>();
            item->entry = std::make_shared<Entry>();
            // The delay counts from the hand-driven clock. With the clock at 1.0, a delay of 0.2
            // gives an entry due at 1.2.
            item->entry->at = now + seconds;
            item->entry->work = std::move(work);
            entries.push_back(item->entry);
            return std::unique_ptr<SessionCelebrationFeedback::Scheduled>(std::move(item));
        };
    }
    void advanceTo(double time)
    {
        // The clock is moved before the work runs, so something scheduled by a firing item counts
        // from the new time, even when that item was due earlier.
        now = time;
        // By index: a firing item may schedule more.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Copied, not referenced: work that schedules more can make the vector move its
            // storage, which would leave a reference dangling.
            const std::shared_ptr<Entry> entry = entries[i];
            if (!entry->cancelled && !entry->ran && entry->at <= now) {
                // Marked before the work is called, so an item that moves the clock again from
                // inside is not fired a second time.
                entry->ran = true;
                entry->work();
            }
        }
        // Spent entries are removed after the loop, because removing them during it would shift
        // the indexes and skip an entry.
        std::erase_if(entries, [](const std::shared_ptr<Entry> &entry) { return entry->ran || entry->cancelled; });
    }

    double now = 0;
    std::vector<std::shared_ptr<Entry>> entries;
};

TEST(CelebrationFeedback, TheStreakFlameTapsTwiceUnlessCancelledFirst)
{
    struct Case {
        double cancelAt;
        std::vector<HapticPattern> performed;
    };
    // The first tap falls after 0 and by 0.2 seconds, the second after 0.2 and by 1.0. Cancelling
    // at 0.2 therefore leaves one tap, and cancelling at 1.0 comes too late to stop either.
    const Case cases[] = {
        {0.0, {}},
        {0.2, {HapticPattern::levelChange}},
        {1.0, {HapticPattern::levelChange, HapticPattern::generic}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cancelAt);
        auto performer = std::make_shared<RecordingHapticPerformer>();
        HandDrivenHapticSchedule clock;
        {
            SessionCelebrationFeedback feedback(performer, clock.schedule());
            feedback.playStreakFlame();
            // Items due exactly at the given time fire before the cancel, since the clock compares
            // with less than or equal.
            clock.advanceTo(c.cancelAt);
            feedback.cancel();
            feedback.cancel(); // twice: nothing more
            EXPECT_EQ(feedback.scheduledCount(), 0u);
        }
        // The feedback is gone by now and the clock runs well past both taps. A tap that survived
        // the cancel would be added to the record here.
        clock.advanceTo(5.0);
        EXPECT_EQ(performer->performed, c.performed);
    }
}

TEST(CelebrationFeedback, EveryBurstTapsAtItsTime)
{
    auto performer = std::make_shared<RecordingHapticPerformer>();
    HandDrivenHapticSchedule clock;
    SessionCelebrationFeedback feedback(performer, clock.schedule());
    const SessionSaluteScript script = SessionSaluteScript::make(42);
    const std::vector<double> bursts = script.burstTimes();
    // Asserted because front() and back() are called on the list below, which is undefined for an
    // empty one.
    ASSERT_FALSE(bursts.empty());
    feedback.playSaluteValue(QVariant::fromValue(script));
    feedback.playSaluteValue(QVariant(3)); // not a script: nothing
    // One item for each burst. The value that is not a script was played before this count, so it
    // is shown to have added nothing.
    EXPECT_EQ(feedback.scheduledCount(), bursts.size());
    clock.advanceTo(bursts.front());
    // At least one, because further bursts might share the first time.
    EXPECT_GE(performer->performed.size(), 1u);
    clock.advanceTo(bursts.back());
    // Reaching the time of the last burst must have fired them all, which relies on the burst
    // times being in rising order. Each gives one generic tap, so the number of taps is checked
    // along with their kind.
    EXPECT_EQ(performer->performed, std::vector<HapticPattern>(bursts.size(), HapticPattern::generic));
}

} // namespace
} // namespace tavrel
