#pragma once

// Shared pieces of the library view model tests and benchmarks: small folders, decks and cards, and
// off-main reads held until the test lets them finish.

#include "CardContent/CardContentDocument.h"
#include "Library/LibraryEntities.h"
#include "TestGate.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tavrel::library_fixtures {

inline Folder folderNamed(const QString &name, std::optional<QUuid> parentID = std::nullopt)
{
    return Folder{QUuid::createUuid(), parentID, name, QStringLiteral("folder"), DeckAccent::green, std::nullopt, {}};
}

inline Deck deckTitled(const QString &title, std::optional<QUuid> folderID = std::nullopt)
{
    return Deck::full(QUuid::createUuid(), folderID, title, QStringLiteral("kept subtitle"), QStringLiteral("book"),
                      DeckAccent::purple, SchedulerDescriptor::fsrs6(), std::nullopt, {});
}

inline CardContentDocument textDocument(const QString &front, const QString &back)
{
    CardSide f;
    f.blocks.push_back(CardContentBlock::text(front));
    CardSide b;
    b.blocks.push_back(CardContentBlock::text(back));
    return CardContentDocument::fromLegacySides(f, b);
}

inline Flashcard textCard(const QUuid &deckID, const QString &front, const QString &back,
                          CardType type = CardType::basic, QList<CardTag> tags = {})
{
    return Flashcard::make(QUuid::createUuid(), deckID, std::nullopt, 0, CardDirection::forward, std::move(tags),
                           std::nullopt, type, textDocument(front, back));
}

// Off-main reads that wait until the test finishes them, each answering what its answer function
// gives at that moment.
template <typename T>
class HeldReads {
public:
    explicit HeldReads(std::function<std::optional<T>()> answer) : m_answer(std::move(answer)) {}

    [[nodiscard]] std::function<QCoro::Task<std::optional<T>>()> reader()
    {
        return [this] { return read(); };
    }

    // Lets the oldest waiting read finish and runs the event loop until its result is handled.
    void finishOldest()
    {
        if (m_gates.empty())
            return;
        std::unique_ptr<testing_support::TestGate> gate = std::move(m_gates.front());
        m_gates.pop_front();
        gate->open();
        settle();
    }
    int started = 0;

    // Awaiters of signals resume through the event loop, one hop per waiting coroutine.
    static void settle()
    {
        for (int hop = 0; hop < 4; ++hop)
            QCoreApplication::processEvents();
    }

private:
    QCoro::Task<std::optional<T>> read()
    {
        ++started;
        m_gates.push_back(std::make_unique<testing_support::TestGate>());
        co_await m_gates.back()->next();
        co_return m_answer();
    }

    std::function<std::optional<T>()> m_answer;
    std::deque<std::unique_ptr<testing_support::TestGate>> m_gates;
};

} // namespace tavrel::library_fixtures
