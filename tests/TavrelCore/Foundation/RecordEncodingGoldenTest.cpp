// The exact JSON text of every record the domain codes, as stored and as sent to the engine. A record's
// form is a contract with files on disk and with the engine, so any change to how it is written shows
// here first: each case is written and compared byte for byte, then its text is read back.

#include "CardContent/BlockPayloads.h"
#include "CardContent/CardContentDocument.h"
#include "CardContent/CardTag.h"
#include "Library/EditorDraft.h"
#include "CardContent/LegacyCardBlocks.h"
#include "CardContent/RichText.h"
#include "Foundation/DecodingError.h"
#include "Foundation/QtJson.h"
#include "LearningHistory/LearningEventClock.h"
#include "LearningHistory/LearningEventPayloads.h"
#include "LearningHistory/ReleaseDomain.h"
#include "LearningHistory/SchedulerPolicyEvent.h"
#include "Library/SchedulerState.h"
#include "LearningHistory/StateCheckpoint.h"
#include "Study/DeckStudySettings.h"
#include "Library/LibraryEntities.h"
#include "Study/ResumableSession.h"
#include "Library/ReviewState.h"
#include "Study/StudySessionSettings.h"
#include "Media/MediaAttachment.h"
#include "Study/DeckStudyPlan.h"
#include "Study/Pomodoro.h"
#include "Study/ReviewRecords.h"
#include "Study/SessionEngineContract.h"
#include "Study/SessionPlan.h"
#include "Study/StudyPlanDay.h"
#include "Study/StudyPlanSimulation.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string_view>

using namespace tavrel;

namespace {

// Pins the JSON form of the domain's records by passing hand-built values and literal texts
// through three checks. The first compares the written text with a literal and reads that literal
// back, the second reads shortened or older texts into an expected value, and the third demands a
// particular kind of decoding error. The ids and the instant below are fixed, because a generated
// id or the current time would change the text on every run. The builders after the checks supply
// the state, paragraph, document and plan that many cases share. They return fresh values, so the
// tests share no mutable state and can run in any order.
const QUuid kGoldenA = QUuid::fromString(QStringLiteral("{0a1b2c3d-0000-4000-8000-00000000000a}"));
const QUuid kGoldenB = QUuid::fromString(QStringLiteral("{0a1b2c3d-0000-4000-8000-00000000000b}"));
const QUuid kGoldenC = QUuid::fromString(QStringLiteral("{0a1b2c3d-0000-4000-8000-00000000000c}"));
// The quarter second is deliberate input for the cases: a writer that dropped milliseconds would
// give 08:15:30 instead of 08:15:30.250 and fail the comparison. The trailing Z makes the value
// UTC, so the texts don't depend on the time zone of the machine.
const QDateTime kGoldenAt = QDateTime::fromString(QStringLiteral("2026-03-01T08:15:30.250Z"), Qt::ISODateWithMs);

// Written exactly as `text`, and `text` read back is the value again.
template<typename T> void expectGolden(const char *name, const T &value, std::string_view text)
{
    // Adds the case name to any failure reported below. Without it a failure would point only at
    // this helper, which dozens of cases share.
    SCOPED_TRACE(name);
    // Parentheses matter here, since braces could make nlohmann build a one-element array around
    // the value. Its default object type keeps keys sorted, and dump() without arguments adds no
    // spaces, so expected texts must be compact with their keys in alphabetical order whatever the
    // order of the fields.
    const std::string written = nlohmann::json(value).dump();
    EXPECT_EQ(written, text) << "written: " << written;
    // Parses the literal and not `written`, so reading is still tested against the agreed form
    // when writing has changed. Both checks are EXPECT, so one failure doesn't hide the other. T
    // needs an operator== that compares its fields, or a lost field would pass unseen.
    EXPECT_TRUE(nlohmann::json::parse(text).get<T>() == value) << "read back differs: " << text;
}

// `text`, with keys left out or in an earlier form, reads as `expected`.
template<typename T> void expectReadsAs(const char *name, std::string_view text, const T &expected)
{
    SCOPED_TRACE(name);
    // Nothing is caught here: a text that is refused throws out of the helper, and GoogleTest then
    // fails the running test and skips its remaining cases.
    const T read = nlohmann::json::parse(text).get<T>();
    // On failure the value is written out again, which shows what the reader filled in for the
    // keys that were left out.
    EXPECT_TRUE(read == expected) << text << " read as " << nlohmann::json(read).dump();
}

// T appears in no parameter, so callers must name it, as in expectRefused<ReleaseDeck>. The text
// itself has to be well-formed JSON: a parser error is not a DecodingError, so it would pass the
// catch below and fail the whole test.
template<typename T> void expectRefused(const char *name, std::string_view text, DecodingError::Kind kind)
{
    SCOPED_TRACE(name);
    try {
        (void)nlohmann::json::parse(text).get<T>();
        // Reached only when the read succeeded, which is the failure this check looks for.
        ADD_FAILURE() << "read " << text;
    } catch (const DecodingError &error) {
        // The kind is compared as well as the fact of refusal, so a text that is turned down for
        // another reason than the intended one still fails.
        EXPECT_EQ(error.kind(), kind) << text << ": " << error.what();
    }
}

// The arguments are repetitions 2, interval 6 days, ease 2.5 and lapses 1, then the last review
// and the due date. The due date is set six days on to agree with the interval, which gives
// 2026-03-07T08:15:30.250Z in every text that holds this state. Changing a number here means
// changing all of those texts.
SchedulerState goldenState()
{
    return SchedulerState::legacySM2(ReviewState::make(2, 6, 2.5, 1, kGoldenAt, kGoldenAt.addDays(6)));
}

// Uses a mark, a centred alignment and an indentation of 1, so that it differs from what
// ParagraphContent::plain gives: no marks, leading alignment and indentation 0.
ParagraphContent goldenParagraph()
{
    return {RichText{{InlineRun::span(QStringLiteral("Cell"), {TextMark::bold()})}},
            ParagraphStyle{TextAlignment::center, 1}};
}

// Front and back hold different kinds of block with different ids, so swapping the sides would
// change the text. The schema version is not set here, yet the texts show 2, so it comes from the
// document's own default.
CardContentDocument goldenDocument()
{
    CardContentDocument document;
    document.front.blocks.append(
        CardBlock{kGoldenA, BlockKind::paragraph(ParagraphContent::plain(QStringLiteral("Q")))});
    document.back.blocks.append(CardBlock{kGoldenB, BlockKind::divider()});
    return document;
}

// SessionPlan::make receives the deck, the preset and the question count. The profile, the
// question types and the feedback and scheduling policies seen in the texts follow from that call,
// so a change to what the practice preset means shows up in every case that embeds this plan.
SessionPlan goldenPlan()
{
    SessionPlan plan = SessionPlan::make(kGoldenA, StudyPreset::practice, 5);
    // make is given no id, so a known one is put in its place before the plan is compared with a
    // fixed text.
    plan.id = kGoldenC;
    plan.questions = {PlannedQuestion{kGoldenB, kGoldenC, StudyQuestionType::cloze}};
    return plan;
}

} // namespace

// Covers what a card is made of, from single marks and runs up to whole documents, then the legacy
// blocks, tags, options, editor drafts and attachments. Smaller parts come before the records that
// contain them, so the first failure usually points at the innermost form that changed.
TEST(RecordEncodingGolden, CardContent)
{
    // A negative indentation is written and read as it stands; neither direction clamps it to
    // zero.
    expectGolden("paragraph style", ParagraphStyle{TextAlignment::justified, -2},
                 R"json({"alignment":"justified","indentationLevel":-2})json");
    expectGolden(
        "paragraph", goldenParagraph(),
        R"json({"style":{"alignment":"center","indentationLevel":1},"text":{"runs":[{"marks":[{"type":"bold"}],"text":"Cell","type":"span"}]}})json");
    // Serves as the child in the next two cases. Its own children are empty, and the texts show
    // that an item without children still writes "children":[] instead of leaving the key out.
    ListItem nested{RichText{{InlineRun::inlineFormula(QStringLiteral("x^2"))}}, {}};
    expectGolden(
        "list item with a child", ListItem{RichText{}, {nested}},
        R"json({"children":[{"children":[],"content":{"runs":[{"latex":"x^2","type":"inlineFormula"}]}}],"content":{"runs":[]}})json");
    expectGolden(
        "list", ListBlock{ListStyle::ordered, {ListItem{RichText{}, {nested}}}},
        R"json({"items":[{"children":[{"children":[],"content":{"runs":[{"latex":"x^2","type":"inlineFormula"}]}}],"content":{"runs":[]}}],"style":"ordered"})json");
    // A default list is a bullet list with no items, and both facts are written out.
    expectGolden("empty list", ListBlock{}, R"json({"items":[],"style":"bullet"})json");
    // The C++ literal "\\frac" holds one backslash. The raw string is not unescaped by the
    // compiler, so its two backslashes are the JSON escape for that one character.
    expectGolden("formula",
                 FormulaBlock{QStringLiteral("\\frac{1}{2}"), BlockAlignment::leading, QStringLiteral("half")},
                 R"json({"accessibilityLabel":"half","alignment":"leading","latex":"\\frac{1}{2}"})json");
    // An absent optional leaves its key out altogether; it is not written as null. The same rule
    // holds for the other optional fields in these cases.
    expectGolden("formula without label", FormulaBlock{QStringLiteral("e"), BlockAlignment::center, std::nullopt},
                 R"json({"alignment":"center","latex":"e"})json");
    // The caption comes before the alternative text in the initialiser, and both are strings, so
    // the different values are what would reveal a swap. The id is written in upper case without
    // braces, although the constant was parsed from lower case with braces.
    expectGolden(
        "image", ImageBlock{kGoldenA, QStringLiteral("A cell"), QStringLiteral("alt"), BlockAlignment::trailing, 0.5},
        R"json({"alignment":"trailing","altText":"alt","attachmentID":"0A1B2C3D-0000-4000-8000-00000000000A","caption":"A cell","displayWidth":0.5})json");
    // Caption, alternative text and width are all absent, which leaves the alignment and the
    // attachment id as the smallest form of an image.
    expectGolden("bare image", ImageBlock{kGoldenA, std::nullopt, std::nullopt, BlockAlignment::center, std::nullopt},
                 R"json({"alignment":"center","attachmentID":"0A1B2C3D-0000-4000-8000-00000000000A"})json");
    // The paragraph stays a nested object under "content"; its style and text are not merged into
    // the heading's own keys.
    expectGolden(
        "heading", HeadingPayload{2, goldenParagraph()},
        R"json({"content":{"style":{"alignment":"center","indentationLevel":1},"text":{"runs":[{"marks":[{"type":"bold"}],"text":"Cell","type":"span"}]}},"level":2})json");
    expectGolden("code", CodePayload{QStringLiteral("cpp"), QStringLiteral("int x;")},
                 R"json({"code":"int x;","language":"cpp"})json");
    // The missing language drops its key, while the empty code is kept as "", since only absence
    // removes a key. Reading "" back matches QString() because Qt compares null and empty strings
    // as equal.
    expectGolden("code without language", CodePayload{std::nullopt, QString()}, R"json({"code":""})json");
    // A mark with an argument carries it under "value". A mark without one, such as bold in the
    // next case, has "type" alone.
    expectGolden("link mark", TextMark::link(QStringLiteral("https://example.org")),
                 R"json({"type":"link","value":"https://example.org"})json");
    expectGolden("bold mark", TextMark::bold(), R"json({"type":"bold"})json");
    // Marks form an array, so their order is part of the record: italic stays ahead of the colour
    // in the text and after reading back.
    expectGolden(
        "span",
        InlineRun::span(QStringLiteral("a"), {TextMark::italic(), TextMark::textColor(QStringLiteral("#FF0000"))}),
        R"json({"marks":[{"type":"italic"},{"type":"textColor","value":"#FF0000"}],"text":"a","type":"span"})json");
    // Runs put their fields right beside "type". Blocks differ, as they wrap theirs in a "payload"
    // object.
    expectGolden("inline image", InlineRun::inlineImage(kGoldenB),
                 R"json({"attachmentID":"0A1B2C3D-0000-4000-8000-00000000000B","type":"inlineImage"})json");
    // The two runs choose different keys by type: a span has "text" and "marks", the latter
    // written even when empty, and a formula has only "latex".
    expectGolden("rich text",
                 RichText{{InlineRun::span(QStringLiteral("x")), InlineRun::inlineFormula(QStringLiteral("y"))}},
                 R"json({"runs":[{"marks":[],"text":"x","type":"span"},{"latex":"y","type":"inlineFormula"}]})json");
    // A block kind on its own is a pair of "type" and "payload". The card block in the next case
    // adds its "id" to the same object and not in a further level.
    expectGolden("code block", BlockKind::codeBlock(std::nullopt, QStringLiteral("x")),
                 R"json({"payload":{"code":"x"},"type":"codeBlock"})json");
    expectGolden(
        "card block", CardBlock{kGoldenC, BlockKind::heading(1, ParagraphContent::plain(QStringLiteral("T")))},
        R"json({"id":"0A1B2C3D-0000-4000-8000-00000000000C","payload":{"content":{"style":{"alignment":"leading","indentationLevel":0},"text":{"runs":[{"marks":[],"text":"T","type":"span"}]}},"level":1},"type":"heading"})json");
    // A block of unknown type keeps its original JSON, written back without a payload wrapper.
    // "rows" therefore stays at the top level beside "type", and content this program can't
    // interpret survives a load and save. The input has its keys in the other order to show that
    // only the values are kept, not the key order.
    expectGolden(
        "unsupported block",
        BlockKind::unsupported(QStringLiteral("table"), JSONValue::fromJSONText(R"({"type":"table","rows":2})")),
        R"json({"rows":2,"type":"table"})json");
    // A divider has nothing to store but still writes an empty "payload" object, so the shape of a
    // block is the same for every kind shown here.
    expectGolden("side", CardSideDocument{{CardBlock{kGoldenA, BlockKind::divider()}}},
                 R"json({"blocks":[{"id":"0A1B2C3D-0000-4000-8000-00000000000A","payload":{},"type":"divider"}]})json");
    expectGolden(
        "document", goldenDocument(),
        R"json({"back":{"blocks":[{"id":"0A1B2C3D-0000-4000-8000-00000000000B","payload":{},"type":"divider"}]},"front":{"blocks":[{"id":"0A1B2C3D-0000-4000-8000-00000000000A","payload":{"style":{"alignment":"leading","indentationLevel":0},"text":{"runs":[{"marks":[],"text":"Q","type":"span"}]}},"type":"paragraph"}]},"schemaVersion":2})json");
    // Legacy blocks have no "type" key: the single outer key names the case and its object holds
    // the fields.
    expectGolden("legacy formula", CardContentBlock::formula(QStringLiteral("x")),
                 R"json({"formula":{"latex":"x"}})json");
    // The text case stores its string under the literal key "_0", while the placeholder uses
    // "name". Both names are part of the stored form and must stay, odd as the first one looks.
    expectGolden("legacy side",
                 CardSide{{CardContentBlock::text(QStringLiteral("a")),
                           CardContentBlock::imagePlaceholder(QStringLiteral("p.png"))}},
                 R"json({"blocks":[{"text":{"_0":"a"}},{"imagePlaceholder":{"name":"p.png"}}]})json");
    // make derives the normalised name from the given one, here "Bio" to "bio", and the result is
    // stored beside the original.
    expectGolden("tag", CardTag::make(kGoldenA, QStringLiteral("Bio")),
                 R"json({"id":"0A1B2C3D-0000-4000-8000-00000000000A","name":"Bio","normalizedName":"bio"})json");
    expectGolden("answer option", AnswerOption{kGoldenB, QStringLiteral("Yes"), true},
                 R"json({"id":"0A1B2C3D-0000-4000-8000-00000000000B","isCorrect":true,"text":"Yes"})json");

    // A draft with both of its optional ids present, to contrast with the new card's draft further
    // down.
    EditorDraft draft;
    // With a card id the key becomes "card:" and that id; the deck id passed as the first argument
    // doesn't appear in it.
    draft.key = EditorDraft::keyFor(kGoldenA, kGoldenB);
    draft.deckID = kGoldenA;
    draft.cardID = kGoldenB;
    draft.cardType = CardType::multipleChoice;
    draft.document = goldenDocument();
    draft.options = {AnswerOption{kGoldenC, QStringLiteral("No"), false}};
    draft.tags = {CardTag::make(kGoldenC, QStringLiteral("x"))};
    draft.updatedAt = kGoldenAt;
    draft.draftOwnerID = kGoldenC;
    // Unlike the ISO texts of the study records, a draft's time is a number of seconds since
    // 2001-01-01 UTC. For this instant that is 9190 days, or 794016000 seconds, plus 29730.25
    // seconds for 08:15:30.250, giving 794045730.25. The fraction keeps the milliseconds.
    expectGolden(
        "editor draft", draft,
        R"json({"cardID":"0A1B2C3D-0000-4000-8000-00000000000B","cardType":"multipleChoice","deckID":"0A1B2C3D-0000-4000-8000-00000000000A","document":{"back":{"blocks":[{"id":"0A1B2C3D-0000-4000-8000-00000000000B","payload":{},"type":"divider"}]},"front":{"blocks":[{"id":"0A1B2C3D-0000-4000-8000-00000000000A","payload":{"style":{"alignment":"leading","indentationLevel":0},"text":{"runs":[{"marks":[],"text":"Q","type":"span"}]}},"type":"paragraph"}]},"schemaVersion":2},"draftOwnerID":"0A1B2C3D-0000-4000-8000-00000000000C","key":"card:0A1B2C3D-0000-4000-8000-00000000000B","options":[{"id":"0A1B2C3D-0000-4000-8000-00000000000C","isCorrect":false,"text":"No"}],"tags":[{"id":"0A1B2C3D-0000-4000-8000-00000000000C","name":"x","normalizedName":"x"}],"updatedAt":794045730.25})json");
    // A draft for a card that doesn't exist yet: no card id and no owner, so both keys are missing
    // from the text. The card type is left at its default, which is written as "basic".
    EditorDraft fresh;
    // Without a card id the key is "newcard:" and the deck id, so two unsaved new cards in the
    // same deck get the same key.
    fresh.key = EditorDraft::keyFor(kGoldenA, std::nullopt);
    fresh.deckID = kGoldenA;
    fresh.updatedAt = kGoldenAt;
    expectGolden(
        "new card's draft", fresh,
        R"json({"cardType":"basic","deckID":"0A1B2C3D-0000-4000-8000-00000000000A","document":{"back":{"blocks":[]},"front":{"blocks":[]},"schemaVersion":2},"key":"newcard:0A1B2C3D-0000-4000-8000-00000000000A","options":[],"tags":[],"updatedAt":794045730.25})json");
    // Missing option and tag lists read as empty. An owner id that is a number reads as no owner
    // and doesn't make the whole draft unreadable, so the user's text can still be recovered. The
    // key "k" is taken as stored and is not rebuilt from the ids.
    expectReadsAs(
        "draft without lists and with a damaged owner",
        R"({"key":"k","deckID":"0A1B2C3D-0000-4000-8000-00000000000A","cardType":"basic",)"
        R"("document":{"schemaVersion":2,"front":{"blocks":[]},"back":{"blocks":[]}},"updatedAt":0,"draftOwnerID":7})",
        [] {
            EditorDraft expected;
            expected.key = QStringLiteral("k");
            expected.deckID = kGoldenA;
            // An updatedAt of 0 is the start of the 2001 count, so it must read as that very
            // midnight in UTC.
            expected.updatedAt = QDateTime::fromString(QStringLiteral("2001-01-01T00:00:00Z"), Qt::ISODate);
            return expected;
        }());

    // Position decides the meaning of the numbers: 42 is the byte count, 10 the width and 20 the
    // height. They all differ, so a swapped pair would show in the text.
    MediaAttachment attachment{kGoldenA, QStringLiteral("a.png"), QStringLiteral("image/png"), 42, 10,
                               20,       QStringLiteral("abc"),   QStringLiteral("remote/a")};
    expectGolden(
        "attachment", attachment,
        R"json({"byteCount":42,"checksum":"abc","filename":"a.png","height":20,"id":"0A1B2C3D-0000-4000-8000-00000000000A","mimeType":"image/png","remoteKey":"remote/a","width":10})json");
    // Width, height and remote key are optional and vanish when absent. The byte count of 0 and
    // the empty checksum are plain fields and stay in the text.
    expectGolden(
        "attachment without sizes",
        MediaAttachment{kGoldenA, QStringLiteral("a"), QStringLiteral("b"), 0, std::nullopt, std::nullopt, QString(),
                        std::nullopt},
        R"json({"byteCount":0,"checksum":"","filename":"a","id":"0A1B2C3D-0000-4000-8000-00000000000A","mimeType":"b"})json");
}

// Covers the records exchanged with the engine and those of sessions, the pomodoro timer and study
// plans. Instants are ISO text in UTC with milliseconds here, while calendar days are bare dates
// such as 2026-03-02.
TEST(RecordEncodingGolden, Study)
{
    // The interval appears twice, once in the result and once in the state's payload; the two are
    // separate fields, and nothing in writing derives one from the other. The payload has its own
    // object beside the scheduler descriptor that says which algorithm it belongs to.
    expectGolden(
        "schedule result", LearningScheduleResult{goldenState(), 6},
        R"json({"intervalDays":6,"state":{"dueAt":"2026-03-07T08:15:30.250Z","lastReviewedAt":"2026-03-01T08:15:30.250Z","payload":{"easeFactor":2.5,"intervalDays":6,"lapses":1,"repetitions":2},"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"schemaVersion":1}})json");
    // The memory unit id comes first and the card id second. Both are QUuid, so the compiler won't
    // notice an exchange; only the distinct constants do.
    LearningSessionCandidate candidate{kGoldenA,
                                       kGoldenB,
                                       kGoldenAt,
                                       true,
                                       QStringLiteral("new"),
                                       {kGoldenC},
                                       {StudyQuestionType::cloze, StudyQuestionType::typedAnswer}};
    expectGolden(
        "candidate", candidate,
        R"json({"cardID":"0A1B2C3D-0000-4000-8000-00000000000B","category":"new","dueAt":"2026-03-01T08:15:30.250Z","isNew":true,"memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000A","supportedQuestionTypes":["cloze","typedAnswer"],"tagIDs":["0A1B2C3D-0000-4000-8000-00000000000C"]})json");
    // With no due date the key is left out, while the empty category and both empty lists are
    // still written.
    expectGolden(
        "candidate without due date",
        LearningSessionCandidate{kGoldenA, kGoldenB, std::nullopt, false, QString(), {}, {}},
        R"json({"cardID":"0A1B2C3D-0000-4000-8000-00000000000B","category":"","isNew":false,"memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000A","supportedQuestionTypes":[],"tagIDs":[]})json");
    expectGolden(
        "planned session",
        PlannedLearningSession{1, kGoldenA, {PlannedQuestion{kGoldenB, kGoldenC, StudyQuestionType::trueFalse}}},
        R"json({"planID":"0A1B2C3D-0000-4000-8000-00000000000A","questions":[{"id":"0A1B2C3D-0000-4000-8000-00000000000B","memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000C","questionType":"trueFalse"}],"schemaVersion":1})json");
    // The first id after the plan is the memory unit and the second the session. The plan has ids
    // of its own that reuse the same constants at other places, so read the text by key and not by
    // value.
    LearningInteraction interaction{goldenPlan(),       kGoldenA, kGoldenB, StudyQuestionType::multipleChoice,
                                    ReviewRating::hard, true,     1200,     1,
                                    kGoldenAt};
    // The whole plan travels inside the interaction, not just its id, so the form of an
    // interaction changes whenever the form of a plan does.
    expectGolden(
        "interaction", interaction,
        R"json({"explicitRating":"hard","hintsUsed":1,"isCorrect":true,"memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000A","occurredAt":"2026-03-01T08:15:30.250Z","plan":{"completionPolicy":{"count":5,"kind":"questionCount"},"deckID":"0A1B2C3D-0000-4000-8000-00000000000A","feedbackPolicy":"immediate","id":"0A1B2C3D-0000-4000-8000-00000000000C","preset":"practice","profile":"practice","questionTypes":["revealAndRate","typedAnswer","multipleChoice","cloze"],"questions":[{"id":"0A1B2C3D-0000-4000-8000-00000000000B","memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000C","questionType":"cloze"}],"schedulingPolicy":"practiceOnly","schemaVersion":1,"selection":{"kind":"all"}},"questionType":"multipleChoice","responseTimeMilliseconds":1200,"sessionID":"0A1B2C3D-0000-4000-8000-00000000000B"})json");
    // Rating, correctness and response time are all unknown and their keys disappear. hintsUsed
    // isn't optional, so its 0 is written.
    expectGolden(
        "bare interaction",
        LearningInteraction{goldenPlan(), kGoldenA, kGoldenB, StudyQuestionType::revealAndRate, std::nullopt,
                            std::nullopt, std::nullopt, 0, kGoldenAt},
        R"json({"hintsUsed":0,"memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000A","occurredAt":"2026-03-01T08:15:30.250Z","plan":{"completionPolicy":{"count":5,"kind":"questionCount"},"deckID":"0A1B2C3D-0000-4000-8000-00000000000A","feedbackPolicy":"immediate","id":"0A1B2C3D-0000-4000-8000-00000000000C","preset":"practice","profile":"practice","questionTypes":["revealAndRate","typedAnswer","multipleChoice","cloze"],"questions":[{"id":"0A1B2C3D-0000-4000-8000-00000000000B","memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000C","questionType":"cloze"}],"schedulingPolicy":"practiceOnly","schemaVersion":1,"selection":{"kind":"all"}},"questionType":"revealAndRate","sessionID":"0A1B2C3D-0000-4000-8000-00000000000B"})json");
    // A decision is an object with one key that names the outcome, and the fields of that outcome
    // sit inside it.
    expectGolden("review decision", LearningInteractionDecision::reviewEvent(ReviewRating::easy),
                 R"json({"reviewEvent":{"rating":"easy"}})json");
    // isCorrect is false here and must be written: a false answer is different from one with no
    // known correctness, which has no key.
    expectGolden(
        "practice decision",
        LearningInteractionDecision{
            LearningInteractionPracticeAttempt{QStringLiteral("test"), StudyQuestionType::cloze, false, 900, 2}},
        R"json({"practiceAttempt":{"hintsUsed":2,"isCorrect":false,"mode":"test","questionType":"cloze","responseTimeMilliseconds":900}})json");
    // The snapshot has a question list of its own apart from the one inside the plan. Here the
    // outer list is empty while the plan holds one question, which shows that neither is filled
    // from the other.
    expectGolden(
        "snapshot", LearningSessionSnapshot{1, goldenPlan(), {}, 0, {kGoldenA}, kGoldenAt},
        R"json({"completedQuestionIDs":["0A1B2C3D-0000-4000-8000-00000000000A"],"currentIndex":0,"plan":{"completionPolicy":{"count":5,"kind":"questionCount"},"deckID":"0A1B2C3D-0000-4000-8000-00000000000A","feedbackPolicy":"immediate","id":"0A1B2C3D-0000-4000-8000-00000000000C","preset":"practice","profile":"practice","questionTypes":["revealAndRate","typedAnswer","multipleChoice","cloze"],"questions":[{"id":"0A1B2C3D-0000-4000-8000-00000000000B","memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000C","questionType":"cloze"}],"schedulingPolicy":"practiceOnly","schemaVersion":1,"selection":{"kind":"all"}},"questions":[],"savedAt":"2026-03-01T08:15:30.250Z","schemaVersion":1})json");
    // The index 1 lies just past the only question, in keeping with isComplete. This record has no
    // schema version and no save time, unlike the snapshot before it.
    expectGolden(
        "recovered",
        RecoveredLearningSession{
            goldenPlan(), {PlannedQuestion{kGoldenB, kGoldenC, StudyQuestionType::cloze}}, 1, {}, true},
        R"json({"completedQuestionIDs":[],"currentIndex":1,"isComplete":true,"plan":{"completionPolicy":{"count":5,"kind":"questionCount"},"deckID":"0A1B2C3D-0000-4000-8000-00000000000A","feedbackPolicy":"immediate","id":"0A1B2C3D-0000-4000-8000-00000000000C","preset":"practice","profile":"practice","questionTypes":["revealAndRate","typedAnswer","multipleChoice","cloze"],"questions":[{"id":"0A1B2C3D-0000-4000-8000-00000000000B","memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000C","questionType":"cloze"}],"schedulingPolicy":"practiceOnly","schemaVersion":1,"selection":{"kind":"all"}},"questions":[{"id":"0A1B2C3D-0000-4000-8000-00000000000B","memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000C","questionType":"cloze"}]})json");

    // The "kind" key selects the case, and the data of that case sits beside it in the same
    // object. A selection of everything, as in the plan texts, is the kind alone.
    expectGolden("tags selection", SessionSelection{SessionSelection::Tags{{kGoldenA}}},
                 R"json({"kind":"tags","tagIDs":["0A1B2C3D-0000-4000-8000-00000000000A"]})json");
    expectGolden(
        "categories and tags",
        SessionSelection{SessionSelection::CategoriesAndTags{{QStringLiteral("failed")}, {kGoldenB}}},
        R"json({"categories":["failed"],"kind":"categoriesAndTags","tagIDs":["0A1B2C3D-0000-4000-8000-00000000000B"]})json");
    // The key that goes with "kind" differs by policy: "threshold" here and "count" in the next
    // case.
    expectGolden("threshold", CompletionPolicy{CompletionPolicy::MasteryThreshold{0.75}},
                 R"json({"kind":"masteryThreshold","threshold":0.75})json");
    expectGolden("question count", CompletionPolicy::questionCount(12),
                 R"json({"count":12,"kind":"questionCount"})json");
    expectGolden(
        "plan", goldenPlan(),
        R"json({"completionPolicy":{"count":5,"kind":"questionCount"},"deckID":"0A1B2C3D-0000-4000-8000-00000000000A","feedbackPolicy":"immediate","id":"0A1B2C3D-0000-4000-8000-00000000000C","preset":"practice","profile":"practice","questionTypes":["revealAndRate","typedAnswer","multipleChoice","cloze"],"questions":[{"id":"0A1B2C3D-0000-4000-8000-00000000000B","memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000C","questionType":"cloze"}],"schedulingPolicy":"practiceOnly","schemaVersion":1,"selection":{"kind":"all"}})json");
    // The text has no schema version, profile, question types or questions. The reader must give
    // the profile and question types that make chose for the practice preset, or plans stored in
    // the shorter form would stop matching new ones.
    expectReadsAs("plan before profiles and question types",
                  R"({"id":"0A1B2C3D-0000-4000-8000-00000000000C","deckID":"0A1B2C3D-0000-4000-8000-00000000000A",)"
                  R"("preset":"practice","selection":{"kind":"all"},"feedbackPolicy":"immediate",)"
                  R"("schedulingPolicy":"practiceOnly","completionPolicy":{"kind":"questionCount","count":5}})",
                  [] {
                      SessionPlan plan = goldenPlan();
                      // A missing question list reads as empty, so the question that the shared
                      // builder adds has to be removed before comparing.
                      plan.questions.clear();
                      return plan;
                  }());

    // The three durations are in seconds and are given as focus, short break and long break,
    // followed by the number of focus phases in a cycle.
    expectGolden(
        "pomodoro settings", PomodoroSettings{1200, 240, 600, 3, false},
        R"json({"autoContinue":false,"focusPhasesPerCycle":3,"focusSeconds":1200,"longBreakSeconds":600,"shortBreakSeconds":240})json");
    // Default settings are written in full, as 1500, 300 and 900 seconds, 4 phases and automatic
    // continuation, so a stored run keeps its timings even if the defaults change later. The pause
    // begins 60 seconds after the start, at 08:16:30.250.
    PomodoroRun run{1, PomodoroSettings{}, PomodoroPhase::shortBreak, kGoldenAt, kGoldenAt.addSecs(60), 5, 2};
    expectGolden(
        "pomodoro run", run,
        R"json({"completedFocusPhases":2,"pausedAt":"2026-03-01T08:16:30.250Z","pausedSeconds":5,"phase":"shortBreak","schemaVersion":1,"settings":{"autoContinue":true,"focusPhasesPerCycle":4,"focusSeconds":1500,"longBreakSeconds":900,"shortBreakSeconds":300},"startedAt":"2026-03-01T08:15:30.250Z"})json");
    // The numbers agree with each other: 300 elapsed and 1200 remaining make the phase of 1500
    // seconds, and 300 / 1500 is the progress of 0.2. The writer only copies them, so a different
    // progress would be written just as given.
    PomodoroSnapshot snapshot{PomodoroPhase::focus,      true,     false, false, 1500, 300, 1200, 0.2, 1, 1, 4,
                              PomodoroPhase::shortBreak, kGoldenAt};
    expectGolden(
        "pomodoro snapshot", snapshot,
        R"json({"completedFocusPhases":1,"completedFocusPhasesInCycle":1,"elapsedSeconds":300,"endsAt":"2026-03-01T08:15:30.250Z","focusPhasesPerCycle":4,"isFinished":false,"isPaused":false,"isRunning":true,"nextPhase":"shortBreak","phase":"focus","phaseSeconds":1500,"progress":0.2,"remainingSeconds":1200})json");
    expectGolden(
        "pomodoro transition", PomodoroTransition{run, snapshot},
        R"json({"run":{"completedFocusPhases":2,"pausedAt":"2026-03-01T08:16:30.250Z","pausedSeconds":5,"phase":"shortBreak","schemaVersion":1,"settings":{"autoContinue":true,"focusPhasesPerCycle":4,"focusSeconds":1500,"longBreakSeconds":900,"shortBreakSeconds":300},"startedAt":"2026-03-01T08:15:30.250Z"},"snapshot":{"completedFocusPhases":1,"completedFocusPhasesInCycle":1,"elapsedSeconds":300,"endsAt":"2026-03-01T08:15:30.250Z","focusPhasesPerCycle":4,"isFinished":false,"isPaused":false,"isRunning":true,"nextPhase":"shortBreak","phase":"focus","phaseSeconds":1500,"progress":0.2,"remainingSeconds":1200}})json");
    // With no run the "run" key is missing, but the snapshot is always there. Its default has no
    // end time, and its progress is written as 0.0, because nlohmann keeps a decimal point on
    // floating-point values.
    expectGolden(
        "stopped transition", PomodoroTransition{std::nullopt, PomodoroSnapshot{}},
        R"json({"snapshot":{"completedFocusPhases":0,"completedFocusPhasesInCycle":0,"elapsedSeconds":0,"focusPhasesPerCycle":0,"isFinished":false,"isPaused":false,"isRunning":false,"nextPhase":"focus","phase":"focus","phaseSeconds":0,"progress":0.0,"remainingSeconds":0}})json");

    // The quota of 3 and the selected count of 2 differ so that the keys can be told apart. The
    // coverages 0.5 and 0.875 are exact in binary, which keeps rounding out of the comparison.
    StudyPlanDay day{QStringLiteral("2026-03-02"),
                     {StudyPlanItem{kGoldenA, StudyPlanItemReason::newIntroduction}},
                     3,
                     2,
                     1,
                     0.5,
                     0.875,
                     1,
                     40,
                     QStringLiteral("2026-03-20")};
    expectGolden(
        "plan day", day,
        R"json({"atRiskCount":1,"currentCoverage":0.5,"introductionDeadline":"2026-03-20","items":[{"memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000A","reason":"newIntroduction"}],"localDate":"2026-03-02","plannedNewQuota":3,"projectedCoverage":0.875,"requiredDailyWorkload":40,"selectedNewCount":2,"unscheduledNew":1})json");
    // Only the deadline is optional. The zero counts and the empty item list stay, and the
    // coverages are 0.0 and 1.0, not 0 and 1.
    expectGolden(
        "plan day without deadline",
        StudyPlanDay{QStringLiteral("2026-03-02"), {}, 0, 0, 0, 0.0, 1.0, 0, 0, std::nullopt},
        R"json({"atRiskCount":0,"currentCoverage":0.0,"items":[],"localDate":"2026-03-02","plannedNewQuota":0,"projectedCoverage":1.0,"requiredDailyWorkload":0,"selectedNewCount":0,"unscheduledNew":0})json");
    expectGolden("day capacity", DayCapacity{QStringLiteral("2026-03-03"), 1.5},
                 R"json({"localDate":"2026-03-03","multiplier":1.5})json");

    // The daily workload and today's recommendation look alike in the initialiser, but their last
    // number has a different meaning: 1 is written as deferredReviews and 2 as focusedReviews.
    StudyPlanSimulation simulation{SchedulerDescriptor::sm2v1(),
                                   {StudyPlanDailyWorkload{QStringLiteral("2026-03-02"), 4, 10, 1}},
                                   2,
                                   3,
                                   StudyPlanTodayRecommendation{QStringLiteral("2026-03-01"), 5, 12, 2},
                                   StudyPlanPacing::atRisk,
                                   1,
                                   30,
                                   19};
    expectGolden(
        "simulation", simulation,
        R"json({"days":[{"deferredReviews":1,"localDate":"2026-03-02","newCards":4,"reviews":10}],"daysRemaining":19,"overdueReviewsAtExam":3,"overdueReviewsToday":1,"pacing":"atRisk","scheduler":{"algorithmID":"sm2","algorithmVersion":1},"today":{"focusedReviews":2,"localDate":"2026-03-01","newCards":5,"reviews":12},"totalNewCards":30,"unscheduledNewCards":2})json");
    expectGolden(
        "study plan card", StudyPlanCard{kGoldenA, goldenState(), false},
        R"json({"isNew":false,"memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000A","state":{"dueAt":"2026-03-07T08:15:30.250Z","lastReviewedAt":"2026-03-01T08:15:30.250Z","payload":{"easeFactor":2.5,"intervalDays":6,"lapses":1,"repetitions":2},"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"schemaVersion":1}})json");
    expectGolden(
        "optimisation history",
        FSRSOptimizationHistory{kGoldenA, {FSRSOptimizationReview{ReviewRating::again, kGoldenAt}}},
        R"json({"memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000A","reviews":[{"occurredAt":"2026-03-01T08:15:30.250Z","rating":"again"}]})json");

    // The constructor takes only the scope, so the id and the dates are set by hand. The fields
    // that are changed here are moved off their defaults on purpose, while the daily limits of 20
    // and 200 are left alone to pin those defaults.
    DeckStudyPlan plan(StudyPlanScope::folder(kGoldenA));
    plan.id = kGoldenB;
    plan.title = QStringLiteral("Finals");
    plan.isEnabled = false;
    plan.examDate = kGoldenAt;
    plan.timezoneID = QStringLiteral("Europe/Berlin");
    plan.targetRetention = 0.85;
    plan.restDays = {1, 7};
    plan.scheduler = SchedulerDescriptor::sm2v1();
    // A folder plan names its target only in "scope" and has no "deckID" key.
    expectGolden(
        "folder study plan", plan,
        R"json({"examDate":"2026-03-01T08:15:30.250Z","id":"0A1B2C3D-0000-4000-8000-00000000000B","isEnabled":false,"maximumNewCardsPerDay":20,"maximumReviewsPerDay":200,"restDays":[1,7],"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"schemaVersion":1,"scope":{"id":"0A1B2C3D-0000-4000-8000-00000000000A","kind":"folder"},"targetRetention":0.85,"timezoneID":"Europe/Berlin","title":"Finals"})json");
    // Leaves the title, rest days, retention, scheduler and enabled flag untouched, so the text
    // below fixes their defaults: no title, no rest days, 0.9, FSRS 6 and enabled.
    DeckStudyPlan deckPlan(StudyPlanScope::deck(kGoldenC));
    deckPlan.id = kGoldenB;
    deckPlan.examDate = kGoldenAt;
    deckPlan.timezoneID = QStringLiteral("UTC");
    // A deck plan writes the deck twice, as "deckID" and inside "scope". The first is the only
    // form that texts without a scope have, so the two must name the same deck.
    expectGolden(
        "deck study plan", deckPlan,
        R"json({"deckID":"0A1B2C3D-0000-4000-8000-00000000000C","examDate":"2026-03-01T08:15:30.250Z","id":"0A1B2C3D-0000-4000-8000-00000000000B","isEnabled":true,"maximumNewCardsPerDay":20,"maximumReviewsPerDay":200,"restDays":[],"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"schemaVersion":1,"scope":{"id":"0A1B2C3D-0000-4000-8000-00000000000C","kind":"deck"},"targetRetention":0.9,"timezoneID":"UTC"})json");
    // With no scope, the reader turns "deckID" into a deck scope. Missing rest days and a missing
    // enabled flag take their defaults, so the result must equal the plan written just above.
    expectReadsAs(
        "study plan before scopes",
        R"({"schemaVersion":1,"id":"0A1B2C3D-0000-4000-8000-00000000000B","deckID":"0A1B2C3D-0000-4000-8000-00000000000C",)"
        R"("examDate":"2026-03-01T08:15:30.250Z","timezoneID":"UTC","targetRetention":0.9,"maximumNewCardsPerDay":20,)"
        R"("maximumReviewsPerDay":200,"scheduler":{"algorithmID":"fsrs","algorithmVersion":6}})",
        deckPlan);

    // The ids run event, memory unit, session. The record holds the complete state before and
    // after the review, not a difference between them.
    ReviewEvent review{1, kGoldenA, kGoldenB, kGoldenC, ReviewRating::good, goldenState(), goldenState(), kGoldenAt};
    expectGolden(
        "review event", review,
        R"json({"id":"0A1B2C3D-0000-4000-8000-00000000000A","memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000B","occurredAt":"2026-03-01T08:15:30.250Z","previousState":{"dueAt":"2026-03-07T08:15:30.250Z","lastReviewedAt":"2026-03-01T08:15:30.250Z","payload":{"easeFactor":2.5,"intervalDays":6,"lapses":1,"repetitions":2},"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"schemaVersion":1},"rating":"good","resultingState":{"dueAt":"2026-03-07T08:15:30.250Z","lastReviewedAt":"2026-03-01T08:15:30.250Z","payload":{"easeFactor":2.5,"intervalDays":6,"lapses":1,"repetitions":2},"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"schemaVersion":1},"schemaVersion":1,"sessionID":"0A1B2C3D-0000-4000-8000-00000000000C"})json");
    PracticeAttempt attempt{1,    kGoldenA, kGoldenB, kGoldenC, PracticeMode::test, StudyQuestionType::typedAnswer,
                            true, 3000,     0,        kGoldenAt};
    expectGolden(
        "practice attempt", attempt,
        R"json({"hintsUsed":0,"id":"0A1B2C3D-0000-4000-8000-00000000000A","isCorrect":true,"memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000B","mode":"test","occurredAt":"2026-03-01T08:15:30.250Z","questionType":"typedAnswer","responseTimeMilliseconds":3000,"schemaVersion":1,"sessionID":"0A1B2C3D-0000-4000-8000-00000000000C"})json");
}

// Covers the event log's side of the domain: scheduler states and policies, the clock and order
// key of events, checkpoints folded from them, and the release records for decks, notes, cards and
// memory units.
TEST(RecordEncodingGolden, LearningHistory)
{
    expectGolden("descriptor", SchedulerDescriptor::sm2v1(), R"json({"algorithmID":"sm2","algorithmVersion":1})json");
    expectGolden(
        "state", goldenState(),
        R"json({"dueAt":"2026-03-07T08:15:30.250Z","lastReviewedAt":"2026-03-01T08:15:30.250Z","payload":{"easeFactor":2.5,"intervalDays":6,"lapses":1,"repetitions":2},"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"schemaVersion":1})json");
    // The counter is the largest unsigned 32-bit value and the milliseconds need more than 32
    // bits. Reading either through a signed or narrower integer would lose the value.
    expectGolden("clock", LearningEventClock{1767225600000, 4294967295u},
                 R"json({"logicalCounter":4294967295,"physicalMillis":1767225600000})json");
    // The payload has neither an id nor a schema version, in contrast to the ReviewEvent record of
    // the study cases.
    expectGolden(
        "review payload", ReviewEventPayloadV2{ReviewRating::again, goldenState(), goldenState(), kGoldenA},
        R"json({"previousState":{"dueAt":"2026-03-07T08:15:30.250Z","lastReviewedAt":"2026-03-01T08:15:30.250Z","payload":{"easeFactor":2.5,"intervalDays":6,"lapses":1,"repetitions":2},"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"schemaVersion":1},"rating":"again","resultingState":{"dueAt":"2026-03-07T08:15:30.250Z","lastReviewedAt":"2026-03-01T08:15:30.250Z","payload":{"easeFactor":2.5,"intervalDays":6,"lapses":1,"repetitions":2},"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"schemaVersion":1},"sessionID":"0A1B2C3D-0000-4000-8000-00000000000A"})json");
    // An attempt whose correctness is unknown has no isCorrect key.
    expectGolden(
        "practice payload",
        PracticeAttemptPayloadV2{kGoldenA, PracticeMode::practice, StudyQuestionType::cloze, std::nullopt, 250, 1},
        R"json({"hintsUsed":1,"mode":"practice","questionType":"cloze","responseTimeMilliseconds":250,"sessionID":"0A1B2C3D-0000-4000-8000-00000000000A"})json");
    // Shared by the policy, event and checkpoint cases. The parameters form an ordered list with a
    // fraction, a value above one and a negative whole number, which is written as -3.0.
    SchedulerPolicyPayloadV1 policy{SchedulerAlgorithmID::fsrs, 6, {0.25, 1.5, -3.0}, 0.92};
    expectGolden(
        "policy", policy,
        R"json({"algorithmID":"fsrs","algorithmVersion":6,"desiredRetention":0.92,"parameters":[0.25,1.5,-3.0]})json");
    expectGolden(
        "policy event", SchedulerPolicyEvent{kGoldenA, kGoldenB, kGoldenAt, policy},
        R"json({"deckID":"0A1B2C3D-0000-4000-8000-00000000000B","id":"0A1B2C3D-0000-4000-8000-00000000000A","occurredAt":"2026-03-01T08:15:30.250Z","policy":{"algorithmID":"fsrs","algorithmVersion":6,"desiredRetention":0.92,"parameters":[0.25,1.5,-3.0]}})json");
    // The clock is 1000 ms with counter 2, followed by the installation, its sequence number 3 and
    // the event id. Both checkpoints below embed this key to say how far they reach.
    LearningEventOrderKeySnapshot through{LearningEventClock{1000, 2}, kGoldenA, 3, kGoldenB};
    expectGolden(
        "order key", through,
        R"json({"deviceInstallationID":"0A1B2C3D-0000-4000-8000-00000000000A","deviceSeq":3,"eventClock":{"logicalCounter":2,"physicalMillis":1000},"eventID":"0A1B2C3D-0000-4000-8000-00000000000B"})json");
    // The devices are entered as b, then a, yet the text lists a first, because object keys are
    // written sorted. The interval of 6 is a field of the checkpoint itself, apart from the equal
    // number in the state's payload.
    StateCheckpoint checkpoint{kGoldenA,  through,
                               kGoldenAt, goldenState(),
                               kGoldenC,  {{QStringLiteral("device-b"), 4}, {QStringLiteral("device-a"), 9}},
                               7,         policy,
                               2,         6};
    expectGolden(
        "checkpoint", checkpoint,
        R"json({"currentPolicy":{"algorithmID":"fsrs","algorithmVersion":6,"desiredRetention":0.92,"parameters":[0.25,1.5,-3.0]},"eventCount":7,"foldRules":2,"foldTime":"2026-03-01T08:15:30.250Z","intervalDays":6,"lastDeviceSeqPerDevice":{"device-a":9,"device-b":4},"memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000A","policyEpochID":"0A1B2C3D-0000-4000-8000-00000000000C","state":{"dueAt":"2026-03-07T08:15:30.250Z","lastReviewedAt":"2026-03-01T08:15:30.250Z","payload":{"easeFactor":2.5,"intervalDays":6,"lapses":1,"repetitions":2},"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"schemaVersion":1},"through":{"deviceInstallationID":"0A1B2C3D-0000-4000-8000-00000000000A","deviceSeq":3,"eventClock":{"logicalCounter":2,"physicalMillis":1000},"eventID":"0A1B2C3D-0000-4000-8000-00000000000B"}})json");
    // The smallest checkpoint: no policy epoch and no interval, so those keys are absent, and no
    // devices, which is written as {} and not []. The default SM-2 policy is still written in
    // full, with retention 0.9 and an empty parameter list.
    StateCheckpoint bare{
        kGoldenA, through,     kGoldenAt, goldenState(), std::nullopt, {}, 0, SchedulerPolicyPayloadV1::sm2Default(),
        0,        std::nullopt};
    expectGolden(
        "bare checkpoint", bare,
        R"json({"currentPolicy":{"algorithmID":"sm2","algorithmVersion":1,"desiredRetention":0.9,"parameters":[]},"eventCount":0,"foldRules":0,"foldTime":"2026-03-01T08:15:30.250Z","lastDeviceSeqPerDevice":{},"memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000A","state":{"dueAt":"2026-03-07T08:15:30.250Z","lastReviewedAt":"2026-03-01T08:15:30.250Z","payload":{"easeFactor":2.5,"intervalDays":6,"lapses":1,"repetitions":2},"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"schemaVersion":1},"through":{"deviceInstallationID":"0A1B2C3D-0000-4000-8000-00000000000A","deviceSeq":3,"eventClock":{"logicalCounter":2,"physicalMillis":1000},"eventID":"0A1B2C3D-0000-4000-8000-00000000000B"}})json");
    // Texts without a policy, event count, fold rules or device map must read as the bare
    // checkpoint: the SM-2 default, zeros and an empty map. A foldRules of 0 therefore also stands
    // for a checkpoint that never recorded the field. The text is joined at run time, and the
    // temporary string outlives the call, so the string_view parameter stays valid.
    expectReadsAs(
        "checkpoint before policies and counts",
        R"({"memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000A","through":{"eventClock":{"physicalMillis":1000,)"
        R"("logicalCounter":2},"deviceInstallationID":"0A1B2C3D-0000-4000-8000-00000000000A","deviceSeq":3,)"
        R"("eventID":"0A1B2C3D-0000-4000-8000-00000000000B"},"foldTime":"2026-03-01T08:15:30.250Z","state":)" +
            nlohmann::json(goldenState()).dump() + "}",
        bare);

    ReleaseDeck deck{1, kGoldenA, QStringLiteral("Biology"), SchedulerDescriptor::fsrs6()};
    expectGolden(
        "release deck", deck,
        R"json({"id":"0A1B2C3D-0000-4000-8000-00000000000A","scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"schemaVersion":1,"title":"Biology"})json");
    // The note has schema version 1 while the document inside it has version 2; the two are
    // counted separately.
    Note note{1, kGoldenB, kGoldenA, QStringLiteral("basic"), goldenDocument()};
    expectGolden(
        "note", note,
        R"json({"deckID":"0A1B2C3D-0000-4000-8000-00000000000A","document":{"back":{"blocks":[{"id":"0A1B2C3D-0000-4000-8000-00000000000B","payload":{},"type":"divider"}]},"front":{"blocks":[{"id":"0A1B2C3D-0000-4000-8000-00000000000A","payload":{"style":{"alignment":"leading","indentationLevel":0},"text":{"runs":[{"marks":[],"text":"Q","type":"span"}]}},"type":"paragraph"}]},"schemaVersion":2},"id":"0A1B2C3D-0000-4000-8000-00000000000B","noteType":"basic","schemaVersion":1})json");
    // The ids run card, note, deck, and the 1 after them is the template ordinal. The ids are
    // distinct, so mixing up any two changes the text.
    Card card{1,
              kGoldenC,
              kGoldenB,
              kGoldenA,
              1,
              CardDirection::reverse,
              CardType::basicReverse,
              {CardTag::make(kGoldenA, QStringLiteral("Cells"))}};
    expectGolden(
        "card", card,
        R"json({"cardType":"basicReverse","deckID":"0A1B2C3D-0000-4000-8000-00000000000A","direction":"reverse","id":"0A1B2C3D-0000-4000-8000-00000000000C","noteID":"0A1B2C3D-0000-4000-8000-00000000000B","schemaVersion":1,"tags":[{"id":"0A1B2C3D-0000-4000-8000-00000000000A","name":"Cells","normalizedName":"cells"}],"templateOrdinal":1})json");
    MemoryUnit unit{1, kGoldenA, kGoldenC, goldenState()};
    expectGolden(
        "memory unit", unit,
        R"json({"cardID":"0A1B2C3D-0000-4000-8000-00000000000C","id":"0A1B2C3D-0000-4000-8000-00000000000A","schemaVersion":1,"state":{"dueAt":"2026-03-07T08:15:30.250Z","lastReviewedAt":"2026-03-01T08:15:30.250Z","payload":{"easeFactor":2.5,"intervalDays":6,"lapses":1,"repetitions":2},"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"schemaVersion":1}})json");
    // Reuses the four records checked above, so a failure in one of them also appears here. The
    // initialiser takes decks, notes, cards and units, whereas the text lists cards, decks,
    // memoryUnits and notes.
    expectGolden(
        "release snapshot", ReleaseDomainSnapshot{1, {deck}, {note}, {card}, {unit}},
        R"json({"cards":[{"cardType":"basicReverse","deckID":"0A1B2C3D-0000-4000-8000-00000000000A","direction":"reverse","id":"0A1B2C3D-0000-4000-8000-00000000000C","noteID":"0A1B2C3D-0000-4000-8000-00000000000B","schemaVersion":1,"tags":[{"id":"0A1B2C3D-0000-4000-8000-00000000000A","name":"Cells","normalizedName":"cells"}],"templateOrdinal":1}],"decks":[{"id":"0A1B2C3D-0000-4000-8000-00000000000A","scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"schemaVersion":1,"title":"Biology"}],"memoryUnits":[{"cardID":"0A1B2C3D-0000-4000-8000-00000000000C","id":"0A1B2C3D-0000-4000-8000-00000000000A","schemaVersion":1,"state":{"dueAt":"2026-03-07T08:15:30.250Z","lastReviewedAt":"2026-03-01T08:15:30.250Z","payload":{"easeFactor":2.5,"intervalDays":6,"lapses":1,"repetitions":2},"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"schemaVersion":1}}],"notes":[{"deckID":"0A1B2C3D-0000-4000-8000-00000000000A","document":{"back":{"blocks":[{"id":"0A1B2C3D-0000-4000-8000-00000000000B","payload":{},"type":"divider"}]},"front":{"blocks":[{"id":"0A1B2C3D-0000-4000-8000-00000000000A","payload":{"style":{"alignment":"leading","indentationLevel":0},"text":{"runs":[{"marks":[],"text":"Q","type":"span"}]}},"type":"paragraph"}]},"schemaVersion":2},"id":"0A1B2C3D-0000-4000-8000-00000000000B","noteType":"basic","schemaVersion":1}],"schemaVersion":1})json");
    // An empty snapshot still writes all four lists and its version, so a reader can tell it from
    // a damaged file.
    expectGolden("empty release snapshot", ReleaseDomainSnapshot{},
                 R"json({"cards":[],"decks":[],"memoryUnits":[],"notes":[],"schemaVersion":1})json");
}

// Covers review states, deck and session settings, preferences and the session that can be resumed
// after leaving it.
TEST(RecordEncodingGolden, Library)
{
    // On its own a review state is flat and calls its date "dueDate". The same data inside a
    // SchedulerState uses "dueAt" and moves the numbers into "payload", so the two forms can't be
    // read for one another.
    expectGolden(
        "review state", ReviewState::make(3, 14, 2.6, 0, kGoldenAt, kGoldenAt.addDays(14)),
        R"json({"dueDate":"2026-03-15T08:15:30.250Z","easeFactor":2.6,"intervalDays":14,"lapses":0,"lastReviewedAt":"2026-03-01T08:15:30.250Z","repetitions":3})json");
    // A card never reviewed has neither date, and both keys are left out; its ease starts at 2.5.
    expectGolden("new review state", ReviewState::newState(),
                 R"json({"easeFactor":2.5,"intervalDays":0,"lapses":0,"repetitions":0})json");
    DeckStudySettings settings;
    settings.cardsPerSession = 30;
    settings.reviewMode = DeckStudySettings::ReviewMode::cram;
    settings.fontSize = DeckStudySettings::FontSize::large;
    settings.autoFlipSeconds = 5;
    settings.orientation = DeckStudySettings::CardOrientation::answerFirst;
    settings.shuffleCards = true;
    settings.showAnswerPreview = false;
    settings.theme = DeckStudySettings::DeckTheme::forest;
    expectGolden(
        "deck settings", settings,
        R"json({"autoFlipSeconds":5,"cardsPerSession":30,"fontSize":"large","orientation":"answerFirst","reviewMode":"cram","showAnswerPreview":false,"shuffleCards":true,"theme":"forest"})json");
    expectGolden("preferences", LocalPreferences{true, QStringLiteral("Ada")},
                 R"json({"displayName":"Ada","hasCompletedOnboarding":true})json");

    // includeNewCards is not set and appears as true, its default, although the limit for new
    // cards is 0. The two are stored independently.
    StudySessionSettings session;
    session.preset = StudyPreset::test;
    // Given as cloze, then basic, but written with basic first. The tag ids further down are
    // likewise given as B, A and written as A, B, so equal choices give equal text whatever order
    // they were made in.
    session.selectedCardTypes = {StudyCardTypeFilter::cloze, StudyCardTypeFilter::basic};
    session.maxCardsPerSession = 50;
    session.cardOrder = CardOrder::random;
    session.repeatIncorrect = true;
    session.maxNewCardsPerSession = 0;
    session.includeDueCards = false;
    session.selectedTagIDs = {kGoldenB, kGoldenA};
    expectGolden(
        "session settings", session,
        R"json({"cardOrder":"random","includeDueCards":false,"includeNewCards":true,"maxCardsPerSession":50,"maxNewCardsPerSession":0,"preset":"test","repeatIncorrect":true,"selectedCardTypes":["basic","cloze"],"selectedTagIDs":["0A1B2C3D-0000-4000-8000-00000000000A","0A1B2C3D-0000-4000-8000-00000000000B"]})json");
    expectGolden(
        "default session settings", StudySessionSettings::defaultValue(),
        R"json({"cardOrder":"smart","includeDueCards":true,"includeNewCards":true,"maxCardsPerSession":20,"maxNewCardsPerSession":10,"preset":"study","repeatIncorrect":false,"selectedCardTypes":[],"selectedTagIDs":[]})json");
    // An empty object is a valid form of the settings, so each key is optional and falls back to
    // the same value that defaultValue() gives.
    expectReadsAs("session settings with every key left out", "{}", StudySessionSettings::defaultValue());
    // An unknown preset is not refused but read as practice, and the rest of the settings are
    // kept. This differs from a missing preset, which gives the default "study".
    expectReadsAs("session settings with a preset of another version", R"({"preset":"cram","cardOrder":"deck"})", [] {
        StudySessionSettings expected;
        expected.preset = StudyPreset::practice;
        expected.cardOrder = CardOrder::deck;
        return expected;
    }());
    // Enums are bare JSON strings, and a session size is stored by its name, "fifty", not as the
    // number 50.
    expectGolden("session size", SessionSize::fifty, R"json("fifty")json");
    expectGolden("card order", CardOrder::deck, R"json("deck")json");

    ResumableSession resumable;
    resumable.deckId = kGoldenA;
    resumable.deckTitle = QStringLiteral("Biology");
    // Card ids keep the order they are given in, since completedCount only has meaning as a
    // position in this sequence.
    resumable.cardIds = {kGoldenB, kGoldenC};
    resumable.completedCount = 1;
    resumable.updatedAt = kGoldenAt;
    // Counts are keyed by the rating's name and written in key order, so "again" comes before
    // "good" though it was added second.
    resumable.stats.ratingCounts = {{QStringLiteral("good"), 1}, {QStringLiteral("again"), 2}};
    resumable.stats.multipleChoiceTotal = 3;
    resumable.stats.multipleChoiceCorrect = 2;
    resumable.stats.dueNextCount = 1;
    resumable.stats.earliestFutureDue = kGoldenAt.addDays(1);
    resumable.sessionID = kGoldenC;
    resumable.preset = StudyPreset::practice;
    // The keys are spelled "deckId" and "cardIds" here, while other records use "deckID" and this
    // one still has "sessionID". The mix is part of the stored form, so making the spelling
    // uniform would break reading.
    expectGolden(
        "resumable session", resumable,
        R"json({"cardIds":["0A1B2C3D-0000-4000-8000-00000000000B","0A1B2C3D-0000-4000-8000-00000000000C"],"completedCount":1,"deckId":"0A1B2C3D-0000-4000-8000-00000000000A","deckTitle":"Biology","preset":"practice","sessionID":"0A1B2C3D-0000-4000-8000-00000000000C","stats":{"dueNextCount":1,"earliestFutureDue":"2026-03-02T08:15:30.250Z","multipleChoiceCorrect":2,"multipleChoiceTotal":3,"ratingCounts":{"again":2,"good":1}},"updatedAt":"2026-03-01T08:15:30.250Z"})json");
    // Session id, preset and the earliest due date are optional and disappear when unset. The zero
    // counts, the empty title and the empty map of ratings are written.
    ResumableSession plain;
    plain.deckId = kGoldenA;
    plain.updatedAt = kGoldenAt;
    expectGolden(
        "plain resumable session", plain,
        R"json({"cardIds":[],"completedCount":0,"deckId":"0A1B2C3D-0000-4000-8000-00000000000A","deckTitle":"","stats":{"dueNextCount":0,"multipleChoiceCorrect":0,"multipleChoiceTotal":0,"ratingCounts":{}},"updatedAt":"2026-03-01T08:15:30.250Z"})json");
}

// Guards the other side of the lenient reads above: defaults are given only where they were meant
// to be. A missing key, a null, a value of the wrong JSON type and a value of the right type with
// unusable content each have their own error kind. In the cases below the rest of the text is
// valid, so the named defect alone causes the refusal.
TEST(RecordEncodingGolden, RequiredKeysStayRequired)
{
    expectRefused<ReleaseDeck>("deck without title",
                               R"({"schemaVersion":1,"id":"0A1B2C3D-0000-4000-8000-00000000000A",)"
                               R"("scheduler":{"algorithmID":"fsrs","algorithmVersion":6}})",
                               DecodingError::Kind::keyNotFound);
    expectRefused<PomodoroSettings>("settings as an array", "[]", DecodingError::Kind::typeMismatch);
    // The reason is a string, as it should be, but names no known case, which counts as corrupt
    // data and not as a type mismatch. Unlike the session preset, it has no fallback.
    expectRefused<StudyPlanItem>("unknown reason",
                                 R"({"memoryUnitID":"0A1B2C3D-0000-4000-8000-00000000000A","reason":"late"})",
                                 DecodingError::Kind::dataCorrupted);
    // Text is not converted to a flag, so "yes" is refused instead of being taken as true.
    expectRefused<AnswerOption>("flag as text",
                                R"({"id":"0A1B2C3D-0000-4000-8000-00000000000A","text":"x","isCorrect":"yes"})",
                                DecodingError::Kind::typeMismatch);
    // The key is there but holds null, which is reported as valueNotFound to keep it apart from an
    // absent key.
    expectRefused<DeckStudySettings>("deck settings with a null",
                                     R"({"cardsPerSession":null,"reviewMode":"cram","fontSize":"small",)"
                                     R"("autoFlipSeconds":0,"orientation":"answerFirst","shuffleCards":true,)"
                                     R"("showAnswerPreview":true,"theme":"system"})",
                                     DecodingError::Kind::valueNotFound);
    // The id is a string but not a UUID, so the content is at fault and not the type. Width,
    // height and remote key are missing too, but they are optional and don't cause the error.
    expectRefused<MediaAttachment>("attachment with a bad id",
                                   R"({"id":"x","filename":"a","mimeType":"b","byteCount":1,"checksum":"c"})",
                                   DecodingError::Kind::dataCorrupted);
}
