/*
 * These tests hold two shortcuts for classifying states to the general code they stand in for. One
 * writes the request directly as text and must give the same bytes, or the same error, as building
 * a JSON tree and encoding that. The other reads the engine's plain reply without a tree and must
 * either agree with the shared decoder or decline. In each test the general route provides the
 * expected answer, so the tables list inputs chosen for their difficulty.
 */
#include "Engine/BridgedLearningEngine.h"
#include "Engine/ClassifyStatesRequest.h"
#include "Engine/EngineEnvelope.h"
#include "Foundation/DecodingError.h"
#include "Foundation/FieldCoding.h"
#include "Foundation/QtJson.h"
#include "Foundation/TextEnumJson.h"
#include "Library/ReviewState.h"
#include "TestValues.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace tavrel;
using tavrel::testing::kReferenceNow;

namespace {

// What the shared coders send for the request's tree: the form the text writer must match byte for byte.
std::string classifyRequestTreeText(const ClassifyStatesRequest &request)
{
    return ContractCoders::text(fieldcoding::encodeFields(request));
}

// Fixes the time and leaves retention and parameters at their defaults; the tests then set these
// from their own rows.
ClassifyStatesRequest classifyRequestOf(const std::vector<SchedulerState> &states)
{
    ClassifyStatesRequest request;
    request.states = states;
    request.now = kReferenceNow;
    return request;
}

// Either date may be left out, and the payload may be any JSON value and not just an object, so
// that the writer can be tried with states that the engine would not produce.
SchedulerState classifyTestState(std::optional<QDateTime> due, std::optional<QDateTime> last, JSONValue payload)
{
    SchedulerState state;
    state.scheduler = SchedulerDescriptor::fsrs6();
    state.dueAt = std::move(due);
    state.lastReviewedAt = std::move(last);
    state.payload = std::move(payload);
    return state;
}

QDateTime classifyUtc(int year, int month, int day, int hour, int minute, int second, int ms)
{
    return {QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC};
}

// Payloads that stress the text form: numbers where shortest round-trip printing differs between
// libraries, every kind of escape, text outside the BMP, and keys whose UTF-16 order is not their
// byte order.
JSONValue oddPayload()
{
    using J = JSONValue;
    // The numbers include the largest finite double, the smallest one above zero, a zero with a
    // sign, and both ends of the 64-bit integers. The emoji key starts with the unit D83D in
    // UTF-16, below E000 and FFFD, but with the byte F0 in UTF-8, above their EE and EF, so a
    // writer that sorts by the wrong order changes the text. The long entries sit around 64 units:
    // 63 letters and a quote, a key of exactly 64, and values of 65 and 100.
    return J::object({
        {QStringLiteral("stability"), J::number(0.1)},
        {QStringLiteral("huge"), J::number(1.7976931348623157e308)},
        {QStringLiteral("tiny"), J::number(4.9406564584124654e-324)},
        {QStringLiteral("negativeZero"), J::number(-0.0)},
        {QStringLiteral("wholeDouble"), J::number(1e16)},
        {QStringLiteral("wholeSmall"), J::number(3.0)},
        {QStringLiteral("exponent"), J::number(1.5e-7)},
        {QStringLiteral("intMin"), J::integer(std::numeric_limits<std::int64_t>::min())},
        {QStringLiteral("intMax"), J::integer(std::numeric_limits<std::int64_t>::max())},
        {QStringLiteral("flags"), J::array({J::boolean(true), J::boolean(false), J::null(), J::array({}), J::object({})})},
        {QStringLiteral("escapes"), J::string(QString::fromUtf16(u"q\" b\\ /\b\f\n\r\t \u0001\u001f\u007f end"))},
        {QStringLiteral("nul"), J::string(QString(QChar(0)) + QStringLiteral("after"))},
        {QStringLiteral("unicode"), J::string(QString::fromUtf16(u"Zoë 学习 \U0001F600 \uFFFD"))},
        {QString::fromUtf16(u"\U0001F600key"), J::integer(1)}, // sorts after U+FFFD in bytes, before it in UTF-16
        {QString::fromUtf16(u"\uFFFDkey"), J::integer(2)},
        {QString::fromUtf16(u"\uE000key"), J::integer(3)},
        {QString::fromUtf16(u"Ωkey"), J::object({{QStringLiteral("b"), J::integer(1)}, {QStringLiteral("a"), J::string({})}})},
        {QString(), J::string(QStringLiteral("empty key"))},
        // Around the length up to which plain text is copied unit by unit.
        {QStringLiteral("longPlain"), J::string(QString(100, QLatin1Char('p')))},
        {QStringLiteral("quoteLast"), J::string(QString(63, QLatin1Char('q')) + QLatin1Char('"'))},
        {QString(64, QLatin1Char('k')), J::string(QString(65, QLatin1Char('k')))},
    });
}

// Compares the direct text with the tree's text for states from the engine, from older forms and
// made by hand.
TEST(ClassifyStatesRequestText, WritesTheTreeFormsBytes)
{
    BridgedLearningEngine engine;
    SchedulerState fresh;
    fresh.scheduler = SchedulerDescriptor::fsrs6();
    // Scheduled by the real engine a week earlier, so the payload has the members and number forms
    // that the engine itself writes.
    const SchedulerState scheduled =
        engine.schedule(fresh, ReviewRating::good, kReferenceNow.addDays(-7), "UTC", 0.9, {}).state;
    const SchedulerState sm2 = SchedulerState::legacySM2(
        ReviewState::make(4, 10, 2.5, 1, kReferenceNow.addDays(-10), kReferenceNow));
    // A schema version and an algorithm version that differ from the other states show that the
    // writer passes both on as they are.
    SchedulerState unknownVersion = scheduled;
    unknownVersion.schemaVersion = 7;
    unknownVersion.scheduler = {SchedulerAlgorithmID::sm2, 99};
    const SchedulerState preserved = SchedulerState::preserving(*oddPayload().objectValue());

    const QTimeZone india(QByteArrayLiteral("Asia/Kolkata"));
    // The last three members have defaults, so a row that names only its states gets the reference
    // time, a retention of 0.9 and no parameters.
    const struct Case {
        const char *name;
        std::vector<SchedulerState> states;
        QDateTime now = kReferenceNow;
        double retention = 0.9;
        std::vector<double> parameters{};
    } cases[] = {
        {"no states", {}},
        {"engine-made FSRS and legacy SM-2", {scheduled, sm2, SchedulerState::legacySM2(ReviewState::newState())}},
        {"absent dates", {classifyTestState(std::nullopt, std::nullopt, JSONValue::object({}))}},
        {"first and last four-digit years",
         {classifyTestState(classifyUtc(1, 1, 1, 0, 0, 0, 0), classifyUtc(9999, 12, 31, 23, 59, 59, 999), JSONValue::object({}))},
         classifyUtc(1969, 12, 31, 23, 59, 59, 999)},
        {"years Qt writes differently",
         {classifyTestState(classifyUtc(10000, 1, 1, 0, 0, 0, 1), QDateTime(QDate(-1, 3, 1), QTime(1, 2, 3), Qt::UTC),
                            JSONValue::object({})),
          classifyTestState(QDateTime(), std::nullopt, JSONValue::object({}))}},
        {"instants in other offsets and zones",
         {classifyTestState(QDateTime(QDate(2026, 1, 1), QTime(2, 0, 0, 5), Qt::OffsetFromUTC, 5 * 3600),
                            QDateTime(QDate(2025, 12, 31), QTime(23, 30), india), JSONValue::object({}))},
         QDateTime(QDate(2026, 3, 29), QTime(1, 59, 59, 999), QTimeZone(QByteArrayLiteral("Europe/Berlin")))},
        {"odd payload, odd versions, a preserved state", {classifyTestState(kReferenceNow, std::nullopt, oddPayload()), unknownVersion, preserved}},
        {"non-object payload", {classifyTestState(std::nullopt, kReferenceNow, JSONValue::array({JSONValue::number(2.5)}))}},
        {"extreme request numbers", {sm2}, kReferenceNow, 1e-300, {0.0, -1.25, 1e21, 0.2120, 1.2931, 2.3065, 8.2956}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClassifyStatesRequest request = classifyRequestOf(c.states);
        request.now = c.now;
        request.desiredRetention = c.retention;
        request.fsrsParameters = c.parameters;
        // The whole text is compared, so a difference in member order, number form or escaping
        // fails here even where both texts mean the same JSON.
        EXPECT_EQ(classifyStatesRequestText(request), classifyRequestTreeText(request));
    }
}

// Input that the tree form cannot encode must be refused by the direct writer as well, and with
// the same message, so a caller cannot tell which of the two was used.
TEST(ClassifyStatesRequestText, RefusesWhatTheTreeFormRefuses)
{
    using J = JSONValue;
    // D83D opens a surrogate pair, but an ordinary letter follows it, so the text has no valid
    // UTF-8 form.
    const QString loneSurrogate = QString(QChar(0xD83D)) + QStringLiteral("x");
    const struct Case {
        const char *name;
        JSONValue payload;
        double retention = 0.9;
        std::vector<double> parameters{};
    } cases[] = {
        {"NaN in the payload", J::object({{QStringLiteral("stability"), J::number(std::nan(""))}})},
        {"infinity deep in the payload", J::array({J::object({{QStringLiteral("x"), J::number(-INFINITY)}})})},
        {"unpaired surrogate in a text", J::object({{QStringLiteral("note"), J::string(loneSurrogate)}})},
        {"unpaired surrogate at a text's end", J::string(QString(QChar(0xD800)))},
        {"unpaired low surrogate in a key", J::object({{QString(QChar(0xDC00)), J::integer(1)}})},
        {"NaN retention", J::object({}), std::nan("")},
        {"infinite parameter", J::object({}), 0.9, {1.0, INFINITY}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SchedulerState> states{classifyTestState(kReferenceNow, std::nullopt, c.payload)};
        ClassifyStatesRequest request = classifyRequestOf(states);
        request.desiredRetention = c.retention;
        request.fsrsParameters = c.parameters;
        // Stays empty if the tree form throws nothing, and the check after the call then fails.
        // This guards against a row that no longer holds anything to refuse.
        std::string treeError;
        try {
            (void)classifyRequestTreeText(request);
        } catch (const EncodingError &error) {
            treeError = error.what();
        }
        EXPECT_FALSE(treeError.empty());
        try {
            (void)classifyStatesRequestText(request);
            // Reached only when the direct writer accepted the input, which is a failure even
            // though no exception shows it.
            ADD_FAILURE() << "written";
        } catch (const EncodingError &error) {
            EXPECT_EQ(error.what(), treeError);
        }
    }
}

// The engine's own form of an answer is read without a tree, and read as the shared decoder reads it;
// every other text is left to the shared decoder, which gives its figures or its error.
TEST(ClassifyStatesReply, ReadsOnlyTheEnginesOwnFormAndAsTheSharedDecoderDoes)
{
    using S = CardStatus;
    // An absent list means that the reader declined, which differs from a list with no statuses:
    // the row with an empty array expects the latter.
    struct Case {
        const char *name;
        std::string reply;
        std::optional<std::vector<CardStatus>> read;
    };
    // Head and tail enclose the status array in the compact form, without spaces and with a null
    // error. A row may change one of the parts, or leave off the tail to cut the reply short.
    const std::string head = R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"statuses":)";
    const std::string tail = R"(},"error":null})";
    // Several declined rows are valid JSON that the shared decoder could read, such as the one
    // with a space after the comma or "new" spelled with an escape. Declining them costs only the
    // slower route, while a wrong reading would give wrong statuses. "newer" shows that a match on
    // the first letters is not enough, and the space after the final brace that the reply has to
    // end there.
    const Case cases[] = {
        {"every status", head + R"(["new","failed","inProcess","mastered","new"])" + tail,
         std::vector<S>{S::new_, S::failed, S::inProcess, S::mastered, S::new_}},
        {"none", head + "[]" + tail, std::vector<S>{}},
        {"another version", R"({"schemaVersion":0,"engineVersion":"9.9 beta","result":{"statuses":["new"]},"error":null})",
         std::vector<S>{S::new_}},
        {"unknown status", head + R"(["new","retired"])" + tail, std::nullopt},
        {"status that starts like a known one", head + R"(["newer"])" + tail, std::nullopt},
        {"escaped status", head + "[\"ne\\u0077\"]" + tail, std::nullopt},
        {"spaces", head + R"(["new", "failed"])" + tail, std::nullopt},
        {"trailing comma", head + R"(["new",])" + tail, std::nullopt},
        {"leading zero in the version", R"({"schemaVersion":01,"engineVersion":"0.1.0","result":{"statuses":[]},"error":null})",
         std::nullopt},
        {"negative version", R"({"schemaVersion":-1,"engineVersion":"0.1.0","result":{"statuses":[]},"error":null})",
         std::nullopt},
        {"backslash in the engine version", R"({"schemaVersion":1,"engineVersion":"0.\1","result":{"statuses":[]},"error":null})",
         std::nullopt},
        {"an error", R"({"schemaVersion":1,"engineVersion":"0.1.0","result":null,"error":{"code":"unsupportedVersion","message":"no"}})",
         std::nullopt},
        {"another member", head + R"(["new"],"extra":1)" + tail, std::nullopt},
        {"text after the object", head + R"(["new"])" + tail + " ", std::nullopt},
        {"cut short", head + R"(["new")", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::vector<CardStatus>> read = readPlainClassifyStatesReply(c.reply);
        EXPECT_EQ(read, c.read);
        // For a declined reply there is nothing to compare, and some of these are not even valid
        // JSON, so the shared decoder is not asked.
        if (!read)
            continue;
        const EngineEnvelope envelope = decodeEngineEnvelope(c.reply);
        ASSERT_TRUE(envelope.result);
        EXPECT_FALSE(envelope.error);
        std::vector<CardStatus> decoded;
        // Decodes each status by the general route, in order, so that both the values and their
        // sequence are compared.
        for (const auto &status : envelope.result->at("statuses"))
            decoded.push_back(textEnumValue<CardStatus>(status, "statuses"));
        EXPECT_EQ(decoded, *read);
    }
}

} // namespace
