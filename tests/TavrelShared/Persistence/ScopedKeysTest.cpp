/*
 * Checks the text keys that tie a record or a sync delivery to its scope, along with the order in
 * which deliveries apply. Keys are built by joining the scope and the remaining parts with "|",
 * and the expected values are written out in full so that a change of format cannot pass
 * unnoticed. Deliveries supplies unscoped delivery keys, which scopedDeliveryKey then prefixes.
 * The last test covers pages that are rejected by an exception.
 */
#include "Persistence/Models/ScopedKeys.h"

#include <gtest/gtest.h>

#include <array>

using namespace tavrel::persistence;

namespace {

const QString scope = QStringLiteral("account:acct-7");
// Written in upper case on purpose for the lower-case check: the expected keys contain the same
// identifier in lower case.
const QUuid entity(QStringLiteral("5E1B6C2A-0B7F-4E57-9D6A-3C2F1B0A9E88"));

TEST(ScopedKeysTest, EveryKeyFormIsScopeFirstWithLowerCaseIdentifiers)
{
    // Several forms yield identical text: a record, event, attachment and memory unit with the
    // same id share one key, so the text alone does not tell them apart. The settings kind
    // replaces whatever id it is given with a fixed one, and a plan without a kind gets the same
    // key as a "deck" plan.
    const struct {
        const char *name;
        QString key;
        QString expected;
    } cases[] = {
        {"scopedKey", ScopedKeys::scopedKey(scope, entity), "account:acct-7|5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88"},
        {"entity", ScopedKeys::scopedEntityKey(scope, u"card", entity),
         "account:acct-7|card|5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88"},
        {"settings with any id", ScopedKeys::scopedEntityKey(scope, u"settings", entity),
         "account:acct-7|settings|00000000-0000-0000-0000-0000000000ff"},
        {"issue kind", ScopedKeys::scopedEntityKey(scope, u"incoming.note", entity),
         "account:acct-7|incoming.note|5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88"},
        {"event", ScopedKeys::scopedEventKey(scope, entity), "account:acct-7|5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88"},
        {"attachment", ScopedKeys::scopedAttachmentKey(scope, entity),
         "account:acct-7|5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88"},
        {"memory unit", ScopedKeys::scopedMemoryUnitKey(scope, entity),
         "account:acct-7|5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88"},
        {"delivery keeps its letters", ScopedKeys::scopedDeliveryKey(scope, QStringLiteral("DELTA:7")),
         "account:acct-7|DELTA:7"},
        {"plan without kind", ScopedKeys::studyPlanKey(scope, entity, std::nullopt),
         "account:acct-7|5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88|deck"},
        {"deck plan", ScopedKeys::studyPlanKey(scope, entity, QStringLiteral("deck")),
         "account:acct-7|5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88|deck"},
        {"folder plan", ScopedKeys::studyPlanKey(scope, entity, QStringLiteral("folder")),
         "account:acct-7|5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88|folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.key, c.expected);
    }
    // Delivery keys are compared by exact letters, so "DELTA:7" and "delta:7" name two different
    // deliveries.
    EXPECT_NE(ScopedKeys::scopedDeliveryKey(scope, QStringLiteral("DELTA:7")),
              ScopedKeys::scopedDeliveryKey(scope, Deliveries::delta(7).deliveryKey));
    EXPECT_EQ(syncEntityId(u"settings", entity), QUuid(QStringLiteral("00000000-0000-0000-0000-0000000000FF")));
}

TEST(ScopedKeysTest, RescopingRebuildsOnlyKeysOfTheSourceScope)
{
    const QString key = ScopedKeys::scopedEntityKey(scope, u"deck", entity);
    EXPECT_EQ(ScopedKeys::rescoped(key, scope, QStringLiteral("anonymous:x")),
              ScopedKeys::scopedEntityKey(QStringLiteral("anonymous:x"), u"deck", entity));
    // "account:acct" is a textual prefix of "account:acct-7" but a different scope. The source
    // scope has to match as a whole part of the key, otherwise the result is nullopt.
    EXPECT_EQ(ScopedKeys::rescoped(key, QStringLiteral("account:acct"), QStringLiteral("anonymous:x")), std::nullopt);
}

TEST(DeliveriesTest, DeltaAndSnapshotKeysWithTheirApplyOrder)
{
    // The order index is the sequence number plus 10^15, so sequence 7 sorts after snapshot
    // entries, whose indexes count up from 0 in the page below.
    EXPECT_EQ(Deliveries::delta(7), (Delivery{QStringLiteral("delta:7"), 1'000'000'000'000'007}));
    EXPECT_EQ(ScopedKeys::scopedDeliveryKey(scope, Deliveries::delta(7).deliveryKey), "account:acct-7|delta:7");
    // The largest permitted sequence lands exactly on the top of the 64-bit range, leaving no room
    // for a higher one.
    EXPECT_EQ(Deliveries::delta(Deliveries::maximumDeltaSeq).orderIndex, INT64_MAX);

    const auto page = Deliveries::snapshotPage(QStringLiteral("snap"), 0, 3);
    // Stops here on a wrong size, since the loop indexes three entries.
    ASSERT_EQ(page.size(), 3u);
    for (std::int64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(page[std::size_t(i)].deliveryKey, QStringLiteral("snapshot:snap:%1").arg(i));
        EXPECT_EQ(page[std::size_t(i)].orderIndex, i);
    }
    // The retired form keeps the former delivery key, colon included, after the identifier.
    EXPECT_EQ(Deliveries::retired(entity, QStringLiteral("delta:7")),
              "retired:5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88:delta:7");
}

TEST(DeliveriesTest, PagesThatCannotBeKeyedAreRefusedWhole)
{
    // Turns a DeliveryKeyError into its case and a normal return into nullopt, so refusal and
    // acceptance can be compared in the same way. An exception of another type passes through and
    // fails the test.
    const auto caseOf = [](auto &&f) {
        try {
            f();
        } catch (const DeliveryKeyError &e) {
            return std::optional(e.errorCase());
        }
        return std::optional<DeliveryKeyError::Case>();
    };
    using Case = DeliveryKeyError::Case;
    // The first entry is valid in both two-element pages, so the error shows that one bad entry
    // rejects the whole page.
    const std::array<std::optional<std::int64_t>, 2> beyond{1, Deliveries::maximumDeltaSeq + 1};
    const std::array<std::optional<std::int64_t>, 2> withoutSeq{1, std::nullopt};
    const std::array<std::optional<std::int64_t>, 1> negative{-1};
    EXPECT_EQ(caseOf([&] { (void)Deliveries::deltaPage(beyond); }), Case::seqOutOfRange);
    EXPECT_EQ(caseOf([&] { (void)Deliveries::deltaPage(withoutSeq); }), Case::missingSeq);
    EXPECT_EQ(caseOf([&] { (void)Deliveries::deltaPage(negative); }), Case::seqOutOfRange);
    // Three ordinals from INT64_MAX - 1 would need INT64_MAX + 1.
    EXPECT_EQ(caseOf([] { (void)Deliveries::snapshotPage(QStringLiteral("s"), INT64_MAX - 1, 3); }),
              Case::ordinalOverflow);
    // One lower, the last ordinal is exactly INT64_MAX, which is still accepted.
    EXPECT_EQ(caseOf([] { (void)Deliveries::snapshotPage(QStringLiteral("s"), INT64_MAX - 2, 3); }), std::nullopt);
}

} // namespace
