#pragma once

// Cancelling work that was started elsewhere. A token is shared between the caller and the work it
// started; copies name the same flag. It is set from any thread, once, and stays set. Work that waits
// (a sleep, a network load) registers a callback to hear of it at once instead of polling.

#include "Foundation/Error.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace tavrel {

class CancellationToken {
public:
    CancellationToken();

    // Sets the flag and runs every registered callback on this thread, each once. Later calls do nothing.
    void cancel() const;
    [[nodiscard]] bool isCancelled() const;

    // Registration of a callback for the moment the token is cancelled: it runs on the cancelling
    // thread, or at once on this one when the token is already cancelled. Ending the registration
    // (its destruction) waits for a running callback, so once it has ended the callback never runs
    // again and whatever it points at may go.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration &&other) noexcept;
        Registration &operator=(Registration &&other) noexcept;
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;
        ~Registration();

    private:
        friend class CancellationToken;
        struct State;
        Registration(std::shared_ptr<State> state, std::uint64_t id) : m_state(std::move(state)), m_id(id) {}
        void end();

        std::shared_ptr<State> m_state;
        std::uint64_t m_id = 0;
    };

    [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

    // Throws OperationCancelled when the token is set.
    void throwIfCancelled() const;

private:
    std::shared_ptr<Registration::State> m_state;
};

// The work was cancelled before its result could be handed over (the platform's cancellation error).
class OperationCancelled : public Error {
public:
    OperationCancelled() : Error("the operation was cancelled") {}
};

} // namespace tavrel
