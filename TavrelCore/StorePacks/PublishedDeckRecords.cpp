/*
 * Supplies the raw texts of the two listing enums, the hashes of the four records and their JSON
 * conversions. The hashes take in the same fields as the defaulted comparisons, so equal records
 * hash equally; each step's result seeds the next.
 */
#include "StorePacks/PublishedDeckRecords.h"

#include "Foundation/FieldCoding.h"

#include <QHashFunctions>

#include <nlohmann/json.hpp>

namespace tavrel {

QString rawValue(ListingModerationState state)
{
    // With no default label, a compiler can warn when a new case lacks its text.
    switch (state) {
    case ListingModerationState::draft: return QStringLiteral("draft");
    case ListingModerationState::approved: return QStringLiteral("approved");
    case ListingModerationState::rejected: return QStringLiteral("rejected");
    }
    // Reached just for a number outside the enum, which gives a null string.
    return {};
}

QString rawValue(ListingVisibility visibility)
{
    switch (visibility) {
    case ListingVisibility::hidden: return QStringLiteral("hidden");
    case ListingVisibility::publicListing: return QStringLiteral("publicListing");
    }
    return {};
}

namespace {

// An absent value hashes apart from every present one.
template <typename T>
std::size_t publishedHashOptional(const std::optional<T> &value, std::size_t seed) noexcept
{
    // The leading 1 or 0 is the marker: a present but empty string mixes in 1 and the string, an
    // absent one 0 alone.
    return value ? qHashMulti(seed, 1, *value) : qHashMulti(seed, 0);
}

} // namespace

std::size_t qHash(const PublishedDeck &record, std::size_t seed) noexcept
{
    seed = qHashMulti(seed, record.schemaVersion, record.id, record.authoringDeckID);
    return publishedHashOptional(record.currentVersionID, seed);
}

std::size_t qHash(const PublishedDeckVersion &record, std::size_t seed) noexcept
{
    return qHashMulti(seed, record.schemaVersion, record.id, record.publishedDeckID, record.version,
                      record.contentChecksum, record.cardCount, record.publishedAt);
}

std::size_t qHash(const StoreListing &record, std::size_t seed) noexcept
{
    seed = qHashMulti(seed, record.schemaVersion, record.id, record.publishedDeckID, record.title, record.description,
                      record.category, record.authorName, static_cast<int>(record.moderationState),
                      static_cast<int>(record.visibility));
    // The optionals are mixed in a fixed order, so a language set as source alone feeds different
    // input than the same one set as target alone.
    seed = publishedHashOptional(record.coverAssetID, seed);
    seed = publishedHashOptional(record.sourceLanguage, seed);
    return publishedHashOptional(record.targetLanguage, seed);
}

std::size_t qHash(const DeckInstallation &record, std::size_t seed) noexcept
{
    seed = qHashMulti(seed, record.schemaVersion, record.id, record.listingID, record.publishedVersionID,
                      record.localDeckID, record.installedAt, record.locallyModifiedCardIDs.size());
    // qHashRange depends on order, matching the list's equality: the ids A, B and B, A compare
    // unequal and normally hash apart.
    return qHashRange(record.locallyModifiedCardIDs.cbegin(), record.locallyModifiedCardIDs.cend(), seed);
}

// These stand for the to_json and from_json pairs the header declares, so a new record there needs
// its own line here.
TAVREL_CODED_RECORD_JSON(PublishedDeck, "publishedDeck")
TAVREL_CODED_RECORD_JSON(PublishedDeckVersion, "publishedDeckVersion")
TAVREL_CODED_RECORD_JSON(StoreListing, "storeListing")
TAVREL_CODED_RECORD_JSON(DeckInstallation, "deckInstallation")

} // namespace tavrel
