#pragma once

// The one builder of stored keys: every writer, and the scope mover, builds the composite keys, the
// sync journal's delivery keys and apply order, and the fixed settings entity here, so the texts are
// identical wherever they are made. A key is the scope text first, then its parts, joined by "|"
// with no escaping; UUID parts are the canonical text in lower case.

#include "Foundation/Error.h"

#include <QString>
#include <QStringView>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrel::persistence {

// The one entity of the synced kind "settings", whatever identifier a caller passes.
[[nodiscard]] const QUuid &settingsEntityId();
// The entity a row of the given synced kind is keyed by: the fixed settings entity for "settings".
[[nodiscard]] QUuid syncEntityId(QStringView kind, const QUuid &entityId);

namespace ScopedKeys {

// scope "|" lower-case id: folders, decks, cards, notes, journal rows, activity, calendar rows,
// deck installations, study notes and blocks (the card origin passes its card id).
[[nodiscard]] QString scopedKey(const QString &scope, const QUuid &id);
// scope "|" kind "|" lower-case entity; "settings" always names the fixed settings entity.
[[nodiscard]] QString scopedEntityKey(const QString &scope, QStringView kind, const QUuid &entityId);
[[nodiscard]] QString scopedEventKey(const QString &scope, const QUuid &eventId);
// The delivery key is appended exactly as stored: it is not lower-cased.
[[nodiscard]] QString scopedDeliveryKey(const QString &scope, const QString &deliveryKey);
[[nodiscard]] QString scopedAttachmentKey(const QString &scope, const QUuid &localAttachmentId);
[[nodiscard]] QString scopedMemoryUnitKey(const QString &scope, const QUuid &memoryUnitId);

// A study plan's target kind as stored and keyed: absent reads as "deck".
[[nodiscard]] QString studyPlanKind(const std::optional<QString> &scopeKindRaw);
// scope "|" lower-case target "|" kind.
[[nodiscard]] QString studyPlanKey(const QString &scope, const QUuid &targetId, const std::optional<QString> &scopeKindRaw);

// The same key with another scope in front: every key starts with its row's own scope text.
// Nothing when the key does not start with `fromScope` "|".
[[nodiscard]] std::optional<QString> rescoped(const QString &key, const QString &fromScope, const QString &toScope);

} // namespace ScopedKeys

// A page of incoming changes whose delivery keys or apply order cannot be formed; nothing of the page
// may be journalled.
class DeliveryKeyError : public Error {
public:
    enum class Case {
        missingSeq,      // a change-feed envelope without seq
        seqOutOfRange,   // seq below 0 or above maximumDeltaSeq
        ordinalOverflow, // ordinalOffset + position leaves the 64-bit range (or is negative)
    };
    DeliveryKeyError(Case errorCase, std::int64_t value);

    [[nodiscard]] Case errorCase() const noexcept { return m_case; }
    [[nodiscard]] std::int64_t value() const noexcept { return m_value; }

private:
    Case m_case;
    std::int64_t m_value;
};

// How one incoming change was delivered, and its place in the apply order.
struct Delivery {
    QString deliveryKey;
    std::int64_t orderIndex = 0;
    friend bool operator==(const Delivery &, const Delivery &) = default;
};

namespace Deliveries {

// Change-feed rows sort after every snapshot row: orderIndex = deltaOrderBase + seq.
inline constexpr std::int64_t deltaOrderBase = 1'000'000'000'000'000;
inline constexpr std::int64_t maximumDeltaSeq = INT64_MAX - deltaOrderBase; // 9,222,372,036,854,775,807

// "delta:" + seq. Throws DeliveryKeyError (seqOutOfRange).
[[nodiscard]] Delivery delta(std::int64_t seq);
// "snapshot:" + id + ":" + ordinal, ordinal = offset + position, which is also the order index.
// Throws DeliveryKeyError (ordinalOverflow).
[[nodiscard]] Delivery snapshot(const QString &snapshotId, std::int64_t ordinalOffset, std::int64_t position);

// Every delivery of a page, formed before any row is written: the first envelope that cannot be
// keyed refuses the whole page.
[[nodiscard]] std::vector<Delivery> deltaPage(std::span<const std::optional<std::int64_t>> seqs);
[[nodiscard]] std::vector<Delivery> snapshotPage(const QString &snapshotId, std::int64_t ordinalOffset, std::int64_t count);

// "retired:" + lower-case fresh UUID + ":" + the former "delta:" key.
[[nodiscard]] QString retired(const QUuid &fresh, const QString &formerDeliveryKey);

} // namespace Deliveries

} // namespace tavrel::persistence
