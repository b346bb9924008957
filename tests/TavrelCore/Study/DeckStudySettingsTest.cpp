/*
 * Pins the JSON form, the value limits and the display texts of the deck study settings, and the
 * name handling of the local preferences. Decoding and normalising are separate steps: reading
 * JSON insists on present keys and right types but keeps odd values as they are, and normalized()
 * returns a copy brought within the limits. The tests therefore check the two apart and also check
 * that normalising twice changes nothing further.
 */
#include "Foundation/DecodingError.h"
#include "Study/DeckStudySettings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tavrel;

TEST(DeckStudySettings, DefaultEncoding)
{
    const nlohmann::json encoded = DeckStudySettings::defaultValue();
    // JSON objects compare by content, so the order of keys in this text does not matter.
    EXPECT_EQ(encoded, nlohmann::json::parse(R"({"cardsPerSession":20,"reviewMode":"spacedRepetition",
        "fontSize":"medium","autoFlipSeconds":0,"orientation":"questionFirst","shuffleCards":false,
        "showAnswerPreview":true,"theme":"system"})"));
    EXPECT_EQ(encoded.get<DeckStudySettings>(), DeckStudySettings::defaultValue());
}

TEST(DeckStudySettings, Normalisation)
{
    // Pairs of given and expected values. The count is clamped to 5 through 100, so 4 and -9
    // become 5 and 101 becomes 100.
    const std::pair<std::int64_t, std::int64_t> cards[] = {{4, 5}, {5, 5}, {100, 100}, {101, 100}, {-9, 5}};
    // Flip delays are not clamped but matched against fixed steps. A value that is no step turns
    // the feature off: 4 becomes 0, not 3 or 5, and 60 becomes 0, not 30.
    const std::pair<std::int64_t, std::int64_t> flips[] = {{0, 0},  {3, 3},  {5, 5},  {10, 10}, {15, 15},
                                                           {30, 30}, {4, 0}, {-5, 0}, {60, 0}};
    // Each field set here differs from its default, so a normalisation that reset one of them to
    // the default would be noticed.
    DeckStudySettings custom;
    custom.reviewMode = DeckStudySettings::ReviewMode::cram;
    custom.fontSize = DeckStudySettings::FontSize::large;
    custom.orientation = DeckStudySettings::CardOrientation::answerFirst;
    custom.shuffleCards = true;
    custom.showAnswerPreview = false;
    custom.theme = DeckStudySettings::DeckTheme::forest;
    for (const auto &[given, expected] : cards) {
        SCOPED_TRACE(given);
        auto settings = custom;
        settings.cardsPerSession = given;
        const auto normalized = settings.normalized();
        EXPECT_EQ(normalized.cardsPerSession, expected);
        auto rest = normalized;
        // With the count put back, one comparison of the whole value shows that the other fields
        // came through unchanged.
        rest.cardsPerSession = custom.cardsPerSession;
        EXPECT_EQ(rest, custom);
        EXPECT_EQ(normalized.normalized(), normalized);
    }
    for (const auto &[given, expected] : flips) {
        SCOPED_TRACE(given);
        auto settings = custom;
        settings.autoFlipSeconds = given;
        EXPECT_EQ(settings.normalized().autoFlipSeconds, expected);
    }
}

TEST(DeckStudySettings, LabelsTitlesAndScales)
{
    DeckStudySettings settings;
    // The label does not normalise: 7 is no accepted step, yet gives "7s". Zero and negative
    // values read as "Off".
    const std::pair<std::int64_t, const char *> labels[] = {{0, "Off"}, {-1, "Off"}, {3, "3s"}, {10, "10s"}, {7, "7s"}};
    for (const auto &[seconds, label] : labels) {
        settings.autoFlipSeconds = seconds;
        EXPECT_EQ(settings.autoFlipLabel(), label);
    }
    using D = DeckStudySettings;
    EXPECT_EQ(title(D::ReviewMode::spacedRepetition), "Spaced Repetition");
    EXPECT_EQ(title(D::ReviewMode::cram), "Cram");
    EXPECT_EQ(title(D::ReviewMode::preview), "Preview");
    EXPECT_EQ(title(D::FontSize::small), "Small");
    EXPECT_EQ(title(D::CardOrientation::questionFirst), "Question First");
    EXPECT_EQ(title(D::CardOrientation::answerFirst), "Answer First");
    const char *themes[] = {"System", "Ocean", "Sunset", "Forest", "Graphite"};
    const char *themeRaw[] = {"system", "ocean", "sunset", "forest", "graphite"};
    // The loop runs over the themes, so both arrays need an entry for each theme in the order of
    // allCases.
    for (std::size_t i = 0; i < allCases<D::DeckTheme>().size(); ++i) {
        EXPECT_EQ(title(allCases<D::DeckTheme>()[i]), themes[i]);
        EXPECT_EQ(rawValue(allCases<D::DeckTheme>()[i]), themeRaw[i]);
    }
    EXPECT_EQ(textScale(D::FontSize::small), 0.9);
    EXPECT_EQ(textScale(D::FontSize::medium), 1.0);
    EXPECT_EQ(textScale(D::FontSize::large), 1.15);
    EXPECT_EQ(fromRawValue<D::FontSize>(u"huge"), std::nullopt);
    EXPECT_EQ(fromRawValue<D::ReviewMode>(u"cram"), D::ReviewMode::cram);
}

TEST(DeckStudySettings, StrictDecodingWithoutNormalising)
{
    // 500 is above the limit of 100 and 7 is no flip step, but decoding keeps both until
    // normalized() is called.
    auto json = nlohmann::json(DeckStudySettings::defaultValue());
    json["cardsPerSession"] = 500;
    json["autoFlipSeconds"] = 7;
    const auto decoded = json.get<DeckStudySettings>();
    EXPECT_EQ(decoded.cardsPerSession, 500);
    EXPECT_EQ(decoded.autoFlipSeconds, 7);

    // The first and last rows name the same key on purpose: the first stands for a missing key,
    // the last for a key that is present with null. Both must be refused.
    const std::vector<std::pair<const char *, nlohmann::json>> corruptions{
        {"theme", nullptr}, {"fontSize", "huge"}, {"shuffleCards", 0}, {"cardsPerSession", "20"}, {"theme", nullptr}};
    for (std::size_t i = 0; i < corruptions.size(); ++i) {
        SCOPED_TRACE(i);
        auto bad = nlohmann::json(DeckStudySettings::defaultValue());
        // Row 0 removes the key, so the value in that row is not used.
        if (i == 0)
            bad.erase(corruptions[i].first);
        else
            bad[corruptions[i].first] = corruptions[i].second;
        EXPECT_THROW((void)bad.get<DeckStudySettings>(), DecodingError);
    }
}

TEST(LocalPreferences, NormalisationAndResolvedName)
{
    const LocalPreferences padded{true, QStringLiteral("  Ada Lovelace \n")};
    // Construction keeps the padding; trimming happens in normalized() and, on its own, in
    // resolvedDisplayName(), which is called below on the padded value.
    EXPECT_EQ(padded.displayName, "  Ada Lovelace \n");
    const auto normalized = padded.normalized();
    EXPECT_EQ(normalized, (LocalPreferences{true, QStringLiteral("Ada Lovelace")}));
    EXPECT_EQ(normalized.normalized(), normalized);
    EXPECT_EQ(padded.resolvedDisplayName(), QStringLiteral("Ada Lovelace"));

    // A blank name has two outcomes: normalising yields an empty string, while resolving yields no
    // name, which callers can tell apart from a real one.
    const LocalPreferences blank{false, QStringLiteral("   ")};
    EXPECT_EQ(blank.normalized().displayName, "");
    EXPECT_EQ(blank.resolvedDisplayName(), std::nullopt);
    const auto decoded = nlohmann::json::parse(R"({"hasCompletedOnboarding":false,"displayName":"   "})")
                             .get<LocalPreferences>();
    // Equality with the blank value shows that decoding kept the three spaces.
    EXPECT_EQ(decoded, blank);
    EXPECT_EQ(LocalPreferences::defaultValue(), (LocalPreferences{false, QString()}));

    // Refuses first a missing flag, then a flag given as the string "yes" instead of a boolean.
    EXPECT_THROW((void)nlohmann::json::parse(R"({"displayName":"x"})").get<LocalPreferences>(), DecodingError);
    EXPECT_THROW((void)nlohmann::json::parse(R"({"hasCompletedOnboarding":"yes","displayName":"x"})")
                     .get<LocalPreferences>(),
                 DecodingError);
}
