#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/PersistenceTestStore.h"

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::persistence::testing;

namespace {

class LibraryRowMappingTest : public PersistenceTest {};

TEST_F(LibraryRowMappingTest, RawTextsReadExactlyWithTheirFallbacks)
{
    const struct {
        const char *text;
        DeckAccent accent;
    } accents[] = {{"teal", DeckAccent::aqua},  {"aqua", DeckAccent::blue},  {"warm", DeckAccent::orange},
                   {"orange", DeckAccent::blue}, {"Teal", DeckAccent::blue}, {"pink", DeckAccent::pink},
                   {"", DeckAccent::blue}};
    for (const auto &c : accents) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readDeckAccent(QString::fromLatin1(c.text)), c.accent);
    }
    const struct {
        const char *text;
        CardType type;
    } types[] = {{"basicReverse", CardType::basicReverse}, {"basic Reverse", CardType::basic},
                 {"BasicReverse", CardType::basic},        {"cloze", CardType::cloze}};
    for (const auto &c : types) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readCardType(QString::fromLatin1(c.text)), c.type);
    }
    EXPECT_EQ(readCardDirection(QStringLiteral("reverse")), CardDirection::reverse);
    EXPECT_EQ(readCardDirection(QStringLiteral("Reverse")), CardDirection::forward);
    EXPECT_EQ(readCardDirection(std::nullopt), CardDirection::forward);

    const struct {
        std::optional<QString> algorithm;
        std::optional<std::int64_t> version;
        SchedulerDescriptor expected;
    } schedulers[] = {
        {std::nullopt, std::nullopt, {SchedulerAlgorithmID::sm2, 1}},
        {QStringLiteral("FSRS"), 6, {SchedulerAlgorithmID::sm2, 6}},
        {QStringLiteral("fsrs"), std::nullopt, {SchedulerAlgorithmID::fsrs, 1}},
        {QStringLiteral("fsrs"), 6, {SchedulerAlgorithmID::fsrs, 6}},
    };
    for (const auto &c : schedulers) {
        SCOPED_TRACE(c.algorithm.value_or(QStringLiteral("<absent>")).toStdString());
        auto deck = PersistedDeck::create(schema);
        deck.setSchedulerAlgorithmRaw(c.algorithm);
        deck.setSchedulerAlgorithmVersion(c.version);
        EXPECT_EQ(schedulerConfiguration(deck), c.expected);
    }
}

TEST_F(LibraryRowMappingTest, ReviewStatesKeepTheirStoredEaseAndReadItFloored)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'772'352'930'250, Qt::UTC);
    ReviewState state{3, 10, 1.1, 1, at, at.addDays(10)};
    auto row = initReviewState(schema, state, scope);
    context.insert(row.record());
    context.save();
    EXPECT_EQ(row.scopeId(), scope);
    EXPECT_EQ(row.easeFactor(), 1.1);
    EXPECT_EQ(toDomain(row), (ReviewState{3, 10, 1.3, 1, at, at.addDays(10)}));

    updateReviewState(row, ReviewState::newState());
    context.save();
    EXPECT_EQ(toDomain(row), ReviewState::newState());
    EXPECT_EQ(row.scopeId(), scope);
}

TEST_F(LibraryRowMappingTest, FoldersAndDecksReadTheirColumns)
{
    const QUuid folderId = QUuid::createUuid();
    auto folder = PersistedFolder::create(schema);
    folder.setId(folderId);
    folder.setName(QStringLiteral("F"));
    folder.setSymbolName(QStringLiteral("folder"));
    folder.setAccentRaw(QStringLiteral("warm"));
    const Folder read = toDomain(folder, {});
    EXPECT_EQ(read.id, folderId);
    EXPECT_EQ(read.parentFolderId, std::nullopt);
    EXPECT_EQ(read.accent, DeckAccent::orange);

    auto deck = PersistedDeck::create(schema);
    deck.setId(QUuid::createUuid());
    deck.setFolderId(folderId);
    deck.setTitle(QStringLiteral("D"));
    deck.setAccentRaw(QStringLiteral("teal"));
    const DeckStats stats{4, 1, 2, 1};
    const Deck summary = toDomainWithStats(deck, stats);
    EXPECT_EQ(summary.folderId, folderId);
    EXPECT_EQ(summary.accent, DeckAccent::aqua);
    EXPECT_EQ(summary.precomputedStats, stats);
    EXPECT_TRUE(summary.cards.isEmpty());
    const Deck full = toDomainWithCards(deck, {});
    EXPECT_EQ(full.precomputedStats, std::nullopt);
    EXPECT_EQ(full.scheduler, (SchedulerDescriptor{SchedulerAlgorithmID::sm2, 1}));
}

} // namespace
