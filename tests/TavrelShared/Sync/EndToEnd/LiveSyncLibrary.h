#pragma once

// What the end-to-end sync tests make and read through a device's container: decks and cards made
// through its deck repository, and the sync requests the backend received.

#include "App/AppContainer.h"
#include "CardContent/CardContentDocument.h"
#include "Library/DeckRepository.h"
#include "Library/LibraryEntities.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "Study/ReviewRecords.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include "FakeBackend.h"
#include "FakeSyncBackend.h"
#include "LiveSyncDevice.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tavrel::testing {

inline Flashcard liveSyncCard(const QUuid &deckID, const QString &question, const QString &answer)
{
    return Flashcard::make(QUuid::createUuid(), deckID, QUuid::createUuid(), 0, CardDirection::forward, {},
                           std::nullopt, CardType::basic,
                           CardContentDocument::fromLegacySides(CardSide::withText(question), CardSide::withText(answer)),
                           {}, ReviewState::newState());
}

// A deck with one card per question (its answer the question with "!"), made in one write.
inline Deck addLiveSyncDeck(const LiveSyncDevice &device, const QString &title, const QStringList &questions)
{
    Deck deck = Deck::full(QUuid::createUuid(), std::nullopt, title, QString(), QStringLiteral("book"),
                           DeckAccent::blue, SchedulerDescriptor::fsrs6(), std::nullopt, {});
    QList<Flashcard> cards;
    for (const QString &question : questions)
        cards.append(liveSyncCard(deck.id, question, question + QLatin1Char('!')));
    device.container->deckRepository()->createDeckWithCards(deck, cards);
    deck.cards = cards;
    return deck;
}

// The requests of the sync and media services, in the order they came.
inline std::vector<FakeRequest> liveSyncRequests(const FakeBackend &backend)
{
    std::vector<FakeRequest> found;
    for (const FakeRequest &request : backend.requests()) {
        if (request.path.startsWith(QLatin1String("/v1/sync/")) || request.path.startsWith(QLatin1String("/v1/media/")))
            found.push_back(request);
    }
    return found;
}

// "METHOD path" of each.
inline QStringList liveSyncRoutes(const std::vector<FakeRequest> &requests)
{
    QStringList routes;
    for (const FakeRequest &request : requests)
        routes.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
    return routes;
}

// (kind, entity id) of each mutation of a push, in the order sent.
inline std::vector<std::pair<QString, QUuid>> pushedEntities(const FakeRequest &push)
{
    std::vector<std::pair<QString, QUuid>> entities;
    for (const QJsonValue &mutation : push.json().value(QLatin1String("mutations")).toArray()) {
        const QJsonObject object = mutation.toObject();
        entities.emplace_back(object.value(QLatin1String("kind")).toString(),
                              QUuid(object.value(QLatin1String("entityId")).toString()));
    }
    return entities;
}

// One card reviewed in a study session of its deck, as the review screen does it.
inline void reviewLiveSyncCard(const LiveSyncDevice &device, const QUuid &deckID, const QUuid &cardID,
                               ReviewRating rating)
{
    const std::unique_ptr<StudySessionViewModel> session =
        device.container->makeStudySessionViewModel(deckID, std::nullopt, false, false, QList<QUuid>{cardID});
    ASSERT_TRUE(session);
    const std::size_t before = device.container->learningHistoryStore()->reviewEvents(std::nullopt).size();
    session->reveal();
    session->rate(rating);
    ASSERT_EQ(device.container->learningHistoryStore()->reviewEvents(std::nullopt).size(), before + 1) << "rated";
}

// Two devices signed in to one account on the tests' backend, which takes each installation's
// learning events in order and once, as the real service does: two devices that shared an
// installation identity would have their events refused.
class TwoLiveSyncDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        sync.setChecksLearningOrder(true);
        a.signIn();
        b.signIn();
        ASSERT_EQ(a.scope(), b.scope()) << "one account";
    }

    FakeBackend backend;
    FakeSyncBackend sync{backend};
    LiveSyncDevice a{backend};
    LiveSyncDevice b{backend};
};

} // namespace tavrel::testing
