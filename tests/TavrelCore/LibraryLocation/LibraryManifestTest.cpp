/*
 * Pins down the stored form of two records, the library manifest and the lock holder, together
 * with the version comparison that belongs to the manifest. The manifest is tested in both
 * directions: gaps are filled with defaults on reading, wrong types are refused with
 * DecodingError, and a filled manifest comes back equal after encoding and decoding. A lock holder
 * is built from application bundle info, which decides its name and version text. The same kind of
 * record is nested in the manifest as lastOpenedBy. The tests share no state and can run in any
 * order.
 */
#include "Foundation/DecodingError.h"
#include "LibraryLocation/LibraryManifest.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(LibraryManifestVersions, ComparesDottedPiecesAsNumbers)
{
    struct Case {
        const char *a;
        const char *b;
        int expected;
    };
    // A missing piece counts as 0, so "11.0" equals "11.0.0", and an empty piece is dropped, so
    // "1..2" is 1.2 and not 1.0.2. A piece that is no number, or too large for one, counts as 0 as
    // well. A single sign is accepted, which puts "-1.0" below "0".
    const Case cases[] = {
        {"11.0.0", "11.0.0", 0},  {"11.0", "11.0.0", 0},      {"11.0.10", "11.0.9", 1}, {"12", "11.99.99", 1},
        {"11.0.0-beta", "11.0.0", 0}, {"+12", "12", 0},       {"-1.0", "0", -1},       {"", "0.0.0", 0},
        {"", "11.0.0", -1},       {"1..2", "1.2", 0},         {"10.2.0", "11.0.0", -1}, {"12.0.0", "11.0.0", 1},
        {"99999999999999999999", "0", 0}, {"1.x", "1.0", 0},  {"+-3", "0", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(LibraryManifest::compareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected);
        // Swapping the operands must flip the sign, so a caller may pass the two versions in
        // either order.
        EXPECT_EQ(LibraryManifest::compareVersions(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), -c.expected);
    }
}

TEST(LibraryManifestCoding, ReadsMissingAndNullKeysAsDefaults)
{
    EXPECT_EQ(decodeLibraryManifest("{}"), LibraryManifest{});
    // A null reads like a missing key, and an unknown key is skipped whatever its value holds.
    const auto nulls = decodeLibraryManifest(
        R"({"formatVersion":null,"schemaVersion":null,"lastOpenedBy":null,"legacyStoreDeclined":null,"unknown":[1]})");
    EXPECT_EQ(nulls, LibraryManifest{});
}

TEST(LibraryManifestCoding, WrongTypeFailsTheWholeManifest)
{
    // Only a null or a missing key falls back to a default. A valid schemaVersion does not rescue
    // a bad legacyStoreDeclined, a nested holder needs its processIdentifier, and a date written
    // as text is refused.
    for (const char *text : {R"({"legacyStoreDeclined":"yes","schemaVersion":"11.0.0"})", R"({"formatVersion":"1"})",
                             R"({"schemaVersion":11})", R"({"lastOpenedBy":{"appName":"Tavrel"}})",
                             R"({"importedLegacyStoreAt":"2024-01-01T00:00:00Z"})", R"([])", "", "{"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)decodeLibraryManifest(text), DecodingError);
    }
}

TEST(LibraryManifestCoding, WritesSortedKeysAndKeepsWhatItRead)
{
    LibraryManifest manifest;
    const std::string minimal = encodeLibraryManifest(manifest).toStdString();
    EXPECT_NE(minimal.find("\"legacyStoreDeclined\": false"), std::string::npos);
    EXPECT_NE(minimal.find("\"formatVersion\": 1"), std::string::npos);
    // An absent optional leaves no key at all, not a null. The search below for At" covers the
    // date keys by their shared ending.
    EXPECT_EQ(minimal.find("schemaVersion"), std::string::npos);
    EXPECT_EQ(minimal.find("At\""), std::string::npos);

    manifest.formatVersion = 3;
    manifest.schemaVersion = QStringLiteral("11.0.0");
    manifest.lastOpenedBy = LibraryLockHolder{42, std::nullopt, QStringLiteral("Tavrel"), QString()};
    // This is half a second past the start of 2001 in UTC, which is 978307200 seconds after 1970.
    // Dates are written as seconds since 2001, hence the 0.5 expected below.
    manifest.importedLegacyStoreAt = QDateTime::fromMSecsSinceEpoch(978'307'200'500, Qt::UTC);
    manifest.mediaIndexImportedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    const QByteArray written = encodeLibraryManifest(manifest);
    EXPECT_EQ(decodeLibraryManifest(written.toStdString()), manifest);
    const std::string text = written.toStdString();
    EXPECT_NE(text.find("\"importedLegacyStoreAt\": 0.5"), std::string::npos) << text;
    // Sorted at every level, also inside the holder.
    EXPECT_LT(text.find("\"formatVersion\""), text.find("\"importedLegacyStoreAt\""));
    EXPECT_LT(text.find("\"lastOpenedBy\""), text.find("\"legacyStoreDeclined\""));
    EXPECT_LT(text.find("\"appName\""), text.find("\"processIdentifier\""));
    EXPECT_LT(text.find("\"processIdentifier\""), text.find("\"version\""));
}

TEST(LibraryLockHolderRecord, VersionJoinsShortVersionAndBuild)
{
    struct Case {
        std::optional<QString> shortVersion;
        std::optional<QString> build;
        QString expected;
    };
    // The build stands in parentheses, and the space appears only when both parts exist. With
    // neither part the version is an empty string.
    const Case cases[] = {{QStringLiteral("2.3"), QStringLiteral("118"), QStringLiteral("2.3 (118)")},
                          {QStringLiteral("2.3"), std::nullopt, QStringLiteral("2.3")},
                          {std::nullopt, QStringLiteral("118"), QStringLiteral("(118)")},
                          {std::nullopt, std::nullopt, QString()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        ApplicationBundleInfo info;
        info.name = QStringLiteral("Tavrel");
        info.shortVersion = c.shortVersion;
        info.buildVersion = c.build;
        const auto holder = makeLibraryLockHolder(7, info);
        // Stops the test before an absent version is dereferenced on the next line.
        ASSERT_TRUE(holder.version.has_value());
        EXPECT_EQ(*holder.version, c.expected);
    }
    ApplicationBundleInfo named;
    named.displayName = QStringLiteral("Tavrel Display");
    named.name = QStringLiteral("Tavrel");
    // The display name wins over the plain name when both are set.
    EXPECT_EQ(makeLibraryLockHolder(7, named).appName, QStringLiteral("Tavrel Display"));
    EXPECT_EQ(makeLibraryLockHolder(7, {}).appName, std::nullopt);
    // The empty version is written: present, not absent.
    EXPECT_EQ(encodeLibraryLockHolder(makeLibraryLockHolder(7, {})), QByteArray(R"({"processIdentifier":7,"version":""})"));
}

TEST(LibraryLockHolderRecord, ReadsOnlyACompleteRecord)
{
    // The json delimiter is needed because the version text contains a parenthesis followed by a
    // quote, which would end a plain raw string.
    const auto holder = decodeLibraryLockHolder(R"json({"processIdentifier":12,"appName":null,"version":"2.3 (118)"})json");
    EXPECT_EQ(holder, (LibraryLockHolder{12, std::nullopt, std::nullopt, QStringLiteral("2.3 (118)")}));
    // 4294967296 is 2^32, one more than 32 bits can hold; it must be refused, not wrapped to 0.
    for (const char *text : {"", "garbage", R"({"appName":"Tavrel"})", R"({"processIdentifier":4294967296})",
                             R"({"processIdentifier":"12"})", R"({"processIdentifier":12,"version":)"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)decodeLibraryLockHolder(text), DecodingError);
    }
}

} // namespace
} // namespace tavrel
