#pragma once

// The reply envelope of the learning engine and the shared coders of the engine call path. Include only
// from .cpp files: it pulls in the full JSON library.

#include "Engine/BridgedLearningEngine.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

struct EngineErrorWire {
    QString code;
    QString message;
};

// The reply's top-level object: the two versions are read and never compared with anything.
struct EngineEnvelope {
    std::int64_t schemaVersion = 0;
    QString engineVersion;
    std::optional<nlohmann::json> result; // a missing key and null both mean absent
    std::optional<EngineErrorWire> error;
};

// Reads an envelope from reply text; malformed JSON or a missing or mistyped version, or an error object
// without code or message, is the decoder's DecodingError.
[[nodiscard]] EngineEnvelope decodeEngineEnvelope(std::string_view replyText);

// The envelope's result: its error first (engine), then a missing result (invalidNativeResponse).
[[nodiscard]] const nlohmann::json &envelopeResult(const EngineEnvelope &envelope);

// One encoder and one decoder for the life of the process, behind one lock that is held while a
// request is encoded and while a reply is decoded, never across the engine call.
class ContractCoders {
public:
    [[nodiscard]] static ContractCoders &shared();

    // Builds and writes one request under the lock: object keys sorted, instants as RFC 3339 UTC with
    // milliseconds. The builder's own errors (a number JSON cannot hold) pass through unchanged;
    // invalidNativeResponse when the text is not valid UTF-8.
    template <typename Build>
    [[nodiscard]] std::string encode(Build &&build)
    {
        const std::lock_guard guard(m_lock);
        const nlohmann::json request = build();
        return text(request);
    }

    // A built request as text, as encode writes it.
    [[nodiscard]] static std::string text(const nlohmann::json &request);

    template <typename Result>
    [[nodiscard]] Result decode(std::string_view reply)
    {
        const std::lock_guard guard(m_lock);
        EngineEnvelope envelope = decodeEngineEnvelope(reply);
        std::optional<Result> result;
        if (envelope.result)
            result = envelope.result->template get<Result>();
        if (envelope.error)
            (void)envelopeResult(envelope); // throws the engine's error
        if (!result)
            (void)envelopeResult(envelope); // throws invalidNativeResponse
        return std::move(*result);
    }

private:
    ContractCoders() = default;
    std::mutex m_lock;
};

} // namespace tavrel
