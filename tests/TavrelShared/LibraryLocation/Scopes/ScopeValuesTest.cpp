/*
 * Checks the scope value types by themselves, without a store: which raw texts become a
 * LocalDataScope, how the named constructors spell them, what the predicates answer, and how JSON
 * and equality treat them. Parsing a raw text reports refusal as an empty optional, while reading
 * one from JSON throws DecodingError.
 */
#include "Foundation/DecodingError.h"
#include "LibraryLocation/ScopeValues.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tavrel::scope_value_tests {

TEST(LocalDataScopeTest, RawValuesAreAcceptedByTheirPrefixAlone)
{
    struct Case {
        const char *raw;
        bool valid;
    };
    // The prefix must match exactly, including case and the colon, and must start the text, so a
    // leading space is refused. What follows is not examined: it may be empty, and an anonymous
    // scope need not hold a UUID.
    const Case cases[] = {
        {"anonymous:", true},
        {"account:", true},
        {"legacyAmbiguous:", true},
        {"account:Some.User@Example", true},
        {"anonymous:not-a-uuid", true},
        {"Account:ab", false},
        {"ACCOUNT:ab", false},
        {"legacyambiguous:x", false},
        {"anonymous", false},
        {"account", false},
        {"", false},
        {" account:ab", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.raw);
        const auto scope = LocalDataScope::fromRawValue(QString::fromUtf8(c.raw));
        EXPECT_EQ(scope.has_value(), c.valid);
        if (scope) {
            // An accepted text is kept unchanged, so "Some.User@Example" retains its capitals.
            EXPECT_EQ(scope->rawValue(), QString::fromUtf8(c.raw));
        }
    }
}

TEST(LocalDataScopeTest, NamedConstructorsAndPredicates)
{
    // Given in upper case with braces; the raw values must carry it in lower case without them.
    const QUuid id(QStringLiteral("{6F1C0F3E-9D7E-4D47-9A38-2B0F9E3F6A11}"));
    const auto anonymous = LocalDataScope::anonymous(id);
    const auto ambiguous = LocalDataScope::legacyAmbiguous(id);
    const auto account = LocalDataScope::account(QStringLiteral("User-A"));
    EXPECT_EQ(anonymous.rawValue(), "anonymous:6f1c0f3e-9d7e-4d47-9a38-2b0f9e3f6a11");
    EXPECT_EQ(ambiguous.rawValue(), "legacyAmbiguous:6f1c0f3e-9d7e-4d47-9a38-2b0f9e3f6a11");
    EXPECT_EQ(account.rawValue(), "account:User-A");

    EXPECT_TRUE(account.isAccount());
    EXPECT_FALSE(account.isLocalOnly());
    EXPECT_FALSE(account.awaitsOwnershipDecision());
    EXPECT_TRUE(anonymous.isLocalOnly());
    EXPECT_FALSE(anonymous.awaitsOwnershipDecision());
    EXPECT_TRUE(ambiguous.isLocalOnly());
    EXPECT_TRUE(ambiguous.awaitsOwnershipDecision());

    // The account identifier keeps its case: two identifiers differing in case are two scopes.
    EXPECT_NE(LocalDataScope::account(QStringLiteral("ab")), LocalDataScope::account(QStringLiteral("AB")));
    // Guards against a hash that folds case while equality does not.
    EXPECT_NE(std::hash<LocalDataScope>()(LocalDataScope::account(QStringLiteral("ab"))),
              std::hash<LocalDataScope>()(LocalDataScope::account(QStringLiteral("AB"))));
}

TEST(LocalDataScopeTest, JSONFormIsTheRawValueAndRefusesOtherStrings)
{
    const auto scope = LocalDataScope::account(QStringLiteral("ab"));
    EXPECT_EQ(nlohmann::json(scope).dump(), "\"account:ab\"");
    EXPECT_EQ(nlohmann::json("account:ab").get<LocalDataScope>(), scope);

    // Wrong strings and values that are not strings fail with the same error type, so a caller has
    // one exception to handle.
    for (const auto &bad : {nlohmann::json("Account:ab"), nlohmann::json(""), nlohmann::json(5), nlohmann::json(nullptr)}) {
        SCOPED_TRACE(bad.dump());
        EXPECT_THROW((void)bad.get<LocalDataScope>(), DecodingError);
    }
}

TEST(SyncScopeSnapshotTest, EqualOnlyWhenScopeEpochAndFlagAgree)
{
    const auto scope = LocalDataScope::account(QStringLiteral("ab"));
    const auto epoch = PersonalSyncScopeEpoch::fresh();
    const SyncScopeSnapshot snapshot{scope, epoch, false};
    EXPECT_EQ(snapshot, (SyncScopeSnapshot{scope, epoch, false}));
    // A second fresh() epoch differs from the first, so this snapshot is unequal although its
    // scope and flag agree.
    EXPECT_NE(snapshot, (SyncScopeSnapshot{scope, PersonalSyncScopeEpoch::fresh(), false}));
    EXPECT_NE(snapshot, (SyncScopeSnapshot{LocalDataScope::account(QStringLiteral("abc")), epoch, false}));
    EXPECT_NE(snapshot, (SyncScopeSnapshot{scope, epoch, true}));
}

} // namespace tavrel::scope_value_tests
