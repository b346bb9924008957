/*
 * Checks that the release, sync and persistence coders each write instants in their own form: RFC
 * 3339 text with milliseconds for the first two, seconds from a reference date for the third.
 * Stamped is a small record with its own to_json and from_json, and JSONInstantPaths tells the
 * coders which of its members are instants. The same value can therefore go through different
 * coders, and reading with the wrong one must fail.
 */
#include "Foundation/DecodingError.h"
#include "Foundation/JSONCoding.h"
#include "Foundation/PersistenceJSON.h"
#include "Foundation/QtJson.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "Study/ReviewRecords.h"
#include "Sync/Protocol/SyncJSON.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace {

// A record whose to_json writes instants in the neutral form, with one nested list of them.
struct Stamped {
    QDateTime at;
    std::vector<QDateTime> seen;
    QString note;
    friend bool operator==(const Stamped &, const Stamped &) = default;
};

// Built aside and handed over whole: a refused value must leave nothing half-written behind.
void to_json(nlohmann::json &json, const Stamped &value)
{
    auto object = nlohmann::json::object();
    object["at"] = value.at;
    // Starting from an array makes an empty list come out as an empty array instead of null.
    object["seen"] = nlohmann::json::array();
    for (const auto &instant : value.seen)
        object["seen"].push_back(instant);
    object["note"] = value.note;
    json = std::move(object);
}

void from_json(const nlohmann::json &json, Stamped &value)
{
    value.at = json.at("at").get<QDateTime>();
    // The target may already hold instants, and the loop below only appends.
    value.seen.clear();
    for (const auto &element : json.at("seen"))
        value.seen.push_back(element.get<QDateTime>());
    value.note = json.at("note").get<QString>();
}

} // namespace

// Names the members to be treated as instants; the star stands for each element of seen. The note
// is not listed, so it stays text even when it looks like a timestamp. A new instant member must
// be added here, and the array size with it.
template <>
struct tavrel::JSONInstantPaths<Stamped> {
    static std::span<const std::string_view> paths()
    {
        static constexpr std::array<std::string_view, 2> members{"at", "seen.*"};
        return members;
    }
};

using namespace tavrel;

namespace {

QDateTime utc(qint64 milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

const qint64 march1 = 1'772'352'930'250; // 2026-03-01T08:15:30.250Z

TEST(JSONCodersTest, ReleaseCoderWritesMillisecondsAndSortedKeysInAnyZone)
{
    ReviewEvent event;
    event.id = QUuid(QStringLiteral("5E1B6C2A-0B7F-4E57-9D6A-3C2F1B0A9E88"));
    event.memoryUnitID = QUuid(QStringLiteral("6A0D1E3B-2C4F-4A5B-8C7D-9E0F1A2B3C4D"));
    for (const char *zone : {"UTC", "Asia/Tokyo", "America/St_Johns"}) {
        SCOPED_TRACE(zone);
        // The instant stays the same and only the zone changes: in Tokyo it reads 17:15:30, yet
        // the text must still say 08:15:30Z.
        event.occurredAt = utc(march1).toTimeZone(QTimeZone(zone));
        const std::string text = ReleaseContractJSON::makeEncoder().encode(event);
        EXPECT_NE(text.find("\"occurredAt\":\"2026-03-01T08:15:30.250Z\""), std::string::npos) << text;
        // The ordered variant keeps keys as they stand in the text; plain nlohmann::json would
        // sort them itself and the check below could not fail.
        const auto parsed = nlohmann::ordered_json::parse(text);
        std::vector<std::string> keys;
        for (const auto &[key, value] : parsed.items())
            keys.push_back(key);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        EXPECT_EQ(ReleaseContractJSON::makeDecoder().decode<ReviewEvent>(text).occurredAt, utc(march1));
    }
}

TEST(JSONCodersTest, InstantsReadWithOrWithoutAFractionAndRefuseOtherText)
{
    // A fraction is read as a decimal, so .25 means 250 ms, not 25; without one the instant is 250
    // ms earlier than march1. A date without a time is refused.
    const struct {
        const char *text;
        std::optional<qint64> millis;
    } cases[] = {
        {"2026-03-01T08:15:30.250Z", march1},
        {"2026-03-01T08:15:30Z", march1 - 250},
        {"2026-03-01T08:15:30.25Z", march1},
        {"2026-03-01", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const nlohmann::json text = c.text;
        if (c.millis) {
            EXPECT_EQ(decodeInstant(text, SyncJSON::instantForm, "at"), utc(*c.millis));
        } else {
            try {
                (void)decodeInstant(text, ReleaseContractJSON::instantForm, "at");
                ADD_FAILURE() << "read";
            } catch (const DecodingError &e) {
                EXPECT_EQ(e.description(), std::string("Expected an RFC3339 timestamp, got ") + c.text);
            }
        }
    }
    // Each form accepts only its own JSON type: a number is no RFC 3339 text, and text is no count
    // of seconds.
    EXPECT_THROW((void)decodeInstant(nlohmann::json(12.5), JSONInstantForm::rfc3339, "at"), DecodingError);
    EXPECT_THROW((void)decodeInstant(nlohmann::json("x"), JSONInstantForm::referenceDateSeconds, "at"), DecodingError);
}

TEST(JSONCodersTest, ThePersistenceCoderWritesTheDeclaredInstantsAsReferenceSeconds)
{
    // The reference date itself is 0, 1500 ms after it is 1.5, and earlier instants are negative.
    const struct {
        qint64 millis;
        double seconds;
    } instants[] = {{referenceDateUnixSeconds * 1000, 0.0},
                    {referenceDateUnixSeconds * 1000 + 1500, 1.5},
                    {referenceDateUnixSeconds * 1000 - 1000, -1.0},
                    {march1, double(march1 - referenceDateUnixSeconds * 1000) / 1000.0}};
    for (const auto &c : instants) {
        EXPECT_EQ(encodeInstant(utc(c.millis), PersistenceJSON::instantForm), nlohmann::json(c.seconds));
        EXPECT_EQ(decodeInstant(nlohmann::json(c.seconds), PersistenceJSON::instantForm, "at"), utc(c.millis));
    }

    // One record, written by each coder in the coder's own form.
    const Stamped value{utc(march1), {utc(referenceDateUnixSeconds * 1000 + 1500)}, QStringLiteral("2026-03-01T08:15:30.250Z")};
    const auto persisted = nlohmann::json::parse(PersistenceJSON::encoder().encode(value));
    EXPECT_TRUE(persisted["at"].is_number_float());
    EXPECT_EQ(persisted["seen"][0], 1.5);
    EXPECT_EQ(persisted["note"], "2026-03-01T08:15:30.250Z"); // a text that looks like an instant stays text
    const auto synced = nlohmann::json::parse(SyncJSON::encoder().encode(value));
    EXPECT_EQ(synced["at"], "2026-03-01T08:15:30.250Z");

    EXPECT_EQ(PersistenceJSON::decoder().decode<Stamped>(PersistenceJSON::encoder().encode(value)), value);
    EXPECT_EQ(SyncJSON::decoder().decode<Stamped>(SyncJSON::encoder().encode(value)), value);
    // The sync coder wrote text where the persistence decoder expects seconds, so the mix-up
    // throws instead of yielding a wrong time.
    EXPECT_THROW((void)PersistenceJSON::decoder().decode<Stamped>(SyncJSON::encoder().encode(value)), DecodingError);
}

TEST(JSONCodersTest, EveryCoderRefusesNonFiniteNumbersAndBrokenText)
{
    const nlohmann::json nonFinite = {{"x", std::numeric_limits<double>::quiet_NaN()}};
    EXPECT_THROW((void)ReleaseContractJSON::makeEncoder().encode(nonFinite), EncodingError);
    EXPECT_THROW((void)SyncJSON::encoder().encode(nonFinite), EncodingError);
    EXPECT_THROW((void)PersistenceJSON::encoder().encode(nonFinite), EncodingError);
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte.
    const nlohmann::json badBytes = {{"x", std::string("\xC3\x28")}};
    EXPECT_THROW((void)SyncJSON::encoder().encode(badBytes), EncodingError);

    // Here the broken text starts as a QString, which can hold a lone surrogate although UTF-8
    // cannot express it.
    const Stamped lone{utc(march1), {}, QString(QChar(0xD800))};
    EXPECT_THROW((void)SyncJSON::encoder().encode(lone), EncodingError);
    EXPECT_THROW((void)PersistenceJSON::encoder().encode(lone), EncodingError);
}

} // namespace
