#include "Sync/Protocol/SyncJSON.h"

namespace tavrel::SyncJSON {

namespace {

// What the shared instant reader says of text that is no RFC 3339 instant.
constexpr std::string_view sharedInstantFailure = "Expected an RFC3339 timestamp, got ";

} // namespace

void rethrowAsSyncDecodingError(const DecodingError &error)
{
    const std::string &description = error.description();
    if (error.kind() == DecodingError::Kind::dataCorrupted && description.starts_with(sharedInstantFailure))
        throw DecodingError(error.kind(), error.codingPath(),
                            "Invalid RFC3339 date: " + description.substr(sharedInstantFailure.size()));
    throw error;
}

} // namespace tavrel::SyncJSON
