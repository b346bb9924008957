#pragma once

#include "Foundation/Error.h"

#include <QUuid>

namespace tavrel {

// The failures of the media store.
class MediaStoreError : public Error {
public:
    enum class Kind {
        notFound,         // no attachment, or no file, with `id()`
        emptyData,        // the bytes to store are empty
        unreadableImage,  // the bytes are not an image that can be accepted
        indexUnavailable, // the media index cannot be read or written
    };

    [[nodiscard]] static MediaStoreError notFound(const QUuid &id);
    [[nodiscard]] static MediaStoreError emptyData();
    [[nodiscard]] static MediaStoreError unreadableImage();
    [[nodiscard]] static MediaStoreError indexUnavailable();

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const QUuid &id() const noexcept { return m_id; }

    friend bool operator==(const MediaStoreError &lhs, const MediaStoreError &rhs)
    {
        return lhs.m_kind == rhs.m_kind && (lhs.m_kind != Kind::notFound || lhs.m_id == rhs.m_id);
    }

private:
    MediaStoreError(Kind kind, const QUuid &id);

    Kind m_kind;
    QUuid m_id;
};

} // namespace tavrel
