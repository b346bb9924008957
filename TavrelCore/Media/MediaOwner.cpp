/*
 * Translates a media owner between its value, its stored kind name with identifier, and its key
 * text, and hashes it. The upload queue is the special case throughout: it has no identifier, so
 * each conversion and the hash leave the identifier out.
 */
#include "Media/MediaOwner.h"

#include "Foundation/Hasher.h"
#include "Foundation/Uuid.h"

namespace tavrel {

std::optional<MediaOwner> MediaOwner::fromKindName(const std::optional<QString> &kindName,
                                                   const std::optional<QUuid> &ownerID)
{
    // Comes before the identifier test, which would turn the upload queue away. An empty optional
    // equals no name.
    if (kindName == u"uploadQueue")
        return uploadQueue();
    if (!kindName || !ownerID)
        return std::nullopt;
    // Both names give one kind, so an owner read as "note" is written back as "card".
    if (*kindName == u"card" || *kindName == u"note")
        return card(*ownerID);
    if (*kindName == u"draft")
        return draft(*ownerID);
    if (*kindName == u"studyNote")
        return studyNote(*ownerID);
    if (*kindName == u"studyNoteDraft")
        return studyNoteDraft(*ownerID);
    return std::nullopt;
}

QString MediaOwner::kindName() const
{
    switch (kind) {
    case Kind::draft: return QStringLiteral("draft");
    case Kind::card: return QStringLiteral("card");
    case Kind::uploadQueue: return QStringLiteral("uploadQueue");
    case Kind::studyNote: return QStringLiteral("studyNote");
    case Kind::studyNoteDraft: return QStringLiteral("studyNoteDraft");
    }
    return {};
}

QString MediaOwner::key() const
{
    if (kind == Kind::uploadQueue)
        return kindName();
    return kindName() + u':' + uuidUpperText(id);
}

std::optional<QUuid> MediaOwner::ownerID() const
{
    if (kind == Kind::uploadQueue)
        return std::nullopt;
    return id;
}

std::size_t qHash(const MediaOwner &owner, std::size_t seed) noexcept
{
    Hasher hasher(seed);
    hasher.add(std::uint64_t(owner.kind));
    // Equality ignores the identifier of an upload queue owner, so hashing it could give equal
    // owners different hashes.
    if (owner.kind != MediaOwner::Kind::uploadQueue)
        hasher.add(owner.id);
    return std::size_t(hasher.finalize());
}

} // namespace tavrel
