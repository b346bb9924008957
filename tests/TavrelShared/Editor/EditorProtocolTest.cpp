/*
 * Pins the JSON form of the editor protocol: message envelopes, payload records, selections and
 * commands. The tests convert literal JSON to typed values and back through nlohmann's
 * conversions, and expect DecodingError where input must be refused. Recurring rules are that
 * UUIDs are written in upper case but read in either case, and that an empty optional leaves its
 * key out. The tests share one session UUID and one valid envelope, and none depends on another
 * having run.
 */
#include "Editor/EditorCommands.h"
#include "Editor/EditorProtocol.h"

#include "CardContent/JSONValueCoding.h"
#include "Foundation/DecodingError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tavrel {
namespace {

// Spelled in lower case while the expected output is upper case, so comparisons with it also show
// that letter case does not affect identity.
const QUuid editorProtocolTestSession = QUuid::fromString(u"6f1c2a9e-0d55-4f4b-9a51-2b0c7e0e1a01");

// Decodes as it stands and has no requestID, so a case that spoils one key fails because of that
// key alone.
nlohmann::json editorProtocolEnvelope()
{
    return {{"protocolVersion", 4}, {"editorSessionID", "6f1c2a9e-0d55-4f4b-9a51-2b0c7e0e1a01"},
            {"documentRevision", 3}, {"type", "documentChanged"}, {"payload", {{"document", {{"blocks", nlohmann::json::array()}}}}}};
}

TEST(EditorProtocol, AnEnvelopeWritesUpperCaseUuidsAndLeavesAbsentRequestOut)
{
    const EditorMessage message(editorProtocolTestSession, std::nullopt, 7, EditorMessageType::activateSide,
                                JSONValue::object({{QStringLiteral("side"), JSONValue::string(QStringLiteral("back"))}}));
    const nlohmann::json json = message;
    EXPECT_EQ(json.at("editorSessionID"), "6F1C2A9E-0D55-4F4B-9A51-2B0C7E0E1A01");
    EXPECT_EQ(json.at("protocolVersion"), 4);
    EXPECT_FALSE(json.contains("requestID"));
    EXPECT_EQ(json.at("type"), "activateSide");
    EXPECT_EQ(json.get<EditorMessage>(), message);

    EditorMessage flush = message;
    flush.requestID = editorProtocolTestSession;
    EXPECT_EQ(nlohmann::json(flush).at("requestID"), "6F1C2A9E-0D55-4F4B-9A51-2B0C7E0E1A01");
}

TEST(EditorProtocol, EnvelopeReadingFailsAsAWhole)
{
    struct Case {
        const char *name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*spoil)(nlohmann::json &);
        bool decodes;
    };
    // Null and missing differ by key: a null payload is a value and decodes, while a missing one
    // throws. A null requestID counts as absent, but a null documentRevision is refused.
    const Case cases[] = {
        {"as sent", [](nlohmann::json &) {}, true},
        {"unknown type", [](nlohmann::json &json) { json["type"] = "renderDocument"; }, false},
        {"missing payload", [](nlohmann::json &json) { json.erase("payload"); }, false},
        {"null payload", [](nlohmann::json &json) { json["payload"] = nullptr; }, true},
        {"session not a UUID", [](nlohmann::json &json) { json["editorSessionID"] = "session-1"; }, false},
        {"revision as text", [](nlohmann::json &json) { json["documentRevision"] = "3"; }, false},
        {"null revision", [](nlohmann::json &json) { json["documentRevision"] = nullptr; }, false},
        {"null request reads as none", [](nlohmann::json &json) { json["requestID"] = nullptr; }, true},
        {"unknown keys ignored", [](nlohmann::json &json) { json["extra"] = 1; }, true},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Built anew for each case, so one case's damage cannot reach the next.
        nlohmann::json json = editorProtocolEnvelope();
        testCase.spoil(json);
        if (testCase.decodes)
            EXPECT_NO_THROW((void)json.get<EditorMessage>());
        else
            EXPECT_THROW((void)json.get<EditorMessage>(), DecodingError);
    }
}

TEST(EditorProtocol, ClipboardBase64IsStrictAndSizedBeforeDecoding)
{
    // Eight characters with two pads give 8 / 4 * 3 - 2 = 4 bytes.
    ClipboardImageIngestRequest request{QUuid::createUuid(), QStringLiteral("image/png"), QStringLiteral("iVBORw=="), std::nullopt};
    EXPECT_EQ(request.decodedByteCount(), 4);
    EXPECT_EQ(request.imageBytes(), QByteArray::fromHex("89504e47"));
    // In turn: a line break, a missing pad, a pad inside the data, a space, and a foreign
    // character after the pad. Each must give no bytes at all, not a partial result.
    for (const char *text : {"iVBO\nRw==", "iVBORw=", "iVB=Rw==", "iVBO Rw=", "iVBORw=*"}) {
        SCOPED_TRACE(text);
        request.dataBase64 = QString::fromLatin1(text);
        EXPECT_EQ(request.imageBytes(), std::nullopt);
    }
    // Without padding, 26'666'668 / 4 * 3 = 20'000'001. The size follows from the text's length,
    // so an oversized image can be recognised before its bytes are allocated.
    request.dataBase64 = QString(26'666'668, u'A');
    EXPECT_EQ(request.decodedByteCount(), 20'000'001);
}

TEST(EditorProtocol, PayloadRecordsLeaveOptionalKeysOut)
{
    const nlohmann::json picker = ImagePickerRequest{ImagePickerInsertion::inlineImage, std::nullopt};
    EXPECT_EQ(picker, (nlohmann::json{{"insertion", "inline"}}));
    EXPECT_THROW((void)nlohmann::json({{"insertion", "above"}}).get<ImagePickerRequest>(), DecodingError);
    const auto preview = nlohmann::json({{"attachmentID", "6f1c2a9e-0d55-4f4b-9a51-2b0c7e0e1a01"}, {"caption", nullptr}})
                             .get<ImagePreviewRequest>();
    EXPECT_EQ(preview, (ImagePreviewRequest{editorProtocolTestSession, std::nullopt}));
}

TEST(EditorSelectionCoding, SelectionsReadTheirKindsKeysOnly)
{
    // An anchor of 1 is no text position, but a blocks selection does not read that key, so it
    // does no harm.
    const auto blocks = nlohmann::json({{"kind", "blocks"}, {"ids", nlohmann::json::array()}, {"blockTypes", nlohmann::json::array()}, {"anchor", 1}})
                            .get<EditorSelection>();
    EXPECT_EQ(blocks.kind(), EditorSelectionKind::blocks);

    // The UUID must be in upper case here, or the comparison after writing it back would fail.
    const nlohmann::json nodeJson{{"kind", "node"}, {"blockID", "6F1C2A9E-0D55-4F4B-9A51-2B0C7E0E1A01"}, {"nodeType", "image"}};
    const auto node = nodeJson.get<EditorSelection>();
    EXPECT_EQ(std::get<EditorNodeSelection>(node.value).inlineNodeID, std::nullopt);
    EXPECT_EQ(nlohmann::json(node), nodeJson);
    EXPECT_TRUE(node.blockTypes().empty());
    EXPECT_TRUE(node.mixedMarks().empty());

    const nlohmann::json position{{"blockID", "6F1C2A9E-0D55-4F4B-9A51-2B0C7E0E1A01"}, {"offset", 2}};
    nlohmann::json text{{"kind", "text"}, {"anchor", position}, {"head", position}, {"activeMarks", {"bold", "italic"}},
                        {"mixedMarks", nlohmann::json::array()}, {"blockTypes", {"paragraph"}}};
    const auto first = text.get<EditorSelection>();
    // The same marks in another order make an unequal selection: activeMarks compares as a
    // sequence, not as a set.
    text["activeMarks"] = {"italic", "bold"};
    EXPECT_NE(text.get<EditorSelection>(), first);
    // The reordered marks decoded a moment ago, so the missing key is the sole reason for the
    // throw.
    text.erase("mixedMarks");
    EXPECT_THROW((void)text.get<EditorSelection>(), DecodingError);
    EXPECT_THROW((void)nlohmann::json({{"kind", "range"}}).get<EditorSelection>(), DecodingError);
}

TEST(EditorCommandCoding, CommandsAndActions)
{
    const auto heading = nlohmann::json({{"command", "setHeading"}, {"value", 2}}).get<EditorCommand>();
    EXPECT_EQ(heading, (EditorCommand{EditorCommandName::setHeading, JSONValue::integer(2)}));
    // A null value reads as no value, and writing the command back drops the key, so this input
    // does not round-trip literally.
    const auto undo = nlohmann::json({{"command", "undo"}, {"value", nullptr}}).get<EditorCommand>();
    EXPECT_EQ(undo, (EditorCommand{EditorCommandName::undo, std::nullopt}));
    EXPECT_EQ(nlohmann::json(undo), (nlohmann::json{{"command", "undo"}}));
    EXPECT_THROW((void)nlohmann::json({{"command", "bold"}}).get<EditorCommand>(), DecodingError);
    // Adding or removing a command breaks this count, which calls for a matching change here.
    EXPECT_EQ(allCases<EditorCommandName>().size(), 23U);
    EXPECT_EQ(rawValue(EditorCommandName::revealBlock), QStringLiteral("revealBlock"));
    EXPECT_EQ(rawValue(EditorCommandName::focusEditor), QStringLiteral("focusEditor"));

    const nlohmann::json action = EditorSelectionAction{QStringLiteral("card"), QStringLiteral("Make card"), std::nullopt};
    EXPECT_EQ(action, (nlohmann::json{{"id", "card"}, {"label", "Make card"}}));
}

} // namespace
} // namespace tavrel
