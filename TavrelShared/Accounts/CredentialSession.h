#pragma once

// One session of the authenticated client: its epoch and the tokens it holds. The session controller
// keeps the signed-in account's, the credential relay hands it to the sync side, and clients pinned to
// it send only requests of that epoch. Two credential sessions name the same session when their epochs
// are equal, whatever their tokens (a refresh within an epoch keeps the session).

#include "Accounts/AuthModel.h"

#include <cstdint>

namespace tavrel {

using SessionEpoch = std::uint64_t;

struct CredentialSession {
    SessionEpoch epoch = 0;
    AuthTokens tokens;

    [[nodiscard]] bool isSameSession(const CredentialSession &other) const { return epoch == other.epoch; }

    friend bool operator==(const CredentialSession &, const CredentialSession &) = default;
};

} // namespace tavrel
