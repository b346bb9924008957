#include "time/zoned_days.h"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

using namespace tavrel::engine;

namespace {

// Adds local days and writes the due instant as the scheduler does: whole seconds in the zone's offset.
std::string dueText(const char *from, const char *zoneName, std::uint32_t days)
{
    const auto parsedFrom = parseRfc3339(from);
    if (!std::holds_alternative<Timestamp>(parsedFrom))
        return "unparsable";
    const date::time_zone *zone = findZone(zoneName);
    if (zone == nullptr)
        return "unknown zone";
    const auto result = addLocalCalendarDays(*zone, std::get<Timestamp>(parsedFrom).instant, days);
    if (const auto *error = std::get_if<LocalDaysError>(&result))
        return *error == LocalDaysError::Overflow ? "overflow" : "unresolvable";
    const Timestamp &due = std::get<Timestamp>(result);
    return formatRfc3339(due.instant, due.offsetSeconds, FractionDigits::None).value_or("unwritable");
}

// What the zone database says on its own: the wall-clock time `days` local days on, or one hour later when
// a forward change skips it; the earlier of two when it occurs twice.
std::optional<Timestamp> reference(const date::time_zone &zone, std::int64_t fromSeconds, std::uint32_t days)
{
    const date::local_seconds local = zone.to_local(date::sys_seconds{std::chrono::seconds{fromSeconds}});
    const date::local_days day = date::floor<date::days>(local);
    for (const date::local_seconds target : {day + date::days{days} + (local - day),
                                             day + date::days{days} + (local - day) + std::chrono::hours{1}}) {
        const date::local_info info = zone.get_info(target);
        if (info.result != date::local_info::nonexistent)
            return Timestamp{Instant{(target.time_since_epoch() - info.first.offset).count(), 0},
                             static_cast<std::int32_t>(info.first.offset.count())};
    }
    return std::nullopt;
}

} // namespace

TEST(ZonedDays, AddsCalendarDaysAtTheSameWallClockTime)
{
    struct Case {
        const char *from;
        const char *zone;
        std::uint32_t days;
        const char *due;
    };
    const Case cases[] = {
        {"2024-01-10T14:00:00Z", "America/New_York", 3, "2024-01-13T09:00:00-05:00"},
        {"2024-01-10T14:00:00Z", "America/New_York", 0, "2024-01-10T09:00:00-05:00"},
        {"2024-01-10T23:30:00+00:00", "Asia/Tokyo", 1, "2024-01-12T08:30:00+09:00"},
        {"2024-01-10T14:00:00.987654321Z", "UTC", 1, "2024-01-11T14:00:00Z"},
        {"2024-01-10T14:00:00Z", "Europe/London", 1, "2024-01-11T14:00:00Z"},
        // Spring forward: 02:30 does not exist on 31 March, so the wall-clock time moves one hour on.
        {"2024-03-30T02:30:00+01:00", "Europe/Berlin", 1, "2024-03-31T03:30:00+02:00"},
        // Across the spring change an existing time keeps its wall-clock reading (23 hours later).
        {"2024-03-30T12:00:00+01:00", "Europe/Berlin", 1, "2024-03-31T12:00:00+02:00"},
        // Fall back: 02:30 occurs twice on 27 October; the earlier one is taken.
        {"2024-10-26T02:30:00+02:00", "Europe/Berlin", 1, "2024-10-27T02:30:00+02:00"},
        // Zero days from the second occurrence of the repeated hour gives the first occurrence.
        {"2024-10-27T02:30:00+01:00", "Europe/Berlin", 0, "2024-10-27T02:30:00+02:00"},
        {"2024-03-09T02:30:00-05:00", "America/New_York", 1, "2024-03-10T03:30:00-04:00"},
        {"2024-11-02T01:30:00-04:00", "America/New_York", 1, "2024-11-03T01:30:00-04:00"},
        // A link name of the database is a valid zone name.
        {"2024-01-10T14:00:00Z", "US/Eastern", 3, "2024-01-13T09:00:00-05:00"},
        {"9999-12-30T12:00:00Z", "UTC", 1, "9999-12-31T12:00:00Z"},
        {"9999-12-30T12:00:00Z", "UTC", 2, "overflow"},
        {"2024-01-10T14:00:00Z", "UTC", 4294967295u, "overflow"},
        {"2024-01-10T14:00:00Z", "Asia/Tokyo", 4294967295u, "overflow"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.zone + " +" + std::to_string(c.days));
        EXPECT_EQ(dueText(c.from, c.zone, c.days), c.due);
    }
}

TEST(ZonedDays, FindsZonesOnlyByTheirExactName)
{
    EXPECT_NE(findZone("Europe/Berlin"), nullptr);
    EXPECT_NE(findZone("UTC"), nullptr);
    for (const char *name : {"europe/berlin", "EUROPE/BERLIN", "Europe/Berlin ", "", "Mars/Olympus_Mons",
                             "../../etc/passwd", "Europe/"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(findZone(name), nullptr);
    }
}

// The zone's last offset period is kept between calls: walking back and forth over daylight-saving changes,
// a skipped day and far dates must give what the zone database says for every call on its own.
TEST(ZonedDays, KeptOffsetPeriodAgreesWithTheDatabaseAcrossChanges)
{
    const std::uint32_t dayCounts[] = {0, 1, 2, 3, 30, 45, 180, 200, 364, 365, 3650};
    for (const char *name : {"Europe/Berlin", "America/Sao_Paulo", "Pacific/Apia", "Australia/Lord_Howe", "UTC"}) {
        SCOPED_TRACE(name);
        const date::time_zone *zone = findZone(name);
        ASSERT_NE(zone, nullptr);
        // 2011-03-01 to 2013-03-01 in steps of 7 h 13 min, so every hour of the day and both changes are met.
        for (std::int64_t from = 1298937600; from < 1362096000; from += 7 * 3600 + 13 * 60) {
            for (const std::uint32_t days : dayCounts) {
                const auto result = addLocalCalendarDays(*zone, Instant{from, 0}, days);
                const std::optional<Timestamp> expected = reference(*zone, from, days);
                ASSERT_EQ(std::holds_alternative<Timestamp>(result), expected.has_value()) << from << " + " << days;
                if (expected) {
                    ASSERT_EQ(std::get<Timestamp>(result), *expected) << from << " + " << days;
                }
            }
        }
    }
}

// Kept periods of several zones, met in no particular order: a due date across a daylight-saving change from its
// review, another zone in between, instants before and after, each must agree with the database alone.
TEST(ZonedDays, KeptOffsetPeriodsOfSeveralZonesAgreeWithTheDatabase)
{
    std::vector<const date::time_zone *> zones;
    for (const char *name : {"Europe/Berlin", "America/Sao_Paulo", "Pacific/Apia", "Australia/Lord_Howe", "UTC",
                             "America/New_York"}) {
        zones.push_back(findZone(name));
        ASSERT_NE(zones.back(), nullptr) << name;
    }
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    const auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int i = 0; i < 20000; ++i) {
        const date::time_zone &zone = *zones[next() % 2 == 0 ? 0 : next() % zones.size()];
        // 2010 to 2014, so Apia's skipped day and every change of the others lie inside.
        const std::int64_t from = 1262304000 + static_cast<std::int64_t>(next() % (4 * 365 * 86400ull));
        const std::uint32_t days = static_cast<std::uint32_t>(next() % 400);
        const auto result = addLocalCalendarDays(zone, Instant{from, 0}, days);
        const std::optional<Timestamp> expected = reference(zone, from, days);
        ASSERT_EQ(std::holds_alternative<Timestamp>(result), expected.has_value())
            << zone.name() << " " << from << " + " << days;
        if (expected) {
            ASSERT_EQ(std::get<Timestamp>(result), *expected) << zone.name() << " " << from << " + " << days;
        }
    }
}

// The last zone is kept by its name's bytes: a name that differs in any byte, or only in length, must never be
// answered with the kept zone.
TEST(ZonedDays, KeptZoneAnswersOnlyForItsOwnName)
{
    const std::string names[] = {"Europe/Berlin", "Europe/London", "Europe/Berlim", "Xurope/Berlin", "Europe/Berli",
                                 std::string("Europe/Berlin\0", 14), "UTC", "UCT", "GMT", "utc", "Eire", "Egypt",
                                 "Egyqt", "Etc/UTC", "Etc/UTD", "Etc/Zulu", "Etc/Zulx", "America/Sao_Paulo",
                                 "America/Sao_Paula",
                                 "Asia/Tokyo", "America/Argentina/ComodRivadavia", "America/Argentina/ComodRivadavib",
                                 std::string(64, 'A'), "America/Argentina/" + std::string(60, 'x'), ""};
    const auto expectedZone = [](const std::string &name) -> const date::time_zone * {
        try {
            return date::locate_zone(name);
        } catch (const std::exception &) {
            return nullptr;
        }
    };
    std::uint64_t seed = 0xD1B54A32D192ED03ull;
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const std::string &name = names[(seed >> 33) % std::size(names)];
        ASSERT_EQ(findZone(name), expectedZone(name)) << '"' << name << '"';
    }
}
