/*
 * Decodes the JSON text of an earlier sync state into a Document of accounts and checks what is
 * accepted, what is refused and how the source file is put away. Decoding is lenient about absent
 * or null members of an account and about unknown members, but strict about types and about the
 * members each record needs. Bad text ends in a DecodingError, while a file that cannot be read
 * ends in a LibraryFileError. Retiring moves the file into a folder beside it, after which reading
 * the old path fails.
 */
#include "LegacyImport/LegacySyncStateDecoder.h"

#include "Foundation/DecodingError.h"
#include "LibraryLocation/LibraryFileTestSupport.h"
#include "LibraryLocation/LibraryOpenFailure.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrel::legacy {
namespace {

namespace Decoder = LegacySyncStateDecoder;

// Takes the text up to its first null byte, which is enough for the literals used here.
Decoder::Document decodeLegacyText(const char *text)
{
    return Decoder::decode(QByteArray(text));
}

TEST(LegacySyncStateDecoder, AbsentAndNullOptionalsTakeTheirDefaults)
{
    // The smallest accepted document: both top-level members are present, and leaving out either
    // one is refused further down.
    EXPECT_EQ(decodeLegacyText(R"({"accounts": {}, "activeKey": ""})"), Decoder::Document{});

    // Account "a" omits its members and "b" writes some as null; both must decode without error.
    // The unknown top-level member is ignored.
    const auto document = decodeLegacyText(
        R"({"accounts": {"a": {}, "b": {"outbox": null, "cursor": null, "lastSyncedAt": 0, "bootstrapped": false}},
            "activeKey": "a", "unknown": [1]})");
    ASSERT_EQ(document.accounts.size(), 2u);
    EXPECT_EQ(document.activeKey, QStringLiteral("a"));
    EXPECT_EQ(document.accounts.at(QStringLiteral("a")), Decoder::Account{});
    EXPECT_FALSE(document.accounts.at(QStringLiteral("a")).hasSyncState());
    const auto &b = document.accounts.at(QStringLiteral("b"));
    // Times are seconds counted from the start of 2001 in UTC, so 0 is that very moment and must
    // not be taken for an absent value.
    EXPECT_EQ(b.lastSyncedAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_FALSE(b.hasSyncState()); // the last sync time alone is no sync state
}

TEST(LegacySyncStateDecoder, ReadsRecordsWithTheirContentAsWritten)
{
    const auto document = decodeLegacyText(R"({"activeKey": "k", "accounts": {"k": {
        "outbox": [
          {"clientMutationID": "m1", "entityKind": "deck", "entityID": "e1", "op": "upsert", "position": "2",
           "updatedAt": 1.25, "deferredForMedia": true, "content": {"n": 1.0, "i": 1}},
          {"clientMutationID": "m2", "entityKind": "card", "entityID": "e2", "op": "delete", "position": "",
           "updatedAt": -1, "deferredForMedia": false, "content": null},
          {"clientMutationID": "m3", "entityKind": "card", "entityID": "e3", "op": "upsert", "position": "",
           "updatedAt": 0, "deferredForMedia": false, "content": "text"}],
        "revisions": {"deck:x": 9007199254740993, "card:y": 2.0},
        "mediaAssetIDs": {"l": "r"},
        "conflicts": [{"entityKind": "deck", "entityID": "e4", "serverRevision": 3, "message": "m", "createdAt": 10}]}}})");
    const auto &account = document.accounts.at(QStringLiteral("k"));
    ASSERT_EQ(account.outbox.size(), 3u);
    // 1.25 seconds after the start of 2001 is one second and 250 milliseconds, so the fraction has
    // to survive.
    EXPECT_EQ(account.outbox[0].updatedAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 250), Qt::UTC));
    EXPECT_TRUE(account.outbox[0].deferredForMedia);
    // Integer 1 and number 1.0 stay apart in the content.
    EXPECT_EQ(account.outbox[0].content,
              JSONValue::object({{QStringLiteral("n"), JSONValue::number(1.0)}, {QStringLiteral("i"), JSONValue::integer(1)}}));
    // A null content becomes an empty optional, not a JSON null value.
    EXPECT_EQ(account.outbox[1].content, std::nullopt);
    // Content need not be an object; a bare string is kept as it is.
    EXPECT_EQ(account.outbox[2].content, JSONValue::string(QStringLiteral("text")));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: read through one, it would become
    // 9007199254740992. The revision 2.0 is accepted as 2 because it has no fraction, while 1.5 is
    // refused in the next test.
    EXPECT_EQ(account.revisions, (std::map<QString, std::int64_t>{{QStringLiteral("deck:x"), 9007199254740993},
                                                                  {QStringLiteral("card:y"), 2}}));
    EXPECT_EQ(account.mediaAssetIDs, (std::map<QString, QString>{{QStringLiteral("l"), QStringLiteral("r")}}));
    ASSERT_EQ(account.conflicts.size(), 1u);
    EXPECT_EQ(account.conflicts[0].serverRevision, 3);
    EXPECT_TRUE(account.hasSyncState());
}

TEST(LegacySyncStateDecoder, RefusesWhatTheEarlierDesignCouldNotHaveWritten)
{
    // The members shared by the outbox cases. Each case adds the rest but leaves out or spoils
    // one, so that this one member is the reason for the refusal.
    const char *const outbox = R"("clientMutationID": "m", "entityKind": "deck", "entityID": "e", "op": "upsert")";
    // Starts with text that is no JSON object, then goes through missing members and wrong types.
    // Booleans are not taken from 1 or "true", nor revisions from text. 9223372036854775808 is
    // 2^63, one more than a signed 64-bit integer holds. A null deferredForMedia is refused
    // although null is fine for an account's optional members. The last case has the byte 0xff,
    // which never occurs in valid UTF-8.
    const std::vector<std::string> corrupt = {
        "",
        "not json",
        "[]",
        R"({"accounts": {}})",
        R"({"activeKey": ""})",
        R"({"accounts": [], "activeKey": ""})",
        R"({"accounts": {}, "activeKey": 1})",
        R"({"accounts": {"k": []}, "activeKey": ""})",
        R"({"accounts": {"k": {"lastSyncedAt": "2024-01-01T00:00:00Z"}}, "activeKey": ""})",
        R"({"accounts": {"k": {"bootstrapped": "true"}}, "activeKey": ""})",
        R"({"accounts": {"k": {"bootstrapped": 1}}, "activeKey": ""})",
        R"({"accounts": {"k": {"cursor": 5}}, "activeKey": ""})",
        R"({"accounts": {"k": {"revisions": {"deck:x": 1.5}}}, "activeKey": ""})",
        R"({"accounts": {"k": {"revisions": {"deck:x": "1"}}}, "activeKey": ""})",
        R"({"accounts": {"k": {"revisions": {"deck:x": 9223372036854775808}}}, "activeKey": ""})",
        R"({"accounts": {"k": {"mediaAssetIDs": {"l": 1}}}, "activeKey": ""})",
        R"({"accounts": {"k": {"outbox": {}}}, "activeKey": ""})",
        R"({"accounts": {"k": {"outbox": [{)" + std::string(outbox) + R"(, "updatedAt": 0, "deferredForMedia": false}]}}, "activeKey": ""})",
        R"({"accounts": {"k": {"outbox": [{)" + std::string(outbox) + R"(, "position": "", "updatedAt": 0}]}}, "activeKey": ""})",
        R"({"accounts": {"k": {"outbox": [{)" + std::string(outbox) + R"(, "position": "", "updatedAt": 0, "deferredForMedia": null}]}}, "activeKey": ""})",
        R"({"accounts": {"k": {"conflicts": [{"entityKind": "deck", "entityID": "e", "serverRevision": 1.5, "message": "", "createdAt": 0}]}}, "activeKey": ""})",
        R"({"accounts": {"k": {"conflicts": [{"entityKind": "deck", "entityID": "e", "serverRevision": 1, "createdAt": 0}]}}, "activeKey": ""})",
        "{\"accounts\": {\"k\": {\"cursor\": \"\xff\"}}, \"activeKey\": \"\"}",
    };
    for (const auto &text : corrupt) {
        // Names the failing text, since the cases share one assertion.
        SCOPED_TRACE(text);
        EXPECT_THROW((void)Decoder::decode(QByteArray::fromStdString(text)), DecodingError);
    }
    // Content nested beyond what reading accepts is refused rather than followed down.
    std::string deep = R"({"accounts": {"k": {"outbox": [{)" + std::string(outbox)
                       + R"(, "position": "", "updatedAt": 0, "deferredForMedia": false, "content": )";
    // The 100000 brackets are balanced and the document is otherwise complete, so depth is the one
    // reason to refuse it. Following them by recursion could exhaust the stack, which would end
    // the test program instead of throwing.
    deep += std::string(100000, '[') + std::string(100000, ']') + "}]}}, \"activeKey\": \"\"}";
    EXPECT_THROW((void)Decoder::decode(QByteArray::fromStdString(deep)), DecodingError);
}

TEST(LegacySyncStateDecoder, RetiringReplacesAnEarlierRetiredCopy)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("TavrelSync/content-sync-state.v2.json"));
    const QString retired = dir.filePath(QStringLiteral("TavrelSync/Retired/content-sync-state.v2.json"));
    EXPECT_EQ(Decoder::retiredLocation(file), retired);
    // mkpath also creates TavrelSync itself, where the newer file is written next.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("TavrelSync/Retired"))));
    writeLibraryTestFile(retired, "older");
    writeLibraryTestFile(file, "newer");

    // The target is already taken by the older copy. QFile::rename does not overwrite an existing
    // file, so a plain rename would not be enough here.
    Decoder::retireFile(file);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(libraryTestFileBytes(retired), QByteArray("newer"));
    // One file is left, so the older copy was replaced and not kept under another name.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("TavrelSync/Retired"))).entryList(QDir::Files).size(), 1);

    Decoder::retireFile(file); // gone already: nothing to do
    EXPECT_EQ(libraryTestFileBytes(retired), QByteArray("newer"));
    // A missing file is reported as a file error, which keeps it apart from a file whose content
    // cannot be decoded.
    EXPECT_THROW((void)Decoder::readFile(file), LibraryFileError);
}

} // namespace
} // namespace tavrel::legacy
