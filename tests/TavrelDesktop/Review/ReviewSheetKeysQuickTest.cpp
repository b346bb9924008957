// The review session sheet from the keyboard, over the real session and sheet models of the in-memory
// container: the keyboard comes back at every new card, multiple-choice answers are chosen with digits,
// arrows, Tab and Return, and the controls stay in view in the default window.

#include "Review/ReviewLaunch.h"
#include "Review/ReviewPresenter.h"
#include "Review/ReviewSheetModel.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include "QuickTestFolder.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "ReviewSessionFixture.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tavrel::AnswerOption;
using tavrel::CardType;
using tavrel::Flashcard;

// The session asks each card by its position (the order of the memory units among new cards): these
// ascending units keep the deck's order, so each deck below is asked exactly as its comment says.
QUuid reviewKeysUnit(int position)
{
    return QUuid(static_cast<uint>(position + 1), 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0);
}

Flashcard reviewKeysCard(int position, CardType type, const QString &front, const QString &back,
                         QList<AnswerOption> options = {})
{
    std::vector<tavrel::CardContentBlock> backBlocks;
    for (const QString &paragraph : back.split(QLatin1Char('\n')))
        backBlocks.push_back(tavrel::CardContentBlock::text(paragraph));
    return Flashcard::make(QUuid::createUuid(), {}, std::nullopt, 0, tavrel::CardDirection::forward, {},
                           reviewKeysUnit(position), type,
                           tavrel::CardContentDocument::fromLegacySides(tavrel::CardSide::withText(front),
                                                                        tavrel::CardSide{backBlocks}),
                           std::move(options), tavrel::ReviewState::newState());
}

QList<AnswerOption> reviewKeysOptions()
{
    return {AnswerOption{QUuid::createUuid(), QStringLiteral("Mitochondrion"), true},
            AnswerOption{QUuid::createUuid(), QStringLiteral("Ribosome"), false},
            AnswerOption{QUuid::createUuid(), QStringLiteral("Nucleus"), false},
            AnswerOption{QUuid::createUuid(), QStringLiteral("Golgi body"), false}};
}

// Opens sheets over decks made for each test and answers what QML cannot see of the session.
class ReviewKeysHarness : public QObject, public tavrel::testing::ReviewSessionFixture {
    Q_OBJECT
public:
    ReviewKeysHarness() { start(); }

    // "typedThenShown": shown, typed, shown, cloze. "choices": shown, then two multiple-choice
    // questions. "tallChoice": shown, then a multiple-choice card with a long answer.
    Q_INVOKABLE QObject *open(const QString &deck)
    {
        QList<Flashcard> cards;
        const QString longBack = QStringLiteral(
            "The mitochondrion makes most of the cell's ATP.\nIt has an outer and an inner membrane.\n"
            "The inner membrane folds into cristae.\nOxidative phosphorylation happens there.\n"
            "It carries its own small, circular DNA.\nIt is thought to descend from a bacterium.\n"
            "Cells that need much energy hold many of them.");
        if (deck == QStringLiteral("typedThenShown")) {
            cards = {reviewKeysCard(0, CardType::basic, QStringLiteral("Q1"), QStringLiteral("A1")),
                     reviewKeysCard(1, CardType::typedAnswer, QStringLiteral("Q2"), QStringLiteral("A2")),
                     reviewKeysCard(2, CardType::basic, QStringLiteral("Q3"), QStringLiteral("A3")),
                     reviewKeysCard(3, CardType::cloze, QStringLiteral("{{c1::Paris}} is in France"),
                                    QStringLiteral("Paris is the capital"))};
        } else if (deck == QStringLiteral("choices")) {
            cards = {reviewKeysCard(0, CardType::basic, QStringLiteral("Q1"), QStringLiteral("A1")),
                     reviewKeysCard(1, CardType::multipleChoice, QStringLiteral("Which organelle makes ATP?"),
                                    QStringLiteral("Mitochondrion"), reviewKeysOptions()),
                     reviewKeysCard(2, CardType::multipleChoice, QStringLiteral("Where is DNA kept?"),
                                    QStringLiteral("Nucleus"), reviewKeysOptions())};
        } else if (deck == QStringLiteral("tallChoice")) {
            cards = {reviewKeysCard(0, CardType::basic, QStringLiteral("Q1"), QStringLiteral("A1")),
                     reviewKeysCard(1, CardType::multipleChoice, QStringLiteral("Which organelle makes ATP?"),
                                    longBack, reviewKeysOptions())};
        }
        const QUuid deckID = addReviewDeck(*container, deck, cards);
        presenter.reset();
        tavrel::ReviewPresenter::Dependencies deps;
        deps.makeSession = [this](const tavrel::ReviewLaunch &launch) {
            return container->makeStudySessionViewModel(launch.deckId, launch.filters, launch.resume, false, launch.cardIDs);
        };
        deps.screenSize = [] { return QSizeF(1180, 760); };
        presenter = std::make_unique<tavrel::ReviewPresenter>(std::move(deps));
        if (!presenter->present(tavrel::ReviewLaunch::forHome(deckID, false), false))
            return nullptr;
        return presenter->sheet();
    }

    // The current card's stored answers, by text, in stored order (the editor's: the correct one first).
    Q_INVOKABLE QStringList storedOptionTexts() const
    {
        QStringList texts;
        if (const auto card = presenter->sheet()->viewModel()->currentCard())
            for (const AnswerOption &option : card->options)
                texts.append(option.text);
        return texts;
    }
    Q_INVOKABLE int reviewCount() const
    {
        return static_cast<int>(container->learningHistoryStore()->reviewEvents(std::nullopt).size());
    }
    Q_INVOKABLE void close() { presenter.reset(); }

private:
    std::unique_ptr<tavrel::ReviewPresenter> presenter;
};

class ReviewKeysQuickSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("keysHarness"), &harness);
    }

public:
    ReviewKeysHarness harness;
};

} // namespace

TEST(ReviewSheetKeysQuick, EveryCardFromTheKeyboardWithTheControlsInView)
{
    ReviewKeysQuickSetup setup;
    EXPECT_EQ(tavrel::testing::runQuickTestFolder(
                  "ReviewSheetKeys",
                  QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("ReviewKeysQuick")).toUtf8(), &setup),
              0);
}

#include "ReviewSheetKeysQuickTest.moc"
