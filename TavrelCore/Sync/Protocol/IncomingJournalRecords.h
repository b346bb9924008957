#pragma once

// The values the incoming journal is made of: how a journalled envelope arrived (`IncomingDelivery`)
// and its text key, where it stands (`IncomingApplyStatus`), one entry (`IncomingJournalRecord`) and
// where an interrupted snapshot download goes on (`SyncBootstrapResumePoint`). The journal's stored
// rows carry the same delivery key and status texts.

#include "Foundation/CodingField.h"
#include "Foundation/TextEnum.h"
#include "Sync/Protocol/SyncIncomingPages.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>

namespace tavrel {

// From a change-feed page (its sequence number) or a snapshot page (the snapshot and the change's
// ordinal in it). JSON: {"delta": {"seq": n}} or {"snapshot": {"id": text, "ordinal": n}}.
class IncomingDelivery {
public:
    struct Delta {
        std::int64_t seq = 0;

        friend bool operator==(const Delta &, const Delta &) = default;
        using S = Delta;
        static constexpr std::tuple codingFields{CodingField{"seq", &S::seq}};
    };
    struct Snapshot {
        QString id;
        std::int64_t ordinal = 0;

        friend bool operator==(const Snapshot &, const Snapshot &) = default;
        using S = Snapshot;
        static constexpr std::tuple codingFields{CodingField{"id", &S::id}, CodingField{"ordinal", &S::ordinal}};
    };

    // delta 0, for records that are filled in afterwards.
    IncomingDelivery() : m_value(Delta{}) {}
    [[nodiscard]] static IncomingDelivery delta(std::int64_t seq) { return IncomingDelivery(Delta{seq}); }
    [[nodiscard]] static IncomingDelivery snapshot(QString id, std::int64_t ordinal)
    {
        return IncomingDelivery(Snapshot{std::move(id), ordinal});
    }
    // The change at `index` of a snapshot page.
    [[nodiscard]] static IncomingDelivery snapshot(const SyncBootstrapPageV2 &page, std::size_t index)
    {
        return snapshot(page.snapshotID, page.ordinal(index));
    }

    // nullptr for the other case.
    [[nodiscard]] const Delta *asDelta() const { return std::get_if<Delta>(&m_value); }
    [[nodiscard]] const Snapshot *asSnapshot() const { return std::get_if<Snapshot>(&m_value); }

    // "delta:<seq>" or "snapshot:<id>:<ordinal>", the numbers in plain signed decimal and the id
    // unescaped; the journal keeps one entry per scope and key.
    [[nodiscard]] QString deliveryKey() const;

    // The one key of its case and the inner object.
    [[nodiscard]] nlohmann::json toJSON() const;
    // Exactly one of "delta" and "snapshot" (other keys are not counted), else a typeMismatch
    // DecodingError "Invalid number of keys found, expected one."; the inner keys are required.
    [[nodiscard]] static IncomingDelivery fromJSON(const nlohmann::json &json);

    friend bool operator==(const IncomingDelivery &, const IncomingDelivery &) = default;

private:
    explicit IncomingDelivery(std::variant<Delta, Snapshot> value) : m_value(std::move(value)) {}

    std::variant<Delta, Snapshot> m_value;
};

[[nodiscard]] std::size_t qHash(const IncomingDelivery &delivery, std::size_t seed = 0) noexcept;

// Where a journalled envelope stands; the raw text is the case name, as the journal's rows store it.
// Its JSON form is that text (Foundation/TextEnumJson.h); any other text fails, letter case included.
enum class IncomingApplyStatus {
    pending,
    applied,
    skipped,            // not applied and never retried (an optional envelope this version cannot apply)
    blockedUnsupported, // a required envelope this version cannot apply; held back
    waitingForMedia,
    parked,             // set aside after a failure; requeued as pending
    awaitingParent,     // the parent does not exist here yet; requeued as pending
};

template <>
inline std::span<const IncomingApplyStatus> allCases<IncomingApplyStatus>()
{
    using S = IncomingApplyStatus;
    static constexpr std::array values{S::pending, S::applied,         S::skipped,       S::blockedUnsupported,
                                       S::waitingForMedia, S::parked, S::awaitingParent};
    return values;
}

[[nodiscard]] QString rawValue(IncomingApplyStatus status);

// One journal entry; its identity is the delivery key.
struct IncomingJournalRecord {
    IncomingDelivery delivery;
    RawSyncEnvelope envelope;
    IncomingApplyStatus status = IncomingApplyStatus::pending;

    [[nodiscard]] QString id() const { return delivery.deliveryKey(); }

    friend bool operator==(const IncomingJournalRecord &, const IncomingJournalRecord &) = default;
    using S = IncomingJournalRecord;
    static constexpr std::tuple codingFields{CodingField{"delivery", &S::delivery},
                                             CodingField{"envelope", &S::envelope},
                                             CodingField{"status", &S::status}};
};

[[nodiscard]] std::size_t qHash(const IncomingJournalRecord &record, std::size_t seed = 0) noexcept;

// Where an interrupted snapshot download continues: that snapshot's next page.
struct SyncBootstrapResumePoint {
    QString snapshotID;
    QString pageToken;

    friend bool operator==(const SyncBootstrapResumePoint &, const SyncBootstrapResumePoint &) = default;
};

void to_json(nlohmann::json &json, const IncomingDelivery &delivery);
void from_json(const nlohmann::json &json, IncomingDelivery &delivery);
void to_json(nlohmann::json &json, const IncomingJournalRecord &record);
void from_json(const nlohmann::json &json, IncomingJournalRecord &record);

} // namespace tavrel
