// The sample library the preview form shows: its shape, its learning states, its stability for the
// run, and the preview container built over it.

#include "App/AppContainer.h"
#include "App/MockDataFactory.h"
#include "CardContent/CardContentDocument.h"
#include "Library/DeckRepository.h"
#include "Progress/ProgressRepository.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>

using namespace tavrel;

TEST(MockDataFactory, SevenDecksInThreeFoldersWithCardsInEveryLearningState)
{
    const QList<Folder> &folders = MockDataFactory::folders();
    ASSERT_EQ(folders.size(), 3);
    QStringList titles;
    for (const Folder &folder : folders) {
        // None of the three sample folders has a parent, so one flat pass over the list reaches
        // each folder's decks.
        EXPECT_FALSE(folder.parentFolderId.has_value());
        for (const Deck &deck : folder.decks) {
            EXPECT_EQ(deck.folderId, folder.id) << deck.title.toStdString();
            EXPECT_EQ(deck.scheduler, SchedulerDescriptor::fsrs6());
        }
    }
    // decks() is a flat list beside the folders. Its titles are compared as an ordered list, so
    // moving a deck fails this check just as renaming one does.
    for (const Deck &deck : MockDataFactory::decks())
        titles.push_back(deck.title);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Calculus I"), QStringLiteral("Linear Algebra"),
                                   QStringLiteral("Algorithms"), QStringLiteral("Data Structures"),
                                   QStringLiteral("Big-O Notation"), QStringLiteral("Classical Mechanics"),
                                   QStringLiteral("Quantum Basics")}));

    const QList<Flashcard> cards = MockDataFactory::cards();
    // The count is asserted first because the totals below are exact: 4 mastered, 14 learning and
    // 3 new make 21, and so do 14 basic, 5 multiple choice and 2 image cards.
    ASSERT_EQ(cards.size(), 21);
    int mastered = 0, learning = 0, fresh = 0, due = 0, basic = 0, choice = 0, image = 0;
    // One clock reading serves the whole loop, so each card is judged due or not at the same
    // moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (const Flashcard &card : cards) {
        switch (card.reviewState.mastery()) {
        case MasteryLevel::mastered: ++mastered; break;
        case MasteryLevel::learning: ++learning; break;
        case MasteryLevel::new_: ++fresh; break;
        }
        due += card.reviewState.isDue(now) ? 1 : 0;
        // Each sample card is its own note and its own memory unit: both ids repeat the card's id.
        EXPECT_EQ(card.memoryUnitID, card.id);
        EXPECT_EQ(card.noteID, card.id);
        if (card.type == CardType::multipleChoice) {
            ++choice;
            ASSERT_EQ(card.options.size(), 4);
            // The right option is stored first and the other three are wrong, so exactly one of
            // the four is correct.
            EXPECT_TRUE(card.options.front().isCorrect);
            for (qsizetype i = 1; i < card.options.size(); ++i)
                EXPECT_FALSE(card.options.at(i).isCorrect);
        }
        basic += card.type == CardType::basic ? 1 : 0;
        if (card.type == CardType::imageBased) {
            ++image;
            EXPECT_EQ(card.document.front.blocks.size(), 2u) << "a text block, then the image placeholder";
        }
    }
    EXPECT_EQ(mastered, 4);
    EXPECT_EQ(learning, 14);
    EXPECT_EQ(fresh, 3);
    // Being due is counted apart from mastery. With 11 due cards and just 3 new ones, at least 8
    // due cards have been learned or are being learned.
    EXPECT_EQ(due, 11);
    EXPECT_EQ(basic, 14);
    EXPECT_EQ(choice, 5);
    EXPECT_EQ(image, 2);
}

TEST(MockDataFactory, TheLibraryStaysTheSameForTheRunWhileActivityIsMadeAnew)
{
    EXPECT_EQ(MockDataFactory::cards(), MockDataFactory::cards());
    const QList<ActivityEvent> first = MockDataFactory::activity();
    const QList<ActivityEvent> second = MockDataFactory::activity();
    ASSERT_EQ(first.size(), 5);
    // Activity events get new ids with each call, unlike the cards, so code that needs an event's
    // id has to keep the list it was given.
    EXPECT_NE(first.front().id, second.front().id);
    EXPECT_EQ(first.front().title, QStringLiteral("Daily goal reached"));
    EXPECT_GT(first.front().date, first.back().date) << "newest first";
    EXPECT_EQ(MockDataFactory::dailyGoal(), (DailyGoal{40, 26}));
    EXPECT_EQ(MockDataFactory::weeklyReviewCounts(), (QList<std::int64_t>{22, 35, 18, 41, 30, 12, 26}));
    EXPECT_EQ(MockDataFactory::profile().dayStreak, 12);
    EXPECT_NE(MockDataFactory::profile().id, MockDataFactory::profile().id);
}

TEST(MockDataFactory, AnEmptyPreviewShowsTheSampleLibraryAndAGivenOneOnlyItself)
{
    const auto sample = AppContainer::preview();
    EXPECT_EQ(sample->deckRepository()->allDeckMetadata().size(), 7);
    EXPECT_EQ(sample->progressRepository()->dailyGoal().target, 40);
    // The limit of 10 is above the five sample events, so the count shows the whole list and not a
    // cut one.
    EXPECT_EQ(sample->progressRepository()->recentActivity(10).size(), 5);

    Deck own = Deck::full(QUuid::createUuid(), std::nullopt, QStringLiteral("Own"), QString(), QStringLiteral("book"),
                          DeckAccent::blue, SchedulerDescriptor::fsrs6(), std::nullopt, {});
    const auto given = AppContainer::preview({{}, {own}});
    ASSERT_EQ(given->deckRepository()->allDeckMetadata().size(), 1);
    // A preview given its own library gets no sample activity either, even though it has no events
    // of its own.
    EXPECT_TRUE(given->progressRepository()->recentActivity(10).isEmpty());
}
