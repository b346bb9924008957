#pragma once

// The records of decks that authors publish to a shared catalogue and that users install: the
// published deck, one published version of it, its catalogue listing and an installation into a
// local deck. Plain values with equality, hashing and one JSON form each, written with the release
// contract's coders: keys sorted, identifier keys ending in "ID", UUIDs in upper case, instants in
// UTC with milliseconds, absent optionals left out (null reads as absent). Nothing checks a value
// beyond its JSON type, and no record refers to another by more than its id. Only installations
// arrive on this device, through sync; nothing here creates any of them.

#include "Foundation/CodingField.h"
#include "Foundation/TextEnum.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tavrel {

// The review state of a listing; the raw text is the case name.
enum class ListingModerationState { draft, approved, rejected };

template <>
inline std::span<const ListingModerationState> allCases<ListingModerationState>()
{
    static constexpr std::array values{ListingModerationState::draft, ListingModerationState::approved,
                                       ListingModerationState::rejected};
    return values;
}

[[nodiscard]] QString rawValue(ListingModerationState state);

// Whether a listing is listed publicly; independent of its moderation state.
enum class ListingVisibility { hidden, publicListing };

template <>
inline std::span<const ListingVisibility> allCases<ListingVisibility>()
{
    static constexpr std::array values{ListingVisibility::hidden, ListingVisibility::publicListing};
    return values;
}

[[nodiscard]] QString rawValue(ListingVisibility visibility);

struct PublishedDeck {
    std::int64_t schemaVersion = 1;
    QUuid id;
    QUuid authoringDeckID;
    std::optional<QUuid> currentVersionID{};

    friend bool operator==(const PublishedDeck &, const PublishedDeck &) = default;

    using S = PublishedDeck;
    static constexpr std::tuple codingFields{CodingField{"schemaVersion", &S::schemaVersion},
                                             CodingField{"id", &S::id},
                                             CodingField{"authoringDeckID", &S::authoringDeckID},
                                             CodingField{"currentVersionID", &S::currentVersionID}};
};

struct PublishedDeckVersion {
    std::int64_t schemaVersion = 1;
    QUuid id;
    QUuid publishedDeckID;
    std::int64_t version = 0;
    QString contentChecksum; // opaque
    std::int64_t cardCount = 0;
    QDateTime publishedAt;

    friend bool operator==(const PublishedDeckVersion &, const PublishedDeckVersion &) = default;

    using S = PublishedDeckVersion;
    static constexpr std::tuple codingFields{CodingField{"schemaVersion", &S::schemaVersion},
                                             CodingField{"id", &S::id},
                                             CodingField{"publishedDeckID", &S::publishedDeckID},
                                             CodingField{"version", &S::version},
                                             CodingField{"contentChecksum", &S::contentChecksum},
                                             CodingField{"cardCount", &S::cardCount},
                                             CodingField{"publishedAt", &S::publishedAt}};
};

struct StoreListing {
    std::int64_t schemaVersion = 1;
    QUuid id;
    QUuid publishedDeckID;
    QString title;
    QString description;
    QString category; // free text
    std::optional<QUuid> coverAssetID{};
    QString authorName;
    std::optional<QString> sourceLanguage{};
    std::optional<QString> targetLanguage{};
    ListingModerationState moderationState = ListingModerationState::draft;
    ListingVisibility visibility = ListingVisibility::hidden;

    friend bool operator==(const StoreListing &, const StoreListing &) = default;

    using S = StoreListing;
    static constexpr std::tuple codingFields{CodingField{"schemaVersion", &S::schemaVersion},
                                             CodingField{"id", &S::id},
                                             CodingField{"publishedDeckID", &S::publishedDeckID},
                                             CodingField{"title", &S::title},
                                             CodingField{"description", &S::description},
                                             CodingField{"category", &S::category},
                                             CodingField{"coverAssetID", &S::coverAssetID},
                                             CodingField{"authorName", &S::authorName},
                                             CodingField{"sourceLanguage", &S::sourceLanguage},
                                             CodingField{"targetLanguage", &S::targetLanguage},
                                             CodingField{"moderationState", &S::moderationState},
                                             CodingField{"visibility", &S::visibility}};
};

struct DeckInstallation {
    std::int64_t schemaVersion = 1;
    QUuid id;
    QUuid listingID;
    QUuid publishedVersionID;
    QUuid localDeckID;
    QDateTime installedAt;
    QList<QUuid> locallyModifiedCardIDs; // in stored order; the order counts for equality

    friend bool operator==(const DeckInstallation &, const DeckInstallation &) = default;

    using S = DeckInstallation;
    static constexpr std::tuple codingFields{CodingField{"schemaVersion", &S::schemaVersion},
                                             CodingField{"id", &S::id},
                                             CodingField{"listingID", &S::listingID},
                                             CodingField{"publishedVersionID", &S::publishedVersionID},
                                             CodingField{"localDeckID", &S::localDeckID},
                                             CodingField{"installedAt", &S::installedAt},
                                             CodingField{"locallyModifiedCardIDs", &S::locallyModifiedCardIDs}};
};

[[nodiscard]] std::size_t qHash(const PublishedDeck &record, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const PublishedDeckVersion &record, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const StoreListing &record, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const DeckInstallation &record, std::size_t seed = 0) noexcept;

void to_json(nlohmann::json &json, const PublishedDeck &value);
void from_json(const nlohmann::json &json, PublishedDeck &value);
void to_json(nlohmann::json &json, const PublishedDeckVersion &value);
void from_json(const nlohmann::json &json, PublishedDeckVersion &value);
void to_json(nlohmann::json &json, const StoreListing &value);
void from_json(const nlohmann::json &json, StoreListing &value);
void to_json(nlohmann::json &json, const DeckInstallation &value);
void from_json(const nlohmann::json &json, DeckInstallation &value);

} // namespace tavrel
