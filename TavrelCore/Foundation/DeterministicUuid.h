#pragma once

#include <QString>
#include <QUuid>

namespace tavrel {

// The name-based identifier of a text: the first 16 bytes of the SHA-256 digest of its UTF-8 bytes,
// with the version 5 and RFC 4122 variant bits set. Identifiers derived from earlier data (a legacy
// device, a legacy mutation, a corrupt file's scope) are made with it, so that every run derives the
// same ones.
[[nodiscard]] QUuid deterministicUUID(const QString &text);

} // namespace tavrel
