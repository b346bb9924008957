/*
 * Pins the raw texts of kinds and operations, the coding of identifiers and instants, and the keys
 * of an edit baseline. Dates are tested through a whole SyncContentMutationV2, with
 * syncDateMutationText placing the value under test in its "updatedAt" member. The failure tests
 * use errorThrownBy to get hold of the error, so that its kind and wording can be checked.
 */
#include "Foundation/DecodingError.h"
#include "Foundation/SyncEditBaseline.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"
#include "Sync/Protocol/SyncVocabulary.h"

#include "TestValues.h"
#include "ThrownError.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using testing::errorThrownBy;
using testing::uuid;

const QUuid kVocabularyEntity = uuid("0F8C2A4E-6D1B-4C3A-9E2F-5B7A1C0D3E4F");

TEST(SyncVocabulary, KindsAndOperationsComeOnlyFromTheirExactWireText)
{
    // The counts are fixed on purpose: a new kind or operation fails here until the number is
    // raised.
    EXPECT_EQ(allCases<SyncKind>().size(), 13U);
    EXPECT_EQ(allCases<SyncOp>().size(), 2U);
    for (const SyncKind kind : allCases<SyncKind>())
        EXPECT_EQ(fromRawValue<SyncKind>(rawValue(kind)), kind) << rawValue(kind).toStdString();
    EXPECT_EQ(fromRawValue<SyncKind>(u"folder"), SyncKind::folder);
    // Case and surrounding blanks matter, and an empty text is no kind.
    for (const char16_t *text : {u"Folder", u" folder", u""})
        EXPECT_EQ(fromRawValue<SyncKind>(text), std::nullopt);
    // The enumerator is called remove but its wire text is "delete"; the enumerator's own name is
    // not accepted as text.
    EXPECT_EQ(fromRawValue<SyncOp>(u"delete"), SyncOp::remove);
    EXPECT_EQ(fromRawValue<SyncOp>(u"remove"), std::nullopt);
}

TEST(SyncVocabulary, ADeviceInstallationIDCodesAsItsUpperCaseRawValueAlone)
{
    const DeviceInstallationID id{kVocabularyEntity};
    // The identifier is wrapped in an object with one key, not written as a bare string.
    EXPECT_EQ(SyncJSON::encoder().encode(id), R"({"rawValue":"0F8C2A4E-6D1B-4C3A-9E2F-5B7A1C0D3E4F"})");
    EXPECT_EQ(SyncJSON::decoder().decode<DeviceInstallationID>(
                  R"({"rawValue":"0f8c2a4e-6d1b-4c3a-9e2f-5b7a1c0d3e4f"})"),
              id);
    // Built from lower-case text, yet the hash agrees, because it depends on the identifier and
    // not on its spelling.
    EXPECT_EQ(qHash(id), qHash(DeviceInstallationID{uuid("0f8c2a4e-6d1b-4c3a-9e2f-5b7a1c0d3e4f")}));
    for (const char *text : {R"({})", R"({"rawValue":"not-a-uuid"})", R"({"rawValue":null})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)SyncJSON::decoder().decode<DeviceInstallationID>(text), DecodingError);
    }
}

TEST(SyncVocabulary, ABaselineStoresRevisionsBelowOneAsZeroUnderALowerCaseKey)
{
    SyncEditBaseline baseline;
    EXPECT_EQ(baseline.revision(SyncKind::card, kVocabularyEntity), std::nullopt);
    // -3 is stored as 0. That differs from the nullopt before it: zero is a recorded baseline,
    // nullopt means none was set.
    baseline.setRevision(-3, SyncKind::card, kVocabularyEntity);
    EXPECT_EQ(baseline.revision(SyncKind::card, kVocabularyEntity), 0);
    baseline.setRevision(7, SyncKind::card, kVocabularyEntity);
    EXPECT_EQ(baseline.revision(SyncKind::card, kVocabularyEntity), 7);
    // The kind is part of the key, so one identifier can have a separate revision under each kind.
    EXPECT_EQ(baseline.revision(SyncKind::deck, kVocabularyEntity), std::nullopt);
    // The key joins kind and identifier with a bar, in lower case, unlike the upper case of the
    // wire. Changing the spelling would stop entries stored under the old one from being found.
    EXPECT_EQ(baseline.revisions.begin()->first, QStringLiteral("card|0f8c2a4e-6d1b-4c3a-9e2f-5b7a1c0d3e4f"));
}

// Instants go through a mutation's "updatedAt", the sync coder's date position.
std::string syncDateMutationText(const std::string &updatedAt)
{
    // The argument is inserted as raw JSON. A date must bring its own quotes, and an unquoted 0
    // can be used to test a number.
    return R"({"clientMutationId":"0F8C2A4E-6D1B-4C3A-9E2F-5B7A1C0D3E4F","op":"upsert","kind":"deck",)"
           R"("entityId":"0F8C2A4E-6D1B-4C3A-9E2F-5B7A1C0D3E4F","updatedAt":)" +
           updatedAt + "}";
}

TEST(SyncVocabulary, InstantsAreWrittenInUtcWithMillisecondsAndReadInEitherForm)
{
    SyncContentMutationV2 mutation{kVocabularyEntity, "upsert", "deck", kVocabularyEntity, {}, {}, {}, {}, {}};
    const QDateTime quarter(QDate(2024, 3, 1), QTime(9, 5, 7, 250), QTimeZone::utc());
    // Reuses one mutation and replaces its date each time, so the date is all that differs between
    // the calls.
    const auto written = [&](const QDateTime &instant) {
        mutation.updatedAt = instant;
        return nlohmann::json::parse(SyncJSON::encoder().encode(mutation))["updatedAt"].get<std::string>();
    };
    EXPECT_EQ(written(quarter), "2024-03-01T09:05:07.250Z");
    EXPECT_EQ(written(quarter.addMSecs(-250)), "2024-03-01T09:05:07.000Z");
    // The same instant, expressed as 10:05:07.250 at +01:00, is brought back to UTC before
    // writing.
    EXPECT_EQ(written(quarter.toTimeZone(QTimeZone(3600))), "2024-03-01T09:05:07.250Z");

    const auto read = [](const char *text) {
        return SyncJSON::decoder().decode<SyncContentMutationV2>(syncDateMutationText(text)).updatedAt;
    };
    EXPECT_EQ(read(R"("2024-03-01T09:05:07Z")"), quarter.addMSecs(-250));
    EXPECT_EQ(read(R"("2024-03-01T09:05:07.250Z")"), quarter);
    // 10:05:07.250 less the one-hour offset is 09:05:07.250 UTC, so an offset is honoured and not
    // ignored.
    EXPECT_EQ(read(R"("2024-03-01T10:05:07.250+01:00")"), quarter);
}

TEST(SyncVocabulary, ADateInNeitherFormFailsWithTheSyncDecodersWording)
{
    // The first text has no time and the second has a blank in place of the "T".
    for (const std::string text : {"2024-03-01", "2024-03-01 09:05:07"}) {
        SCOPED_TRACE(text);
        // The error passed last is of another kind than the one expected, so it could not satisfy
        // the checks below.
        const auto error = errorThrownBy<DecodingError>(
            [&] { (void)SyncJSON::decoder().decode<SyncContentMutationV2>(syncDateMutationText('"' + text + '"')); },
            DecodingError(DecodingError::Kind::keyNotFound, "", ""));
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(error.description(), "Invalid RFC3339 date: " + text);
    }
    // A number fails on its type, before its content is considered as a date, hence the different
    // kind.
    const auto number = errorThrownBy<DecodingError>(
        [&] { (void)SyncJSON::decoder().decode<SyncContentMutationV2>(syncDateMutationText("0")); },
        DecodingError(DecodingError::Kind::keyNotFound, "", ""));
    EXPECT_EQ(number.kind(), DecodingError::Kind::typeMismatch);
}

} // namespace
} // namespace tavrel
