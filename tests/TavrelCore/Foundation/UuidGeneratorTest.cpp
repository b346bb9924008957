/*
 * Pins down UuidGenerator from two sides: a fixed key must reproduce known identifiers in order,
 * and two default-constructed generators must give well-formed version 4 identifiers that never
 * repeat.
 */
#include "Foundation/Uuid.h"
#include "Foundation/UuidGenerator.h"

#include <QSet>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

// The identifiers are the ChaCha20 keystream (64-bit block counter, zero nonce) 16 bytes at a time
// with the version and variant bits set: the first four come from block 0, the fifth from block 1.
TEST(UuidGenerator, IdentifiersAreTheKeystreamWithVersionFourBits)
{
    const struct {
        const char *name;
        UuidGenerator::Key key;
        QStringList first5;
    } cases[] = {
        {"the zero key",
         {},
         {"76b8e0ad-a0f1-4d90-805d-6ae55386bd28", "bdd219b8-a08d-4d1a-a836-efcc8b770dc7",
          "da41597c-5157-488d-b724-e03fb8d84a37", "6a43b8f4-1518-411c-8387-b669b2ee6586",
          "9f07e7be-5551-487a-98ba-977c732d080d"}},
        {"key bytes 0 to 31",
         {0x03020100U, 0x07060504U, 0x0b0a0908U, 0x0f0e0d0cU, 0x13121110U, 0x17161514U, 0x1b1a1918U, 0x1f1e1d1cU},
         {"39fd2b7d-d9c5-496a-8dbd-0377b8dc4a49", "8a35d86f-bcde-4acc-b2cc-7d4cd8ea2492",
          "2b23cce7-a260-43ab-bf0e-ef693ac87f64", "258235ea-b1f7-432d-8227-62a0485b410c",
          "18b84231-ade6-46d1-9361-5c61af434e27"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh generator for each case, because the sequence depends on the key and on how many
        // identifiers were already taken.
        UuidGenerator generator = UuidGenerator::keyed(c.key);
        QStringList made;
        // Five is the smallest count that crosses a block: 64 bytes hold four identifiers of 16
        // bytes, so the fifth shows that the counter moves on.
        for (int i = 0; i < 5; ++i)
            made.append(uuidLowerText(generator.next()));
        EXPECT_EQ(made, c.first5);
    }
}

TEST(UuidGenerator, SystemKeyedGeneratorsGiveDistinctVersionFourIdentifiers)
{
    UuidGenerator first;
    UuidGenerator second;
    QSet<QUuid> seen;
    constexpr int perGenerator = 50'000;
    for (int i = 0; i < perGenerator; ++i) {
        // The generators take turns and share one set, so a repeat inside one or between both
        // leaves fewer than 100,000 entries.
        for (UuidGenerator *generator : {&first, &second}) {
            const QUuid id = generator->next();
            ASSERT_EQ(id.version(), QUuid::Random);
            ASSERT_EQ(id.variant(), QUuid::DCE);
            seen.insert(id);
        }
    }
    EXPECT_EQ(seen.size(), 2 * perGenerator) << "no identifier twice, within a generator or across two";
}

} // namespace
} // namespace tavrel
