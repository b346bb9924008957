/*
 * Checks how attachment references are found and rewritten inside arbitrary JSON payloads, and how
 * study settings are encoded and read. A reference has two shapes, an attachmentID key or an
 * imageReference object with a value, and both the search and the remapping must recognise the
 * same ones. The encoded form of a note also carries a flag for attachments, which has to agree
 * with that search.
 */
#include "Sync/Protocol/ContentSyncMapper.h"

#include "CardContent/JSONValueCoding.h"
#include "Library/LibraryEntities.h"
#include "Study/DeckStudyPlan.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

const QUuid attachmentA(QStringLiteral("0a0b0c0d-0000-4000-8000-00000000aaaa"));
const QUuid attachmentB(QStringLiteral("0a0b0c0d-0000-4000-8000-00000000bbbb"));
const QUuid attachmentC(QStringLiteral("0a0b0c0d-0000-4000-8000-00000000cccc"));

JSONValue attachmentPayload(const std::string &text)
{
    return JSONValue::fromJSONText(text);
}

// The search goes by shape and not by text that happens to look like an ID: the dddd UUID sits in
// a plain text object and is not found. References whose value is a number, a file name or other
// text that is no UUID are passed over without an error.
TEST(ContentSyncMapperAttachments, ReferencesAreFoundInEitherShapeAtAnyDepth)
{
    // An image block, an inline image inside a paragraph, a block nested in a list item, a legacy
    // reference, arrays inside arrays; and look-alikes that name nothing.
    const JSONValue note = attachmentPayload(R"({"document": {"front": {"blocks": [
        {"id": "x", "type": "image", "payload": {"attachmentID": "0a0b0c0d-0000-4000-8000-00000000aaaa"}},
        {"type": "list", "payload": {"items": [[{"inline": {"attachmentID": "0A0B0C0D-0000-4000-8000-00000000BBBB"}}]]}}
      ]}},
      "front": [{"type": "imageReference", "value": "0a0b0c0d-0000-4000-8000-00000000cccc"}],
      "others": [{"attachmentID": 7}, {"type": "imageReference", "value": "diagram.png"},
                 {"type": "text", "value": "0a0b0c0d-0000-4000-8000-00000000dddd"},
                 {"attachmentID": "not a uuid"}]})");
    EXPECT_EQ(ContentSyncMapper::attachmentIDs(note), (QSet<QUuid>{attachmentA, attachmentB, attachmentC}));

    // One object carries both shapes with different IDs, and both must be found; stopping at the
    // first match would lose the second.
    const JSONValue both = attachmentPayload(R"([[{"attachmentID": "0a0b0c0d-0000-4000-8000-00000000aaaa",
        "type": "imageReference", "value": "0a0b0c0d-0000-4000-8000-00000000bbbb"}]])");
    // The collecting form adds to the caller's set and keeps what is already there, so C remains
    // beside the newly found A and B.
    QSet<QUuid> found{attachmentC};
    ContentSyncMapper::collectAttachmentIDs(both, found);
    EXPECT_EQ(found, (QSet<QUuid>{attachmentA, attachmentB, attachmentC}));
    EXPECT_TRUE(ContentSyncMapper::attachmentIDs(std::nullopt).isEmpty());
}

// Remapping leaves alone whatever is not a mapped reference, including the same UUID used as
// alternative text or in a text object.
TEST(ContentSyncMapperAttachments, RemappingRewritesOnlyMappedReferences)
{
    // A maps to B and C has no entry, so the payload holds references of both kinds.
    const QHash<QUuid, QUuid> mapping{{attachmentA, attachmentB}};
    const JSONValue payload = attachmentPayload(R"({"blocks": [
        {"attachmentID": "0a0b0c0d-0000-4000-8000-00000000aaaa", "altText": "0a0b0c0d-0000-4000-8000-00000000aaaa"},
        {"type": "imageReference", "value": "0a0b0c0d-0000-4000-8000-00000000aaaa"},
        {"type": "text", "value": "0a0b0c0d-0000-4000-8000-00000000aaaa"},
        {"attachmentID": "0a0b0c0d-0000-4000-8000-00000000cccc"},
        {"attachmentID": "not a uuid"}, 3.5, null]})");
    // Rewritten IDs come out in upper case, while the unmapped C keeps its lower-case spelling.
    // The comparison would notice if untouched references were parsed and written again.
    EXPECT_EQ(ContentSyncMapper::remapAttachmentIDs(payload, mapping), attachmentPayload(R"({"blocks": [
        {"attachmentID": "0A0B0C0D-0000-4000-8000-00000000BBBB", "altText": "0a0b0c0d-0000-4000-8000-00000000aaaa"},
        {"type": "imageReference", "value": "0A0B0C0D-0000-4000-8000-00000000BBBB"},
        {"type": "text", "value": "0a0b0c0d-0000-4000-8000-00000000aaaa"},
        {"attachmentID": "0a0b0c0d-0000-4000-8000-00000000cccc"},
        {"attachmentID": "not a uuid"}, 3.5, null]})"));

    const JSONValue untouched = attachmentPayload(R"({"a": [{"attachmentID": "0a0b0c0d-0000-4000-8000-00000000cccc"}]})");
    EXPECT_EQ(ContentSyncMapper::remapAttachmentIDs(untouched, mapping), untouched);
}

TEST(ContentSyncMapperAttachments, TheEncodedNotePayloadNamesALegacyImageReferenceToo)
{
    // A note document holding a legacy reference in an unsupported block: the bytes' flag must agree
    // with what attachmentIDs finds in the same payload, or the note is pushed before its image.
    CardContentDocument document;
    // The reference sits inside a block of an unknown kind, so it is found only if the search also
    // enters content that the program cannot interpret.
    document.front.blocks.push_back(CardBlock{attachmentC, BlockKind::unsupported(QStringLiteral("legacyBlock"),
        attachmentPayload(R"({"type": "imageReference", "value": "0a0b0c0d-0000-4000-8000-00000000aaaa"})"))});
    const Flashcard card = Flashcard::make(attachmentC, attachmentB, std::nullopt, 0, CardDirection::forward, {},
                                           std::nullopt, CardType::basic, document);
    // Both results come from the same card: the first is searched in the payload, the second is
    // the flag delivered with the encoded bytes.
    EXPECT_TRUE(ContentSyncMapper::attachmentIDs(ContentSyncMapper::notePayloadForCard(card)).contains(attachmentA));
    EXPECT_TRUE(ContentSyncMapper::encodedNotePayloadForCard(card).namesAttachments);
}

// Reading a study plan accepts a single plan under the studyPlan key. Other shapes give an absent
// result and not an exception, so the caller has to handle a missing plan.
TEST(ContentSyncMapperSettings, TheDailyGoalFragmentAndTheSinglePlanShape)
{
    EXPECT_EQ(ContentSyncMapper::dailyGoalPayload(30), attachmentPayload(R"({"dailyGoal": 30})"));

    DeckStudyPlan plan(StudyPlanScope::deck(attachmentA));
    plan.id = attachmentB;
    // Whole seconds, so the date compares equal after the trip through text even if fractions were
    // dropped.
    plan.examDate = QDateTime::fromSecsSinceEpoch(1'709'283'907, Qt::UTC);
    plan.timezoneID = QStringLiteral("Europe/Berlin");
    const JSONValue single = JSONValue::object({{QStringLiteral("studyPlan"), JSONValue::encoding(plan)}});
    EXPECT_EQ(ContentSyncMapper::decodeStudyPlan(single), plan);

    // Takes a valid encoding and replaces just the exam date with a number, so the refusal can be
    // put down to the date not being text.
    JSONValue::Object notRfc3339 = *JSONValue::encoding(plan).objectValue();
    notRfc3339[QStringLiteral("examDate")] = JSONValue::number(730'000'000);
    // In turn: no payload, an array around a valid object, the plural key with a list of plans,
    // and the numeric date. The middle two contain a complete plan, which must not be dug out of
    // the wrong shape.
    for (const std::optional<JSONValue> &payload :
         {std::optional<JSONValue>(), std::optional(JSONValue::array({single})),
          std::optional(JSONValue::object({{QStringLiteral("studyPlans"), JSONValue::array({JSONValue::encoding(plan)})}})),
          std::optional(JSONValue::object({{QStringLiteral("studyPlan"), JSONValue::object(notRfc3339)}}))}) {
        EXPECT_EQ(ContentSyncMapper::decodeStudyPlan(payload), std::nullopt);
    }
}

} // namespace
} // namespace tavrel
