/*
 * Builds the store's errors through named factories, each pairing a kind with its log text. Only
 * notFound carries a real identifier; the others pass a null one, which neither the text nor the
 * comparison uses.
 */
#include "Media/MediaStoreError.h"

#include "Foundation/Uuid.h"

namespace tavrel {

namespace {

std::string mediaStoreErrorLogText(MediaStoreError::Kind kind, const QUuid &id)
{
    switch (kind) {
    case MediaStoreError::Kind::notFound: return "media store: not found: " + uuidUpperText(id).toStdString();
    case MediaStoreError::Kind::emptyData: return "media store: empty data";
    case MediaStoreError::Kind::unreadableImage: return "media store: unreadable image";
    case MediaStoreError::Kind::indexUnavailable: return "media store: index unavailable";
    }
    // Reached only by a value outside the enumeration.
    return "media store";
}

} // namespace

// The text is fixed here, once, when the base class is built.
MediaStoreError::MediaStoreError(Kind kind, const QUuid &id)
    : Error(mediaStoreErrorLogText(kind, id))
    , m_kind(kind)
    , m_id(id)
{
}

MediaStoreError MediaStoreError::notFound(const QUuid &id) { return {Kind::notFound, id}; }
MediaStoreError MediaStoreError::emptyData() { return {Kind::emptyData, QUuid()}; }
MediaStoreError MediaStoreError::unreadableImage() { return {Kind::unreadableImage, QUuid()}; }
MediaStoreError MediaStoreError::indexUnavailable() { return {Kind::indexUnavailable, QUuid()}; }

} // namespace tavrel
