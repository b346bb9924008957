#pragma once

// The store of the one interrupted review session. None of its operations fails.

#include "Study/ResumableSession.h"

#include <optional>

namespace tavrel {

class ResumableSessionStore {
public:
    virtual ~ResumableSessionStore() = default;

    // The saved session, or none.
    [[nodiscard]] virtual std::optional<ResumableSession> load() const = 0;
    // Replaces the saved session.
    virtual void save(const ResumableSession &session) = 0;
    // Removes the saved session.
    virtual void clear() = 0;
};

// Keeps the session in memory for the life of the object; nothing is written
// anywhere. Shared by whoever holds it; used from one thread.
class InMemoryResumableSessionStore final : public ResumableSessionStore {
public:
    explicit InMemoryResumableSessionStore(std::optional<ResumableSession> current = std::nullopt)
        : current(std::move(current))
    {
    }

    // A copy: changing it leaves the stored session as it is.
    [[nodiscard]] std::optional<ResumableSession> load() const override { return current; }
    void save(const ResumableSession &session) override { current = session; }
    void clear() override { current.reset(); }

    std::optional<ResumableSession> current;
};

} // namespace tavrel
