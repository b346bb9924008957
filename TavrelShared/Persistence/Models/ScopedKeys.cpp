/*
 * Builds the texts that key stored rows and sync deliveries, and moves a key from one scope to
 * another. The row keys share one joiner and put the scope first, which is what lets rescoped swap
 * the front without parsing the rest. Deliveries pairs a delivery key with an order index, and its
 * page functions call the single-row ones, so both forms give the same texts. A delivery that
 * cannot be keyed throws DeliveryKeyError; a key under another scope is an ordinary empty result.
 */
#include "Persistence/Models/ScopedKeys.h"

#include "Foundation/Uuid.h"

namespace tavrel::persistence {

const QUuid &settingsEntityId()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid. The capital FF does not reach a key, as scopedEntityKey lower-cases the text.
    static const QUuid id(QStringLiteral("00000000-0000-0000-0000-0000000000FF"));
    return id;
}

QUuid syncEntityId(QStringView kind, const QUuid &entityId)
{
    // The comparison is exact and case-sensitive: "Settings" would keep the identifier passed in.
    return kind == u"settings" ? settingsEntityId() : entityId;
}

namespace ScopedKeys {

namespace {

QString joined(const QString &scope, QStringView part)
{
    QString key;
    key.reserve(scope.size() + 1 + part.size());
    key += scope;
    key += QLatin1Char('|');
    key += part;
    return key;
}

} // namespace

QString scopedKey(const QString &scope, const QUuid &id)
{
    return joined(scope, uuidLowerText(id));
}

// The kind is mapped to its entity before the text is made, so two callers with different
// identifiers for "settings" get one key. For scope "s1" and kind "deck" the result is "s1|deck|"
// and the lower-case UUID.
QString scopedEntityKey(const QString &scope, QStringView kind, const QUuid &entityId)
{
    const QString entity = uuidLowerText(syncEntityId(kind, entityId));
    QString key;
    // The 2 counts the two separators.
    key.reserve(scope.size() + kind.size() + entity.size() + 2);
    key += scope;
    key += QLatin1Char('|');
    key += kind;
    key += QLatin1Char('|');
    key += entity;
    return key;
}

QString scopedEventKey(const QString &scope, const QUuid &eventId)
{
    return joined(scope, uuidLowerText(eventId));
}

QString scopedDeliveryKey(const QString &scope, const QString &deliveryKey)
{
    return joined(scope, deliveryKey);
}

QString scopedAttachmentKey(const QString &scope, const QUuid &localAttachmentId)
{
    return joined(scope, uuidLowerText(localAttachmentId));
}

QString scopedMemoryUnitKey(const QString &scope, const QUuid &memoryUnitId)
{
    return joined(scope, uuidLowerText(memoryUnitId));
}

QString studyPlanKind(const std::optional<QString> &scopeKindRaw)
{
    // Only an absent value becomes "deck"; a present but empty text is kept as it is.
    return scopeKindRaw ? *scopeKindRaw : QStringLiteral("deck");
}

QString studyPlanKey(const QString &scope, const QUuid &targetId, const std::optional<QString> &scopeKindRaw)
{
    return joined(scope, uuidLowerText(targetId)) + QLatin1Char('|') + studyPlanKind(scopeKindRaw);
}

std::optional<QString> rescoped(const QString &key, const QString &fromScope, const QString &toScope)
{
    // The separator test stops one scope from matching another that merely begins with it: with
    // fromScope "s1", "s1|x" passes, but "s10|x" has '0' at index 2 and is refused. The size test
    // must come before the index, since a key equal to the scope has no character there.
    if (!key.startsWith(fromScope) || key.size() <= fromScope.size() || key[fromScope.size()] != QLatin1Char('|'))
        return std::nullopt;
    // The rest is taken from the separator on, so "s1|x" moved to "s2" is "s2" + "|x".
    return toScope + key.mid(fromScope.size());
}

} // namespace ScopedKeys

namespace {

// What the value means depends on the case: the refused seq, the offset of a snapshot page, or a 0
// that is not printed when seq is missing.
std::string describe(DeliveryKeyError::Case errorCase, std::int64_t value)
{
    switch (errorCase) {
    case DeliveryKeyError::Case::missingSeq:
        return "a change-feed envelope has no seq";
    case DeliveryKeyError::Case::seqOutOfRange:
        return "a change-feed seq out of range: " + std::to_string(value);
    case DeliveryKeyError::Case::ordinalOverflow:
        return "a snapshot ordinal out of range after offset " + std::to_string(value);
    }
    return {};
}

} // namespace

DeliveryKeyError::DeliveryKeyError(Case errorCase, std::int64_t value)
    : Error(describe(errorCase, value))
    , m_case(errorCase)
    , m_value(value)
{
}

namespace Deliveries {

Delivery delta(std::int64_t seq)
{
    // The upper bound is tested before the sum below, which therefore cannot overflow. A seq of 5
    // gives "delta:5" and the order index 1,000,000,000,000,005.
    if (seq < 0 || seq > maximumDeltaSeq)
        throw DeliveryKeyError(DeliveryKeyError::Case::seqOutOfRange, seq);
    return {QStringLiteral("delta:") + QString::number(seq), deltaOrderBase + seq};
}

Delivery snapshot(const QString &snapshotId, std::int64_t ordinalOffset, std::int64_t position)
{
    std::int64_t ordinal = 0;
    // Negative inputs are refused first, so a negative position cannot be hidden by a larger
    // offset; the builtin then adds and reports overflow without undefined behaviour. Offset 200
    // and position 3 give ordinal 203, used in both the key and the order index.
    if (ordinalOffset < 0 || position < 0 || __builtin_add_overflow(ordinalOffset, position, &ordinal))
        throw DeliveryKeyError(DeliveryKeyError::Case::ordinalOverflow, ordinalOffset);
    return {QStringLiteral("snapshot:") + snapshotId + QLatin1Char(':') + QString::number(ordinal), ordinal};
}

// Results keep the order of the input, one per envelope, and repeated seqs are not merged. A throw
// discards what was built so far, so the caller never receives part of a page.
std::vector<Delivery> deltaPage(std::span<const std::optional<std::int64_t>> seqs)
{
    std::vector<Delivery> deliveries;
    deliveries.reserve(seqs.size());
    for (const auto &seq : seqs) {
        if (!seq)
            throw DeliveryKeyError(DeliveryKeyError::Case::missingSeq, 0);
        deliveries.push_back(delta(*seq));
    }
    return deliveries;
}

std::vector<Delivery> snapshotPage(const QString &snapshotId, std::int64_t ordinalOffset, std::int64_t count)
{
    std::vector<Delivery> deliveries;
    // An empty page returns before the offset is looked at, so even a negative offset does not
    // throw here.
    if (count <= 0)
        return deliveries;
    // The last ordinal decides whether the whole page fits.
    (void)snapshot(snapshotId, ordinalOffset, count - 1);
    // Reserved only after the check above, so a page whose ordinals overflow is refused before
    // memory is asked for.
    deliveries.reserve(std::size_t(count));
    for (std::int64_t position = 0; position < count; ++position)
        deliveries.push_back(snapshot(snapshotId, ordinalOffset, position));
    return deliveries;
}

// The former key is kept whole at the end, and the UUID before it keeps two retirements of the
// same key apart as long as each is given its own.
QString retired(const QUuid &fresh, const QString &formerDeliveryKey)
{
    return QStringLiteral("retired:") + uuidLowerText(fresh) + QLatin1Char(':') + formerDeliveryKey;
}

} // namespace Deliveries

} // namespace tavrel::persistence
